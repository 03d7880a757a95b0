// The projects view against the stand-in: a project's page with its chats and the chat started
// inside it, and deleting a file and the project.
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { signedInSuite } from "../../core/testing/signedIn";
import { api } from "../../core/service/api";
import type { HostedViewProps } from "../../core/ui/AppView";
import { sizeText, summaryLine } from "./service";
import { ProjectsView } from "./ProjectsView";

// The machine may be busy: a page that waits for the service gets more than the default second.
const SLOW = { timeout: 5000 };

const t = signedInSuite();
afterEach(() => vi.restoreAllMocks());

function props(over: Partial<HostedViewProps> = {}): HostedViewProps {
  return { onStart: vi.fn(), onOpen: vi.fn(), ...over } as unknown as HostedViewProps;
}

/** The browser build asks with window.confirm; the user answers yes. */
const answerYes = () => vi.spyOn(window, "confirm").mockReturnValue(true);

describe("project texts", () => {
  it.each([
    [0, "1 КБ"],
    [1, "1 КБ"],
    [1536, "2 КБ"],
    [1535, "1 КБ"],
    [10 * 1024 * 1024, "10240 КБ"],
  ])("%i bytes read %s", (bytes, shown) => expect(sizeText(bytes)).toBe(shown));

  it("the summary line names a team project", () => {
    expect(summaryLine({ id: "p", name: "x", files: 3, chats: 1 })).toBe("3 файлов · 1 чатов");
    expect(summaryLine({ id: "p", name: "x", files: 0, chats: 2, team: true })).toBe(
      "0 файлов · 2 чатов · командный",
    );
  });
});

describe("the project page", () => {
  it("lists its chats with their dates and starts a chat seeded with the project", async () => {
    const { id } = await api<{ id: string }>("/api/projects", { method: "POST", body: { name: "Прайс" } });
    await t.s.control("POST", "/__standin/seed", {
      email: "anna@example.org",
      chats: [
        {
          title: "Вопрос по ценам",
          kind: "chat",
          projectId: id,
          updated_at: new Date(2026, 9, 5, 12).getTime(),
        },
      ],
    });
    const p = props();
    const user = userEvent.setup();
    render(<ProjectsView {...p} />);
    await user.click(await screen.findByRole("button", { name: /Прайс/ }, SLOW));
    const row = await screen.findByRole("button", { name: /Вопрос по ценам/ }, SLOW);
    expect(row.textContent).toContain("5 октября");
    await user.click(row);
    expect(p.onOpen).toHaveBeenCalledWith(expect.stringMatching(/^c/));
    await user.click(screen.getByRole("button", { name: "Чат в проекте" }));
    expect(p.onStart).toHaveBeenCalledWith({ projectId: id, projectName: "Прайс" });
  });

  it("a refused project delete keeps the page; a confirmed one returns to the reloaded list", async () => {
    answerYes();
    const { id } = await api<{ id: string }>("/api/projects", { method: "POST", body: { name: "Архив" } });
    const user = userEvent.setup();
    render(<ProjectsView {...props()} />);
    await user.click(await screen.findByRole("button", { name: /Архив/ }, SLOW));
    await screen.findByText("Файлы 0 из 40", {}, SLOW);
    await t.s.script({
      method: "DELETE",
      path: `/api/projects/${id}`,
      status: 500,
      body: { error: "Сервис занят" },
    });
    await user.click(screen.getByRole("button", { name: "Удалить проект" }));
    await waitFor(() => expect(t.toasts.texts).toContain("Сервис занят"), SLOW);
    expect(screen.getByRole("heading", { name: "Архив" })).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Удалить проект" }));
    await screen.findByText("Пока нет проектов", {}, SLOW);
    const gets = (await t.s.log()).filter((r) => r.method === "GET" && r.path === "/api/projects");
    expect(gets).toHaveLength(2);
  });
});

describe("malformed replies", () => {
  it.each<[string, unknown, string]>([
    [
      "a count sent as text",
      { projects: [{ id: "p1", name: "Курсовая", files: "три" }] },
      "projects[0].files",
    ],
    ["a project without an id", { projects: [{ name: "Курсовая" }] }, "projects[0].id"],
    ["no list", { projects: { p1: {} } }, "projects"],
  ])("%s: the page says which field the service got wrong", async (_name, body, path) => {
    await t.s.script({ method: "GET", path: "/api/projects", status: 200, body });
    render(<ProjectsView {...props()} />);
    const line = await screen.findByText(/^Сервер прислал неожиданный ответ/);
    expect(line.textContent).toContain(`«${path}»`);
  });
});
