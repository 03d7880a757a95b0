// The chat session against the stand-in: what a turn posts, how the reply, its failures, a cut
// stream, a stop and a compaction change the screen's state, and what is cached and offered.
import { afterEach, describe, expect, it, vi } from "vitest";
import { loadCachedMessages, useCacheBackend, type CacheBackend } from "../core/state/cache";
import { getAppState, setAppState } from "../core/state/state";
import { STOPPED_TEXT } from "../core/service/turn";
import { ChatSession, CUT_ANSWER_TEXT, type ChatSessionOptions } from "./session";
import { signedInSuite } from "../core/testing/signedIn";
import { sleep } from "../core/service/clock";
import type { ChatMessage } from "../core/types";
import { api } from "../core/service/api";

// Whole turns of the stand-in; a full parallel run makes them slower than the default allows.
vi.setConfig({ testTimeout: 20_000 });

const t = signedInSuite();
const sessions: ChatSession[] = [];

afterEach(() => {
  for (const x of sessions.splice(0)) x.dispose();
  useCacheBackend(null);
});

function session(opts: ChatSessionOptions = {}): ChatSession {
  const x = new ChatSession({ hasFocus: () => true, ...opts });
  sessions.push(x);
  return x;
}

const chatPosts = async () => (await t.s.log()).filter((r) => r.method === "POST" && r.path === "/api/chat");
const idle = (x: ChatSession) => vi.waitFor(() => expect(x.state.get().busy).toBe(false), { timeout: 5000 });

