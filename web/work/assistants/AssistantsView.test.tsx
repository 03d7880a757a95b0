// The own list and the editor's knowledge files against the stand-in.
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { signedInSuite } from "../../core/testing/signedIn";
import { api } from "../../core/service/api";
import { refreshMe } from "../../core/state/state";
import type { HostedViewProps } from "../../core/ui/AppView";
import { AssistantsView } from "./AssistantsView";

const SLOW = { timeout: 5000 };

const t = signedInSuite();
beforeEach(async () => {
  await refreshMe();
});
afterEach(() => vi.restoreAllMocks());

const props = (over: Partial<HostedViewProps> = {}) =>
  ({ onStart: vi.fn(), onOpen: vi.fn(), ...over }) as unknown as HostedViewProps;

const create = (name: string, over: Record<string, unknown> = {}) =>
  api<{ id: string }>("/api/assistants", {
    method: "POST",
    body: {
      name,
      avatar: { kind: "letter", v: "", color: "#B9C3FF" },
      starters: [],
      visibility: "private",
      ...over,
    },
  });

/** A knowledge file stored by the test itself, as one multipart request. */
async function uploadTo(path: string, f: { name: string; type: string; text: string }) {
  const b = "----qelt-test";
  const body =
    `--${b}\r\nContent-Disposition: form-data; name="file"; filename="${f.name}"\r\n` +
    `Content-Type: ${f.type}\r\n\r\n${f.text}\r\n--${b}--\r\n`;
  const reply = await t.s.transport(path, {
    method: "POST",
    headers: { Authorization: "Bearer " + t.token, "Content-Type": `multipart/form-data; boundary=${b}` },
    body,
  });
  expect(reply.status).toBe(200);
}

const file = (name: string, type: string, text: string) => ({ name, type, text });

async function openOwn(user: ReturnType<typeof userEvent.setup>) {
  render(<AssistantsView {...props()} />);
  await user.click(screen.getByRole("button", { name: "Мои ассистенты" }));
}

describe("the own list", () => {
  it("shows status and files, asks before deleting and reloads after", async () => {
    const { id } = await create("Юрист", { visibility: "link" });
    await create("Повар");
    await uploadTo(`/api/assistants/${id}/files`, file("прайс.txt", "text/plain", "цены"));
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    const user = userEvent.setup();
    await openOwn(user);
    const list = await screen.findByRole("list", { name: "Мои ассистенты" }, SLOW);
    const items = within(list).getAllByRole("listitem");
    expect(items.map((li) => li.querySelector(".as-row-desc")?.textContent)).toEqual([
      "Только для вас · без файлов",
      "По ссылке · 1 файл в базе знаний",
    ]);
    // "Ссылка" only where the assistant is not private.
    expect(within(items[0]).queryByRole("button", { name: "Ссылка" })).toBeNull();
    expect(within(items[1]).getByRole("button", { name: "Ссылка" })).toBeTruthy();

    await user.click(within(items[1]).getByRole("button", { name: "Удалить" }));
    expect(confirm).toHaveBeenLastCalledWith(
      "Удалить «Юрист»? Чаты с ним останутся, но без его инструкции и файлов.",
    );
    expect((await t.s.log()).filter((r) => r.method === "DELETE")).toEqual([]);
    await user.click(within(items[1]).getByRole("button", { name: "Удалить" }));
    await waitFor(() => expect(within(list).getAllByRole("listitem")).toHaveLength(1), SLOW);
    expect((await t.s.log()).filter((r) => r.method === "GET" && r.path === "/api/assistants")).toHaveLength(
      2,
    );
  });

  it("an empty list offers to create the first assistant", async () => {
    const user = userEvent.setup();
    await openOwn(user);
    await screen.findByRole("heading", { name: "Ассистентов пока нет" }, SLOW);
    await user.click(screen.getAllByRole("button", { name: "Создать ассистента" })[1]);
    await screen.findByText("Файлы можно добавить после сохранения.", {}, SLOW);
  });
});

describe("the editor", () => {
  it("lists knowledge files with their sizes, removes one at once, and stops adding at 20", async () => {
    const { id } = await create("Юрист");
    const path = `/api/assistants/${id}/files`;
    await uploadTo(path, file("договор.txt", "text/plain", "привет"));
    await uploadTo(path, file("скан.pdf", "application/pdf", "x".repeat(1_500_001)));
    const user = userEvent.setup();
    await openOwn(user);
    await user.click(await screen.findByRole("button", { name: "Изменить" }, SLOW));
    const files = await screen.findByRole("list", { name: "База знаний" }, SLOW);
    expect(
      within(files)
        .getAllByRole("listitem")
        .map((li) => li.querySelector(".as-file-size")?.textContent),
    ).toEqual(["1 КБ · 6 знаков текста", "1,5 МБ · PDF читают модели с файлами"]);
    screen.getByText("2 из 20");

    // Removing the only starter leaves one empty one.
    await user.click(screen.getByRole("button", { name: "Убрать" }));
    expect(screen.getAllByRole("textbox", { name: /Стартовый вопрос/ })).toHaveLength(1);

    await user.click(within(files).getAllByRole("button", { name: "Удалить файл" })[0]);
    await screen.findByText("1 из 20", {}, SLOW);
    for (let i = 0; i < 19; i++) await uploadTo(path, file(`f${i}.txt`, "text/plain", "a"));
    await user.click(screen.getAllByRole("button", { name: "Мои ассистенты" }).at(-1)!);
    await user.click(await screen.findByRole("button", { name: "Изменить" }, SLOW));
    await screen.findByText("20 из 20", {}, SLOW);
    expect((screen.getByRole("button", { name: /Добавить файлы/ }) as HTMLButtonElement).disabled).toBe(true);
    expect(t.toasts.texts).toEqual([]);
  });
});
