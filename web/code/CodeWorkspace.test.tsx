// The code workspace driven as a user drives it, against the stand-in: saving edits for the model,
// reviewing the model's changes, sending code to the assistant, the quick opener, and a new project
// whose stored keys move to its chat's id.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import { sendPageEvent } from "../core/events";
import { setToken } from "../core/service/api";
import { setAppState } from "../core/state/state";
import { signedInSuite } from "../core/testing/signedIn";
import { CodeWorkspace } from "./CodeWorkspace";

vi.setConfig({ testTimeout: 20_000 });

// jsdom lays nothing out; the editor measures text ranges while it draws.
Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

const t = signedInSuite();

const APP = Array.from({ length: 8 }, (_, i) => `const v${i + 1} = ${i + 1};`).join("\n");
const ANSWER =
  "Готово.\n\n```js app.js\n" +
  APP +
  "\n```\n\n```css style.css\nbody { margin: 0; }\n```\n\n```html index.html\n<h1>Привет</h1>\n```";

/** A code project as the service holds it; the page is signed in as its owner. */
async function seedProject(): Promise<string> {
  const seeded = (await t.s.control("POST", "/__standin/seed", {
    email: "code@example.org",
    chats: [{ title: "Мой проект", kind: "code", messages: ["Сделай страницу", ANSWER] }],
  })) as { token: string; chats: { id: string }[] };
  await setToken(seeded.token);
  await t.s.control("DELETE", "/__standin/log");
  return seeded.chats[0].id;
}

function mount(chatId: string | null, onCreated = vi.fn(), instanceKey = chatId ?? "code-1") {
  return render(
    <CodeWorkspace
      chatId={chatId}
      instanceKey={instanceKey}
      onCreated={onCreated}
      onOpen={vi.fn()}
      onExit={vi.fn()}
      onNew={vi.fn()}
    />,
  );
}

const editor = () => {
  const dom = document.querySelector<HTMLElement>(".cm-editor");
  if (!dom) throw new Error("no editor");
  return EditorView.findFromDOM(dom)!;
};
const tree = () => document.querySelector<HTMLElement>(".ide-tree")!;
const treeRow = (path: string) => {
  const row = tree().querySelector<HTMLElement>(`button[title="${path}"]`);
  if (!row) throw new Error("no tree row " + path);
  return row;
};
const tabs = () => screen.getAllByRole("tab");
const key = (k: string, opts: { shift?: boolean } = {}) =>
  fireEvent.keyDown(document.activeElement ?? document.body, {
    key: k,
    ctrlKey: true,
    shiftKey: !!opts.shift,
  });
const posts = async (path: string) => (await t.s.log()).filter((r) => r.method === "POST" && r.path === path);
const composer = () => screen.getByRole("textbox", { name: "Сообщение" }) as HTMLTextAreaElement;

/** Replaces the active file's text the way typing does: one change through the editor. */
function typeInto(text: string) {
  const view = editor();
  act(() => view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } }));
}

async function opened(path: string) {
  // The breadcrumb: the path's segments, and a note when the file holds a draft.
  const crumbs = path.split("/").join("  ›  ");
  await waitFor(() =>
    expect(document.querySelector(".ide-crumbs")?.textContent?.split(" · ")[0]).toBe(crumbs),
  );
}

