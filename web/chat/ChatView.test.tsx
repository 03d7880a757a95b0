// The chat screen driven as a user drives it, against the stand-in: the slash command, "У трёх",
// the memory card and sending while a file uploads.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { signedInSuite } from "../core/testing/signedIn";
import { setPendingHit, takePendingHit } from "../core/state/searchHit";
import { ChatView } from "./ChatView";
import { sleep } from "../core/service/clock";

// Each test types and waits for whole turns of the stand-in; under a full parallel run that takes
// longer than the default five seconds.
vi.setConfig({ testTimeout: 20_000 });

const t = signedInSuite();

const field = () => screen.getByRole("textbox", { name: "Сообщение" }) as HTMLTextAreaElement;
const posts = async (path: string) => (await t.s.log()).filter((r) => r.method === "POST" && r.path === path);

async function ask(user: ReturnType<typeof userEvent.setup>, text: string) {
  const answered = document.querySelectorAll(".msg-bot.done").length;
  await user.type(field(), text + "{Enter}");
  await waitFor(() => expect(screen.getByRole("button", { name: "Отправить" })).toBeTruthy(), {
    timeout: 5000,
  });
  await waitFor(() => expect(document.querySelectorAll(".msg-bot.done").length).toBe(answered + 1), {
    timeout: 5000,
  });
}

describe("the composer", () => {
  it("/сжать with instructions compacts the chat; the slash menu opens, completes and closes", async () => {
    const user = userEvent.setup();
    render(<ChatView chatId={null} />);
    await ask(user, "Поговорим");

    await user.type(field(), "/co");
    expect(screen.getByRole("listbox", { name: "Команды" })).toBeTruthy();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("listbox", { name: "Команды" })).toBeNull();
    await user.type(field(), "m");
    await user.keyboard("{Tab}");
    expect(field().value).toBe("/compact ");

    await user.clear(field());
    await user.type(field(), "/сжать кратко{Enter}");
    await waitFor(() => expect(screen.getByText(/Контекст сжат/)).toBeTruthy());
    const [compact] = (await t.s.log()).filter((r) => r.path.endsWith("/compact"));
    expect(compact.json).toEqual({ instructions: "кратко" });
    expect(field().value).toBe("");
    expect(await posts("/api/chat")).toHaveLength(1);
  });

  it("Enter while a file uploads sends nothing and keeps the text", async () => {
    const user = userEvent.setup();
    await t.s.script({ path: "/api/upload", stall: true });
    render(<ChatView chatId={null} />);
    const file = new File([new Uint8Array([137, 80, 78, 71])], "", { type: "image/png" });
    await act(async () => {
      fireEvent.paste(field(), { clipboardData: { files: [file], types: ["Files"] } });
    });
    await waitFor(() => expect(screen.getByText("Загружаем…")).toBeTruthy());
    await user.type(field(), "Что на снимке?{Enter}");
    expect(field().value).toBe("Что на снимке?");
    expect(await posts("/api/chat")).toEqual([]);
  });

  it("«У трёх» with an empty field names the three models and switches to comparison", async () => {
    const user = userEvent.setup();
    render(<ChatView chatId={null} />);
    await user.click(screen.getByRole("button", { name: /У трёх/ }));
    expect(t.toasts.texts).toEqual([
      "Следующий вопрос уйдёт трём моделям: GPT-6.1, Claude Sonnet 5.5, Gemini 4",
    ]);
    expect(field().placeholder).toBe("Вопрос уйдёт 3 моделям сразу");
    await user.type(field(), "Кто прав?{Enter}");
    await waitFor(async () => expect(await posts("/api/chat")).toHaveLength(1));
    expect((await posts("/api/chat"))[0].json!.models).toEqual(["gpt-6.1", "claude-sonnet-5.5", "gemini-4"]);
  });
});