describe("a turn", () => {
  it("a new chat posts models auto, a fresh rid and no chat id, takes the chat's id and does not reload it", async () => {
    const created: string[] = [];
    const x = session({ onCreated: (id) => created.push(id) });
    x.open(null);
    await x.sendChat({ text: "Привет", models: ["auto"], attachments: [] });

    const [first] = await chatPosts();
    expect(first.json).toMatchObject({ models: ["auto"], content: "Привет", attachments: [] });
    expect(first.json!.rid).toMatch(/^r[0-9a-z]+$/);
    expect(first.json).not.toHaveProperty("chatId");

    const { chatId, messages, model } = x.state.get();
    expect(created).toEqual([chatId]);
    expect(messages.map((m) => [m.role, m.status])).toEqual([
      ["user", "done"],
      ["assistant", "done"],
    ]);
    expect(messages[0].id).not.toMatch(/^tmp-/);
    expect(messages[1].content).toContain("Вы написали: «Привет»");
    // The auto event chose the model: the header shows it and the next turn goes there.
    expect(model).toBe("echo-fast");

    // The shell hands the new id back: nothing is fetched again.
    x.open(chatId);
    await x.sendChat({ text: "Ещё", models: x.currentModels() });
    const log = await t.s.log();
    expect(log.some((r) => r.method === "GET" && r.path === `/api/chats/${chatId}`)).toBe(false);
    const second = (await chatPosts())[1];
    expect(second.json).toMatchObject({ models: ["echo-fast"], chatId });
    expect(x.state.get().messages).toHaveLength(4);
  });

  it("a refused turn shows the service's text and gives the question back only into an empty field", async () => {
    const x = session();
    x.open(null);
    const att = { url: "/api/media/f1/a.txt", name: "a.txt", type: "text/plain", size: 1 };
    await t.s.script({ path: "/api/chat", status: 400, body: { error: "Лимит" }, times: 2 });
    await x.sendChat({ text: "Вопрос", models: ["auto"], attachments: [att] });
    expect(t.toasts.texts).toEqual(["Лимит"]);
    expect(x.state.get().messages).toEqual([]);
    expect(x.composer.get()).toMatchObject({ text: "Вопрос", attachments: [att] });

    // Typed meanwhile: the new text stays, the attachments are not doubled.
    x.setText("новый текст");
    await x.sendChat({ text: "Вопрос", models: ["auto"], attachments: [att] });
    expect(x.composer.get()).toMatchObject({ text: "новый текст", attachments: [att] });
  });

  it("a connection lost before any answer removes the question and returns it to the field", async () => {
    const x = session();
    x.open(null);
    await t.s.script({ path: "/api/chat", drop: true });
    await x.sendChat({ text: "Потеряется", models: ["auto"] });
    expect(t.toasts.texts).toEqual(["Нет связи с сервером - проверьте интернет"]);
    expect(x.state.get().messages).toEqual([]);
    expect(x.composer.get().text).toBe("Потеряется");
  });

  it("a cut after start follows the answer live to its end", async () => {
    const x = session();
    x.open(null);
    await t.s.script({ path: "/api/chat", fault: "cut-after-start" });
    await x.sendChat({ text: "Обрыв связи", models: ["auto"] });
    expect(t.toasts.texts).toEqual([]);
    const answer = x.state.get().messages[1];
    await idle(x);
    const log = await t.s.log();
    expect(log.some((r) => r.path === `/api/messages/${answer.id}/live`)).toBe(true);
    const done = x.state.get().messages[1];
    expect(done.status).toBe("done");
    expect(done.content).toContain("Обрыв связи");
  });

  it("a live follow that ends without a message marks an empty answer as an error", async () => {
    const x = session();
    x.open(null);
    await t.s.script({ path: "/api/chat", fault: "cut-after-start" });
    await t.s.script({ path: "/api/messages/*", lines: [{ e: "end" }] });
    await x.sendChat({ text: "Пусто", models: ["auto"] });
    await idle(x);
    expect(x.state.get().messages[1]).toMatchObject({ status: "error", error: CUT_ANSWER_TEXT });
  });

  it("stop asks the service by request id, marks the answer done and shows nothing", async () => {
    const x = session();
    x.open(null);
    await t.s.script({ path: "/api/chat", pieceDelayMs: 150 });
    const turn = x.sendChat({ text: "Длинный ответ, пожалуйста", models: ["auto"] });
    await vi.waitFor(() => expect(x.state.get().messages[1]?.content).toBeTruthy(), { timeout: 5000 });
    x.stopChat();
    await turn;
    const stop = (await t.s.log()).find((r) => r.path === "/api/chat/stop");
    const rid = (await chatPosts())[0].json!.rid;
    expect(stop?.json).toEqual({ rid, ids: [] });
    expect(x.state.get().messages[1]).toMatchObject({ status: "done", stopped: true });
    expect(x.state.get().busy).toBe(false);
    expect(t.toasts.texts).toEqual([]);
  });

  it("stop before any text ends the answer as stopped", async () => {
    const x = session();
    x.open(null);
    await t.s.script({ path: "/api/chat", pieceDelayMs: 2000 });
    const turn = x.sendChat({ text: "Подожди", models: ["auto"] });
    await vi.waitFor(() => expect(x.state.get().messages[1]).toBeTruthy(), { timeout: 5000 });
    x.stopChat();
    await turn;
    expect(x.state.get().messages[1]).toMatchObject({ status: "error", error: STOPPED_TEXT });
    expect(x.state.get().busy).toBe(false);
    expect(t.toasts.texts).toEqual([]);
  });

  it("a merge posts the answers it folds and marks the new answer merged", async () => {
    const x = session();
    x.open(null);
    await x.sendChat({ text: "Сравните", models: ["gpt-6.1", "gemini-4"] });
    const [q, a1, a2] = x.state.get().messages;
    x.mergeAnswers({ q, answers: [a1, a2], compact: null });
    await idle(x);
    expect((await chatPosts())[1].json).toMatchObject({ content: "", answerTo: q.id, merge: [a1.id, a2.id] });
    const merged = x.state.get().messages.at(-1)!;
    expect(merged).toMatchObject({ status: "done", group_id: q.id, params: { merged: true } });
  });
});