describe("saving for the model", () => {
  it("saves only the active file's edit and sends it; text equal to the model's leaves no draft", async () => {
    const chatId = await seedProject();
    mount(chatId);
    await opened("app.js");
    expect(editor().state.doc.toString()).toBe(APP);

    // An edit of another file, then a clean active one: nothing to save.
    fireEvent.click(treeRow("style.css"));
    await opened("style.css");
    typeInto("body { margin: 4px; }");
    expect(within(treeRow("style.css")).getByTitle("Не сохранено").textContent).toBe("●");
    fireEvent.click(treeRow("app.js"));
    await opened("app.js");
    key("s");
    expect(t.toasts.texts.at(-1)).toBe("Нечего сохранять");
    expect(await posts("/api/code/import")).toHaveLength(0);

    typeInto(APP + "\nconsole.log(v1);");
    key("s");
    expect(t.toasts.texts.at(-1)).toBe("Сохранено - правки уйдут модели со следующим сообщением");
    expect(within(treeRow("app.js")).getByTitle("Сохранено, уйдёт модели").textContent).toBe("M");
    await waitFor(async () => expect(await posts("/api/code/import")).toHaveLength(1));
    const [sent] = await posts("/api/code/import");
    expect(sent.json).toEqual({ files: [{ path: "app.js", text: APP + "\nconsole.log(v1);" }] });
    // The stored text waits in the composer for the next question; style.css is still unsaved.
    await waitFor(() => expect(screen.getByText("app.js", { selector: ".composer *" })).toBeTruthy());
    expect(within(treeRow("style.css")).getByTitle("Не сохранено")).toBeTruthy();
    expect(localStorage.getItem("qelt_drafts_" + chatId)).toBe(
      JSON.stringify({ "app.js": APP + "\nconsole.log(v1);" }),
    );

    // Back to the model's text: saving leaves no draft and no mark.
    typeInto(APP);
    key("s");
    expect(within(treeRow("app.js")).queryByTitle("Сохранено, уйдёт модели")).toBeNull();
    expect(localStorage.getItem("qelt_drafts_" + chatId)).toBe("{}");
  });
});

describe("reviewing the model's changes", () => {
  it("opens the changed and added files, two under review; rejecting sends the old text back", async () => {
    const chatId = await seedProject();
    const user = userEvent.setup();
    mount(chatId);
    await opened("app.js");
    await user.type(composer(), "Поправь app.js и style.css, добавь utils.js{Enter}");
    await waitFor(() => expect(tabs()).toHaveLength(3), { timeout: 8000 });
    expect(tabs().map((t) => t.textContent?.includes("изменения"))).toEqual([true, true, false]);
    expect(screen.getByRole("heading", { name: "Изменения от модели: v1 → v2" })).toBeTruthy();
    const added = [...document.querySelectorAll(".ide-diff-add")].map((d) => d.textContent);
    expect(added).toEqual(["+// Поправь app.js и style.css, добавь utils.js"]);
    expect(within(treeRow("utils.js")).getByTitle("Изменён последним ответом").textContent).toBe("U");

    fireEvent.click(screen.getByRole("button", { name: "Отклонить" }));
    expect(t.toasts.texts.at(-1)).toBe(
      "Изменения в app.js отклонены - прошлая версия уйдёт модели со следующим сообщением",
    );
    await waitFor(async () => expect(await posts("/api/code/import")).toHaveLength(1));
    expect((await posts("/api/code/import"))[0].json).toEqual({ files: [{ path: "app.js", text: APP }] });
    // The editor shows the previous version as a draft.
    await waitFor(() => expect(editor().state.doc.toString()).toBe(APP));
    expect(within(treeRow("app.js")).getByTitle("Сохранено, уйдёт модели")).toBeTruthy();
    expect(tabs()[0].textContent).not.toContain("изменения");

    // Accepting keeps the model's version.
    fireEvent.click(tabs()[1]);
    fireEvent.click(screen.getByRole("button", { name: "Принять" }));
    await waitFor(() =>
      expect(editor().state.doc.toString()).toBe(
        "body { margin: 0; }\n/* Поправь app.js и style.css, добавь utils.js */",
      ),
    );
  });

  it("a failed upload of a draft says the service's message and keeps the draft", async () => {
    const chatId = await seedProject();
    mount(chatId);
    await opened("app.js");
    await t.s.script({
      method: "POST",
      path: "/api/code/import",
      status: 422,
      body: { error: "Файл слишком большой" },
    });
    typeInto("let x = 1;");
    key("s");
    await waitFor(() => expect(t.toasts.texts.at(-1)).toMatchObject({ message: "Файл слишком большой" }));
    expect(within(treeRow("app.js")).getByTitle("Сохранено, уйдёт модели")).toBeTruthy();
  });
});