describe("stopping an answer", () => {
  it("marks the stopped answer «Остановлено» and leaves a finished one unmarked", async () => {
    const user = userEvent.setup();
    render(<ChatView chatId={null} />);
    await ask(user, "Коротко");
    expect(document.querySelector(".msg-stopped")).toBeNull();

    await t.s.script({ path: "/api/chat", pieceDelayMs: 150 });
    await user.type(field(), "Длинный ответ, пожалуйста{Enter}");
    await waitFor(() => expect(document.querySelectorAll(".msg-bot")[1]?.textContent).toMatch(/\S/), {
      timeout: 5000,
    });
    await user.click(screen.getByRole("button", { name: "Остановить" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Отправить" })).toBeTruthy());
    const answers = document.querySelectorAll(".msg-bot");
    expect(within(answers[1] as HTMLElement).getByText("Остановлено")).toBeTruthy();
    expect(answers[0].querySelector(".msg-stopped")).toBeNull();
  });
});

describe("a built-in assistant's chat", () => {
  it("shows its name, description and model, its placeholder and no starters", async () => {
    const seed = {
      assistant: "reviews",
      model: "claude-sonnet-5.5",
      prefill: "Отзыв: [текст].",
      builtin: {
        name: "Ответы на отзывы",
        description: "Вежливые ответы покупателям",
        model: "claude-sonnet-5.5",
      },
    };
    render(<ChatView chatId={null} seed={seed} />);
    expect(screen.getByRole("heading", { name: "Ответы на отзывы" })).toBeTruthy();
    expect(screen.getByText("Вежливые ответы покупателям. Отвечает Claude Sonnet 5.5.")).toBeTruthy();
    expect(field().placeholder).toBe("Ассистент «Ответы на отзывы»: замените [скобки] своими данными");
    expect(field().value).toBe("Отзыв: [текст].");
    expect(document.querySelector(".starters")).toBeNull();
    expect(document.querySelector(".ch-tag")?.textContent).toBe("Ответы на отзывы");
  });
});

describe("a new chat", () => {
  it("a view started afresh for the chat it just created carries on without loading it again", async () => {
    const user = userEvent.setup();
    const created: string[] = [];
    const onCreated = (id: string) => created.push(id);
    const view = render(<ChatView key="new" chatId={null} onCreated={onCreated} />);
    await ask(user, "Первый вопрос");
    expect(created).toHaveLength(1);
    view.rerender(<ChatView key={created[0]} chatId={created[0]} onCreated={onCreated} />);
    await act(() => sleep(50));
    expect(document.querySelectorAll(".msg")).toHaveLength(2);
    const log = await t.s.log();
    expect(log.filter((r) => r.method === "GET" && r.path.startsWith("/api/chats/"))).toEqual([]);
    await ask(user, "Второй");
    expect((await posts("/api/chat"))[1].json).toMatchObject({ chatId: created[0] });
  });

  it("takes the focus into its field, but not from a dialog opened meanwhile", async () => {
    const { unmount } = render(<ChatView chatId={null} />);
    await waitFor(() => expect(document.activeElement).toBe(field()));
    unmount();

    const dialog = document.body.appendChild(document.createElement("div"));
    dialog.setAttribute("aria-modal", "true");
    const search = dialog.appendChild(document.createElement("input"));
    search.focus();
    render(<ChatView chatId={null} />);
    await act(() => sleep(100));
    expect(document.activeElement).toBe(search);
    dialog.remove();
  });
});

describe("the header", () => {
  it("shares the chat: the link goes to the clipboard and the button then offers to copy it again", async () => {
    const user = userEvent.setup();
    render(<ChatView chatId={null} />);
    await ask(user, "Поделюсь этим");
    await user.click(screen.getByRole("button", { name: "Поделиться" }));
    await waitFor(() =>
      expect(t.toasts.texts).toEqual(["Ссылка скопирована - по ней чат откроется только для чтения"]),
    );
    const url = await navigator.clipboard.readText();
    expect(url).toMatch(/\/s\/c\d+$/);
    expect(screen.getByRole("button", { name: "Поделиться" }).title).toBe("Ссылка уже создана - скопировать");
  });
});

describe("a search hit", () => {
  it("in the chat on screen stops following the bottom and marks the message", async () => {
    const user = userEvent.setup();
    const created: string[] = [];
    render(<ChatView chatId={null} onCreated={(id) => created.push(id)} />);
    await ask(user, "Найди меня потом");
    const question = document.querySelector(".msg-user") as HTMLElement;
    act(() => setPendingHit(created[0], question.dataset.msg!, "меня"));
    await waitFor(() => expect(question.classList.contains("msg-hit")).toBe(true));
    // Taken once: the hit is gone.
    expect(takePendingHit(created[0])).toBeNull();
  });
});

describe("the memory card", () => {
  it("offers the fact after the answer; «Не надо» hides it and tells the service", async () => {
    const user = userEvent.setup();
    render(<ChatView chatId={null} />);
    await ask(user, "Привет, меня зовут Анна");
    await waitFor(() => expect(screen.getByText("Запомнить о вас: «Вас зовут Анна»?")).toBeTruthy());
    await user.click(screen.getByRole("button", { name: "Не надо" }));
    expect(screen.queryByText(/Запомнить о вас/)).toBeNull();
    await waitFor(async () => expect(await posts("/api/memory/suggest")).toHaveLength(2));
    const [, answer] = await posts("/api/memory/suggest");
    expect(answer.json).toEqual({ id: expect.any(String), yes: false });
    expect(t.toasts.texts).toEqual([]);
  });
});

describe("message actions", () => {
  const chatPostsJson = async () => (await posts("/api/chat")).map((r) => r.json!);

  it("«Повторить» answers a failed question again in place of the failed answer", async () => {
    const user = userEvent.setup();
    render(<ChatView chatId={null} />);
    await user.type(field(), "Покажи ошибку{Enter}");
    await waitFor(() => expect(screen.getByRole("alert")).toBeTruthy(), { timeout: 5000 });
    const failed = document.querySelector(".msg-bot.error") as HTMLElement;
    await user.click(screen.getByRole("button", { name: /Повторить/ }));
    await waitFor(async () => expect(await chatPostsJson()).toHaveLength(2));
    const [first, retry] = await chatPostsJson();
    expect(retry).toMatchObject({ content: "", answerTo: expect.any(String), replace: failed.dataset.msg });
    expect(retry.chatId).toBeTruthy();
    expect(first.content).toBe("Покажи ошибку");
  });

  it("answering again makes variants; the pager switches between them", async () => {
    const user = userEvent.setup();
    render(<ChatView chatId={null} />);
    await ask(user, "Первый вариант");
    await user.click(screen.getByRole("button", { name: /Ответить заново/ }));
    const pager = await screen.findByRole("group", { name: "Варианты ответа" }, { timeout: 5000 });
    await waitFor(() => expect(pager.textContent).toContain("2 / 2"));
    const answer = document.querySelector(".msg-bot") as HTMLElement;
    await user.click(within(pager).getByRole("button", { name: "Предыдущий вариант" }));
    await waitFor(() => expect(pager.textContent).toContain("1 / 2"));
    await user.click(within(pager).getByRole("button", { name: "Следующий вариант" }));
    await waitFor(() => expect(pager.textContent).toContain("2 / 2"));
    const variants = await posts(`/api/messages/${answer.dataset.msg}/variant`);
    expect(variants.map((r) => r.json)).toEqual([{ n: 1 }, { n: 2 }]);
    expect(t.toasts.texts).toEqual([]);
  });

  it("editing a question forks the chat and asks there; the versions pager then shows 2 / 2", async () => {
    const user = userEvent.setup();
    const created: string[] = [];
    render(<ChatView chatId={null} onCreated={(id) => created.push(id)} />);
    await ask(user, "Исходный вопрос");
    await user.click(screen.getByRole("button", { name: "Изменить вопрос" }));
    const editor = screen.getByRole("textbox", { name: "Вопрос" });
    expect(document.activeElement).toBe(editor);
    await user.clear(editor);
    await user.type(editor, "Новый вопрос{Enter}");
    await waitFor(() => expect(created).toHaveLength(2), { timeout: 5000 });
    const [fork] = await posts("/api/fork");
    expect(fork.json).toEqual({ chatId: created[0], messageId: expect.any(String) });
    const [, sent] = await chatPostsJson();
    expect(sent).toMatchObject({ chatId: created[1], content: "Новый вопрос", attachments: [] });
    const versions = await screen.findByRole("group", { name: "Версии вопроса" }, { timeout: 5000 });
    expect(versions.textContent).toContain("2 / 2");
    expect(document.querySelectorAll(".msg-user")).toHaveLength(1);
  });

  it("exports an answer as Markdown and saves it to notes", async () => {
    const user = userEvent.setup();
    const menus: { onPick: (id: string) => void; items: unknown[] }[] = [];
    const onMenu = (e: Event) => menus.push((e as CustomEvent).detail);
    window.addEventListener("fake-menu", onMenu);
    const saved: string[] = [];
    // jsdom makes no object addresses; the download only needs one.
    vi.stubGlobal(
      "URL",
      Object.assign(class extends URL {}, { createObjectURL: () => "blob:export", revokeObjectURL() {} }),
    );
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      saved.push(this.download);
    });
    try {
      render(<ChatView chatId={null} />);
      await ask(user, "Сохрани меня");
      await user.click(screen.getByRole("button", { name: /Экспорт/ }));
      expect(menus[0].items).toHaveLength(6);
      act(() => menus[0].onPick("md"));
      await waitFor(() => expect(saved).toEqual(["Ответ Квелт.md"]));
      const id = (document.querySelector(".msg-bot") as HTMLElement).dataset.msg;
      const exported = (await t.s.log()).filter((r) => r.path.startsWith("/api/export/"));
      expect(exported.map((r) => r.path)).toEqual([`/api/export/${id}?f=md`]);
      await user.click(screen.getByRole("button", { name: /В заметки/ }));
      await waitFor(() => expect(t.toasts.texts).toEqual(["Сохранено", "Сохранено в заметки"]));
      expect((await posts("/api/notes"))[0].json).toEqual({ messageId: id });
    } finally {
      click.mockRestore();
      vi.unstubAllGlobals();
      window.removeEventListener("fake-menu", onMenu);
    }
  });
});

describe("another model", () => {
  it("answers the question with the model picked above the composer, beside the first answer", async () => {
    const user = userEvent.setup();
    render(<ChatView chatId={null} />);
    await ask(user, "Спроси другую");
    await user.click(screen.getByRole("button", { name: /Другая модель/ }));
    const picker = screen.getByRole("dialog", { name: "Выбор модели" });
    expect(within(picker).queryByText("Авто")).toBeNull();
    await user.type(within(picker).getByPlaceholderText("Найти модель"), "Gemini 4");
    await user.click(
      within(picker)
        .getAllByRole("button")
        .find((b) => b.querySelector("b")?.textContent === "Gemini 4")!,
    );
    await waitFor(() => expect(document.querySelectorAll(".msg-bot.done")).toHaveLength(2), {
      timeout: 5000,
    });
    const [, other] = (await posts("/api/chat")).map((r) => r.json!);
    expect(other).toMatchObject({ models: ["gemini-4"], content: "", answerTo: expect.any(String) });
    expect("replace" in other).toBe(false);
    // Two answers side by side: the group offers to merge them.
    expect(screen.getByRole("button", { name: /Склеить в один лучший ответ/ })).toBeTruthy();
  });
});