describe("cache and memory", () => {
  it("a cached copy that arrives after the service's copy is not shown", async () => {
    const a = session();
    a.open(null);
    await a.sendChat({ text: "Первый", models: ["auto"] });
    const chatId = a.state.get().chatId!;

    let release!: () => void;
    const late = new Promise<void>((r) => (release = r));
    const stale = [{ ...a.state.get().messages[0], content: "устаревшая копия" }];
    const backend: CacheBackend = {
      get: async (key) => (key === `m_${chatId}` ? (await late, stale) : undefined),
      set: async () => {},
      save: async () => {},
      clear: async () => {},
    };
    useCacheBackend(backend);
    const b = session();
    b.open(chatId);
    await vi.waitFor(() => expect(b.state.get().messages).toHaveLength(2));
    release();
    await sleep(50);
    expect(b.state.get().messages[0].content).toBe("Первый");
  });

  it("the service's copy after the cached one keeps the messages that did not change as they are", async () => {
    const a = session();
    a.open(null);
    await a.sendChat({ text: "Первый", models: ["auto"] });
    const chatId = a.state.get().chatId!;

    const saved = await api<{ messages: ChatMessage[] }>("/api/chats/" + chatId);
    const cached = saved.messages;
    cached[0] = { ...cached[0], content: "устаревшая копия" };
    useCacheBackend({
      get: async (key) => (key === `m_${chatId}` ? cached : undefined),
      set: async () => {},
      save: async () => {},
      clear: async () => {},
    });
    const b = session();
    let shown: ChatMessage[] = [];
    b.state.subscribe(() => {
      const now = b.state.get().messages;
      if (now[0]?.content === "устаревшая копия") shown = now;
    });
    b.open(chatId);
    await vi.waitFor(() => expect(b.state.get().messages[0].content).toBe("Первый"));
    const [question, answer] = b.state.get().messages;
    expect(shown).toHaveLength(2);
    expect(question).not.toBe(shown[0]);
    expect(answer).toBe(shown[1]);
  });

  it("a private chat is never cached and never asked about memory; a plain one offers the fact", async () => {
    const hidden = session({ seed: { private: true } });
    hidden.open(null);
    await hidden.sendChat({ text: "меня зовут Вера", models: ["auto"] });
    expect((await chatPosts())[0].json).toMatchObject({ private: true });
    expect(await loadCachedMessages(hidden.state.get().chatId!)).toBeNull();

    const plain = session();
    plain.open(null);
    await plain.sendChat({ text: "меня зовут Анна", models: ["auto"] });
    await vi.waitFor(() => expect(plain.state.get().memory?.fact).toBe("Вас зовут Анна"));
    const asked = (await t.s.log()).filter((r) => r.path === "/api/memory/suggest");
    expect(asked.map((r) => r.json)).toEqual([
      { chatId: plain.state.get().chatId, questionId: plain.state.get().messages[0].id },
    ]);
    expect(await loadCachedMessages(plain.state.get().chatId!)).toHaveLength(2);

    await plain.answerMemory(true);
    expect(plain.state.get().memory).toBeNull();
    expect(t.toasts.texts).toEqual(["Запомнил - учтут все модели во всех чатах"]);
  });

  it("a screen closed right after a turn still caches it and refreshes the user and the chat list", async () => {
    setAppState({ chats: [] }); // the stand-in hands out ids again: an earlier private chat may share this one
    const x = session();
    x.open(null);
    await x.sendChat({ text: "Закрою сразу", models: ["auto"] });
    const { chatId, messages } = x.state.get();
    x.dispose();
    await vi.waitFor(async () => expect(await loadCachedMessages(chatId!)).toEqual(messages));
    await vi.waitFor(async () => {
      const paths = (await t.s.log()).filter((r) => r.method === "GET").map((r) => r.path);
      expect(paths).toEqual(expect.arrayContaining(["/api/me", "/api/chats"]));
    });
  });

  it("retries, merges and code-mode turns ask no memory question", async () => {
    const x = session({ code: true });
    x.open(null);
    await x.sendChat({ text: "меня зовут Анна", models: ["claude-sonnet-5.5"] });
    expect((await chatPosts())[0].json).toMatchObject({ code: true, models: ["claude-sonnet-5.5"] });
    const [question, answer] = x.state.get().messages;
    await x.retry(answer, question.id);
    expect((await chatPosts())[1].json).toMatchObject({
      content: "",
      answerTo: question.id,
      replace: answer.id,
    });
    expect((await t.s.log()).some((r) => r.path === "/api/memory/suggest")).toBe(false);
  });
});