describe("finding and sending code", () => {
  it("Ctrl+L over lines 3 to the start of line 6 sends app.js:3-5 to the composer", async () => {
    const chatId = await seedProject();
    mount(chatId);
    await opened("app.js");
    const view = editor();
    act(() =>
      view.dispatch({
        selection: { anchor: view.state.doc.line(3).from, head: view.state.doc.line(6).from },
      }),
    );
    key("l");
    await waitFor(() =>
      expect(composer().value).toBe(
        "app.js:3-5\n```js\nconst v3 = 3;\nconst v4 = 4;\nconst v5 = 5;\n\n```\n",
      ),
    );
  });

  it("Ctrl+P and Enter open the first match; the search needs two characters", async () => {
    const chatId = await seedProject();
    mount(chatId);
    await opened("app.js");
    key("p");
    const field = screen.getByRole("textbox", { name: "Имя файла" });
    fireEvent.change(field, { target: { value: "css" } });
    fireEvent.keyDown(field, { key: "Enter" });
    await opened("style.css");
    expect(screen.queryByRole("dialog", { name: "Открыть файл" })).toBeNull();

    key("f", { shift: true });
    const search = await screen.findByRole("searchbox", { name: "Поиск" });
    fireEvent.change(search, { target: { value: "v" } });
    expect(document.querySelectorAll(".ide-hit")).toHaveLength(0);
    fireEvent.change(search, { target: { value: "v7" } });
    expect([...document.querySelectorAll(".ide-hit-where")].map((h) => h.textContent)).toEqual(["app.js:7"]);
    fireEvent.click(document.querySelector(".ide-hit")!);
    await opened("app.js");

    // A file named in an answer opens when it is part of the project.
    act(() => sendPageEvent("qelt:open-file", "index.html"));
    await opened("index.html");
    act(() => sendPageEvent("qelt:open-file", "missing.js"));
    expect(tabs().map((t) => t.title)).toEqual(["app.js", "style.css", "index.html"]);
    // Closing the active tab makes the last remaining one active; the tab holds no button of its
    // own, and Delete closes the focused tab.
    expect(within(tabs()[2]).queryByRole("button")).toBeNull();
    fireEvent.click(within(tabs()[2]).getByTitle("Закрыть вкладку"));
    await opened("style.css");
    expect(tabs()).toHaveLength(2);
    fireEvent.keyDown(tabs()[0], { key: "Delete" });
    await opened("style.css");
    expect(tabs().map((t) => t.title)).toEqual(["style.css"]);
  });
});

describe("a new project", () => {
  it("opens unlinked after a new project that was linked and never sent; the same one again keeps its link", async () => {
    localStorage.setItem("qelt_root_new", "/home/anna/Мой проект");
    localStorage.setItem("qelt_drafts_new", JSON.stringify({ "a.js": "2" }));
    const first = mount(null, vi.fn(), "code-1");
    expect(screen.getByRole("heading", { name: "Мой проект - Квелт Код" })).toBeTruthy();
    first.unmount();
    const again = mount(null, vi.fn(), "code-1");
    expect(screen.getByRole("heading", { name: "Мой проект - Квелт Код" })).toBeTruthy();
    again.unmount();
    mount(null, vi.fn(), "code-2");
    expect(screen.queryByRole("heading", { name: /Мой проект/ })).toBeNull();
    expect(screen.getAllByRole("heading", { name: "Квелт Код" }).length).toBeGreaterThan(0);
    expect(localStorage.getItem("qelt_root_new")).toBeNull();
    expect(localStorage.getItem("qelt_drafts_new")).toBeNull();
    expect(document.querySelector('[role="tab"]')).toBeNull();
  });

  it("moves the folder link, disk snapshot and drafts to the chat's id once the chat exists", async () => {
    localStorage.setItem("qelt_root_new", "/home/anna/Мой проект");
    localStorage.setItem("qelt_disk_new", JSON.stringify({ "a.js": "1" }));
    localStorage.setItem("qelt_drafts_new", JSON.stringify({ "a.js": "2" }));
    const onCreated = vi.fn();
    const user = userEvent.setup();
    mount(null, onCreated);
    expect(screen.getByRole("heading", { name: "Мой проект - Квелт Код" })).toBeTruthy();
    // The draft opens by itself; an edit of it stays unsaved across the chat's creation.
    await opened("a.js");
    typeInto("3");
    await waitFor(async () => expect(await posts("/api/code/import")).toHaveLength(1));
    await waitFor(() => expect(screen.getByText("a.js", { selector: ".composer *" })).toBeTruthy());
    await user.type(composer(), "Сделай index.html{Enter}");
    await waitFor(() => expect(onCreated).toHaveBeenCalled(), { timeout: 8000 });
    const id = onCreated.mock.calls[0][0] as string;
    expect(localStorage.getItem("qelt_root_" + id)).toBe("/home/anna/Мой проект");
    expect(localStorage.getItem("qelt_disk_" + id)).toBe(JSON.stringify({ "a.js": "1" }));
    // The draft went to the service and rode along with the question, so the files caught up with it.
    expect(localStorage.getItem("qelt_drafts_" + id)).toBe("{}");
    const [question] = await posts("/api/chat");
    expect(question.json?.attachments).toMatchObject([{ name: "a.js", text: "2", project: true }]);
    expect(Object.keys(localStorage).filter((k) => /^qelt_\w+_new$/.test(k))).toEqual([]);
    // The first answer opens its first file; the edit made before the chat existed is still there.
    await opened("index.html");
    expect(within(treeRow("a.js")).getByTitle("Не сохранено")).toBeTruthy();
    fireEvent.click(treeRow("a.js"));
    await opened("a.js");
    expect(editor().state.doc.toString()).toBe("3");
  });
});

