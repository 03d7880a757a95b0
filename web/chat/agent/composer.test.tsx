// The chat screen with the agent in the desktop setting (the fake shell), against the stand-in: the
// agent's placeholder, hint and chat files note with its economy switch, the chips' rules, and the
// start body of a task.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeHost, type FakeHost } from "../../core/testing/fakeHost";
import type { ChatStandin } from "../../core/testing/signedIn";

vi.setConfig({ testTimeout: 20_000 });

let fake: FakeHost;
let s: ChatStandin;
let ChatView: typeof import("../ChatView").ChatView;
let signIn: () => Promise<void>;

beforeAll(async () => {
  fake = installFakeHost();
  const { startChatStandin, signInDesktop } = await import("../../core/testing/signedIn");
  ChatView = (await import("../ChatView")).ChatView;
  s = await startChatStandin();
  signIn = async () => void (await signInDesktop(s));
});
afterAll(() => s?.stop());
beforeEach(async () => {
  fake.handlers = { agent_browser_tab: () => ({ tabs: [], active: null, windowed: false }) };
  await signIn();
});
afterEach(() => cleanup());

const AGENT_PLACEHOLDER = "Поручите задачу в браузере: найти, сравнить, заполнить форму…";
const field = () => screen.getByRole("textbox", { name: "Сообщение" }) as HTMLTextAreaElement;
const chip = (name: string) => screen.queryByRole("button", { name: new RegExp(name) });
const noteLoads = async () =>
  (await s.log()).filter((r) => r.method === "GET" && r.path.startsWith("/api/agent?chatId=")).length;

async function seededChat(): Promise<string> {
  const seeded = (await s.control("POST", "/__standin/seed", {
    email: "anna@example.org",
    chats: [
      {
        kind: "chat",
        title: "С файлом",
        model_id: "claude-sonnet-5.5",
        messages: [
          { role: "user", content: "Вот прайс", attachments: [{ url: "/f/price.pdf", name: "price.pdf" }] },
          { role: "assistant", content: "Прочитал", model_id: "claude-sonnet-5.5" },
        ],
      },
    ],
  })) as { chats: { id: string }[] };
  await s.control("DELETE", "/__standin/log");
  return seeded.chats[0].id;
}

describe("the composer with the agent", () => {
  test("shows the agent's placeholder, hint and files note; the economy switch goes into the start body", async () => {
    const chatId = await seededChat();
    render(<ChatView chatId={chatId} />);
    await screen.findByText("Прочитал");
    expect(field().placeholder).toBe("Ответить…");
    expect(chip("Поиск")).toBeTruthy();
    expect(await noteLoads()).toBe(0);

    await act(async () => fireEvent.click(chip("Агент")!));
    await waitFor(() => expect(field().placeholder).toBe(AGENT_PLACEHOLDER));
    expect(screen.getByText(/^Claude Sonnet 5\.5 ведёт задачу по шагам/)).toBeTruthy();
    await screen.findByText("В чате 1 файл - агент прочитает их перед задачей.");
    expect(chip("Поиск")).toBeNull();
    const economy = screen.getByRole("switch", { name: "Экономить: давать агенту только названия файлов" });
    expect((economy as HTMLInputElement).checked).toBe(false);
    await act(async () => fireEvent.click(economy));
    expect(localStorage.getItem("qelt_agent_economy")).toBe("1");

    const loadsBefore = await noteLoads();
    fireEvent.change(field(), { target: { value: "расскажи о ценах" } });
    await act(async () => fireEvent.keyDown(field(), { key: "Enter" }));
    await screen.findByText("Задача понятна, действий в браузере не нужно.");
    await waitFor(async () => {
      const start = (await s.log()).find((r) => r.method === "POST" && r.path === "/api/agent");
      expect(start?.json).toMatchObject({ economy: true, model: "claude-sonnet-5.5", chatId });
    });
    // The chat gained messages: the note is loaded again once the task has ended.
    await waitFor(async () => expect(await noteLoads()).toBeGreaterThan(loadsBefore));

    // Off again: the ordinary placeholder, no hint and no note.
    await act(async () => fireEvent.click(chip("Агент")!));
    expect(field().placeholder).toBe("Ответить…");
    expect(screen.queryByText(/ведёт задачу по шагам/)).toBeNull();
    expect(screen.queryByRole("switch")).toBeNull();
  });

  test("without the economy flag the start body has no economy; compare mode has no «Агент»", async () => {
    const chatId = await seededChat();
    render(<ChatView chatId={chatId} />);
    await screen.findByText("Прочитал");
    await act(async () => fireEvent.click(chip("Агент")!));
    await waitFor(() => expect(field().placeholder).toBe(AGENT_PLACEHOLDER));
    fireEvent.change(field(), { target: { value: "расскажи" } });
    await act(async () => fireEvent.keyDown(field(), { key: "Enter" }));
    await screen.findByText("Задача понятна, действий в браузере не нужно.");
    const start = (await s.log()).find((r) => r.method === "POST" && r.path === "/api/agent");
    expect(start?.json).not.toHaveProperty("economy");

    await act(async () => fireEvent.click(screen.getByRole("button", { name: /У трёх/ })));
    expect(chip("Агент")).toBeNull();
  });
});