describe("retry", () => {
  it("goes to the answer's model even when the catalogue does not know it, else to the selected one", async () => {
    const seeded = (await t.s.control("POST", "/__standin/seed", {
      email: "anna@example.org",
      chats: [
        {
          kind: "chat",
          model_id: "gpt-6.1",
          messages: [
            { role: "user", content: "Вопрос" },
            { role: "assistant", content: "", status: "error", model_id: "retired-model-7" },
            { role: "user", content: "Ещё" },
            { role: "assistant", content: "", status: "error", model_id: "" },
          ],
        },
      ],
    })) as { chats: { id: string; messages: string[] }[] };
    const [chat] = seeded.chats;
    const x = session();
    x.open(chat.id);
    await vi.waitFor(() => expect(x.state.get().messages).toHaveLength(4));
    const [q1, a1, q2, a2] = x.state.get().messages;
    await x.retry({ ...a1, group_id: q1.id }, q1.id);
    await x.retry({ ...a2, group_id: q2.id }, q2.id);
    const bodies = (await chatPosts()).map((r) => r.json);
    expect(bodies.map((b) => [b!.models, b!.answerTo])).toEqual([
      [["retired-model-7"], q1.id],
      [["gpt-6.1"], q2.id],
    ]);
  });
});

describe("drafts", () => {
  it("a window reloaded in the middle of typing gets each composer's draft back; a sent one is gone", async () => {
    const a = session();
    a.open(null);
    a.setText("Черновик нового чата");
    const code = session({ code: true });
    code.open(null);
    code.setText("Черновик кода");
    // The reloaded page: new sessions of the same window.
    expect(session().composer.get().text).toBe("Черновик нового чата");
    expect(session({ code: true }).composer.get().text).toBe("Черновик кода");

    expect(a.sendComposer()).toBe(true);
    await idle(a);
    const chatId = a.state.get().chatId!;
    a.setText("Дальше");
    expect(session().composer.get().text).toBe("");
    const b = session();
    b.open(chatId);
    expect(b.composer.get().text).toBe("Дальше");
    sessionStorage.clear();
  });
});

describe("compaction", () => {
  it("sends the instructions and appends the marker; an empty chat has nothing to compact", async () => {
    const x = session();
    x.open(null);
    await x.compactChat("кратко");
    expect(t.toasts.texts).toEqual(["Сжимать пока нечего - сначала поговорите с моделью"]);

    await x.sendChat({ text: "Тема", models: ["auto"] });
    await x.compactChat("кратко");
    const chatId = x.state.get().chatId;
    const req = (await t.s.log()).find((r) => r.path === `/api/chats/${chatId}/compact`);
    expect(req?.json).toEqual({ instructions: "кратко" });
    const marker = x.state.get().messages.at(-1)!;
    expect(marker.params).toMatchObject({ compact: true, count: 2 });
    expect(x.state.get().compacting).toBe(false);
  });
});

describe("the answer notification", () => {
  it("is shown only for a long turn while the window is not focused; an untitled chat names the program", async () => {
    const notices: { title: string; body?: string }[] = [];
    class FakeNotification {
      static permission = "granted";
      constructor(title: string, opts?: { body?: string }) {
        notices.push({ title, body: opts?.body });
      }
    }
    vi.stubGlobal("Notification", FakeNotification);
    let clock = 1_000_000;
    const now = () => (clock += 10_000);
    try {
      setAppState({ chats: [] });
      const away = session({ hasFocus: () => false, now });
      away.open(null);
      await away.sendChat({ text: "Долго", models: ["auto"] });
      expect(notices).toEqual([{ title: "Ответ готов", body: "Квелт закончил отвечать" }]);
      await vi.waitFor(() => expect(getAppState().chats[0]?.title).toBe("Долго"));
      await away.sendChat({ text: "Ещё дольше", models: ["auto"] });
      expect(notices[1]).toEqual({ title: "Ответ готов", body: "«Долго»" });

      const focused = session({ hasFocus: () => true, now });
      focused.open(null);
      await focused.sendChat({ text: "Рядом", models: ["auto"] });
      expect(notices).toHaveLength(2);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