describe("the history", () => {
  afterEach(() => setAppState({ chats: [] }));

  it("lists at most 40 code projects; a click opens one and closes the list", async () => {
    const now = Date.now();
    const chat = (i: number, kind: string) => ({
      id: "c" + i,
      title: i === 3 ? "" : "Проект " + i,
      kind,
      model_id: "",
      pinned: 0 as const,
      private: 0 as const,
      updated_at: now - i * 3_600_000,
    });
    const onOpen = vi.fn();
    setAppState({ chats: [chat(0, "chat")] });
    render(
      <CodeWorkspace
        chatId={null}
        instanceKey="code-1"
        onCreated={vi.fn()}
        onOpen={onOpen}
        onExit={vi.fn()}
        onNew={vi.fn()}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "История" }));
    expect(screen.getByText("Здесь появятся ваши проекты в «Коде»")).toBeTruthy();
    act(() =>
      setAppState({ chats: [chat(0, "chat"), ...Array.from({ length: 45 }, (_, i) => chat(i + 1, "code"))] }),
    );
    const items = within(screen.getByRole("dialog", { name: "История" })).getAllByRole("button");
    expect(items).toHaveLength(40);
    expect(items[0].textContent).toBe("Проект 11 ч");
    expect(items[2].textContent).toBe("Без названия3 ч");
    fireEvent.click(items[1]);
    expect(onOpen).toHaveBeenCalledWith("c2");
    expect(screen.queryByRole("dialog", { name: "История" })).toBeNull();
  });
});

describe("opening the user's own code", () => {
  it("clones a private repository into the composer; the folder is for the desktop only", async () => {
    const user = userEvent.setup();
    mount(null);
    fireEvent.click(screen.getAllByRole("button", { name: "Открыть папку" })[0]);
    expect(t.toasts.texts.at(-1)).toBe("Открыть папку можно в приложении Квелт для компьютера");

    await t.s.script({
      method: "POST",
      path: "/api/code/import",
      repo: { owner: "anna", name: "shop", token: "ghp_1", files: [{ path: "main.py", text: "print(1)" }] },
    });
    fireEvent.click(screen.getByRole("button", { name: "Клонировать репозиторий" }));
    const field = screen.getByRole("textbox", { name: "Ссылка на GitHub" });
    await waitFor(() => expect(document.activeElement).toBe(field));
    expect(field.getAttribute("placeholder")).toBe("github.com/владелец/репозиторий");
    fireEvent.click(screen.getByRole("button", { name: "Закрытый репозиторий" }));
    await user.type(screen.getByPlaceholderText("Токен GitHub (Contents: Read)"), "ghp_1");
    await user.type(field, "https://github.com/anna/shop{Enter}");
    await waitFor(() => expect(t.toasts.texts.at(-1)).toBe("anna/shop: 1 файлов"));
    expect(composer().value).toBe(
      "Изучи проект: как он устроен, что за что отвечает и что улучшить в первую очередь.",
    );
    await waitFor(() => expect(screen.getByText("main.py", { selector: ".composer *" })).toBeTruthy());
    // The token went to the service only: nothing the page stores holds it.
    expect(Object.values(localStorage).some((v) => v.includes("ghp_1"))).toBe(false);
    expect(Object.values(sessionStorage).some((v) => v.includes("ghp_1"))).toBe(false);
  });
});
