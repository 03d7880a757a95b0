// The quick window's session in the desktop shell (a fake page interface that carries the service
// requests to the stand-in): what a question posts, the screen capture, the hand-over to the main
// window, the reset after ten minutes away, and the failures that put the question back.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { installFakeHost, removeFakeHost, type FakeHost } from "../../core/testing/fakeHost";
import { startChatStandin, type ChatStandin } from "../../core/testing/signedIn";
import type { Transport as QuickTransport } from "../../core/service/api";
import type * as QuickModule from "./quickSession";
import { sleep } from "../../core/service/clock";

let s: ChatStandin;
let host: FakeHost;
let quick: typeof QuickModule;
let clock = 1_000_000;
const sessions: QuickModule.QuickSession[] = [];
const storage = new Map<string, string>();

beforeAll(async () => {
  s = await startChatStandin();
});
afterAll(() => s.stop());
afterEach(() => {
  for (const x of sessions.splice(0)) x.dispose();
  removeFakeHost();
});

// In the desktop shell by default; `browser` runs the page without it (uploads go as the page's own
// multipart requests there).
async function page({ signedIn = true, browser = false } = {}) {
  const token = signedIn ? await s.signIn() : (await s.signIn(), null);
  vi.resetModules();
  if (browser) {
    const api = await import("../../core/service/api");
    api.configureClient({ transport: multipartTransport });
    await api.setToken(token);
  } else {
    host = installFakeHost({ token_get: () => token, paste_text: () => "clipboard" }, s.origin, {
      pageFetch: fetch,
    });
  }
  quick = await import("./quickSession");
  storage.clear();
  const x = new quick.QuickSession({
    now: () => clock,
    storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => void storage.set(k, v) },
    clipboard: async () => {},
  });
  sessions.push(x);
  return x;
}

// The test page's form data comes from jsdom, which Node's fetch cannot send: encoded here by hand.
const blobBytes = (b: Blob) =>
  new Promise<Uint8Array>((ok, fail) => {
    const r = new FileReader();
    r.onload = () => ok(new Uint8Array(r.result as ArrayBuffer));
    r.onerror = () => fail(r.error);
    r.readAsArrayBuffer(b);
  });

const multipartTransport: QuickTransport = async (url, init) => {
  if (!(init.body instanceof FormData)) return s.transport(url, init);
  const boundary = "----quick" + Date.now();
  const parts: Uint8Array[] = [];
  const enc = (t: string) => parts.push(new TextEncoder().encode(t));
  for (const [name, value] of init.body.entries()) {
    if (typeof value === "string")
      enc(`--${boundary}\r\nContent-Disposition: form-data; name="${name}"\r\n\r\n${value}\r\n`);
    else {
      enc(`--${boundary}\r\nContent-Disposition: form-data; name="${name}"; filename="${value.name}"\r\n`);
      enc(`Content-Type: ${value.type}\r\n\r\n`);
      parts.push(await blobBytes(value));
      enc("\r\n");
    }
  }
  enc(`--${boundary}--\r\n`);
  const body = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  parts.reduce((at, p) => (body.set(p, at), at + p.length), 0);
  const headers = new Headers(init.headers);
  headers.set("Content-Type", "multipart/form-data; boundary=" + boundary);
  return s.transport(url, { ...init, headers, body });
};

const posts = async (path: string) => (await s.log()).filter((r) => r.method === "POST" && r.path === path);
const png = { name: "shot.png", type: "image/png", data: new Uint8Array(4096).fill(7) };

describe("asking", () => {
  it("sends nothing for an empty composer, then streams the answer and keeps the chat", async () => {
    const x = await page();
    await x.send();
    x.setInput("   ");
    await x.send();
    expect(await posts("/api/chat")).toEqual([]);

    x.setInput("Сколько будет 2+2?");
    await x.send();
    const [first] = await posts("/api/chat");
    expect(first.json).toMatchObject({
      models: ["auto"],
      content: "Сколько будет 2+2?",
      chatId: null,
      attachments: [],
    });
    const st = x.state.get();
    expect(st.input).toBe("");
    expect(st.busy).toBe(false);
    expect(st.chatId).toMatch(/./);
    expect(st.messages.map((m) => [m.role, m.status])).toEqual([
      ["user", "done"],
      ["assistant", "done"],
    ]);
    expect(st.messages[0].id).not.toMatch(/^tmp-/);
    expect(quick.lastAnswer(st.messages)!.content).toContain("2+2");
    // The turn's end asks for the balance again.
    await vi.waitFor(async () =>
      expect((await s.log()).some((r) => r.method === "GET" && r.path === "/api/me")).toBe(true),
    );

    // A follow-up goes to the same chat; Ctrl+O hands it to the main window and empties the window.
    x.setInput("А 3+3?");
    await x.send();
    expect((await posts("/api/chat"))[1].json).toMatchObject({ chatId: st.chatId });
    x.openInMain();
    expect(host.callsOf("open_in_main")).toEqual([{ chatId: st.chatId }]);
    expect(x.state.get()).toMatchObject({ messages: [], chatId: null });
    // Without a chat, Ctrl+O does nothing.
    x.openInMain();
    expect(host.callsOf("open_in_main")).toHaveLength(1);
  });

  it("«Открыть в приложении» during an answer leaves it to the service and writes nothing more here", async () => {
    const x = await page();
    x.setInput("Первый вопрос");
    await x.send();
    await s.script({ path: "/api/chat", pieceDelayMs: 60 });
    x.setInput("Расскажи длинную историю про море");
    const sent = x.send();
    await vi.waitFor(
      () => {
        const { messages } = x.state.get();
        expect(messages).toHaveLength(4);
        expect(messages[3]).toMatchObject({ status: "streaming", content: expect.stringMatching(/./) });
      },
      { timeout: 5000 },
    );
    const chatId = x.state.get().chatId;
    x.openInMain();
    expect(host.callsOf("open_in_main")).toEqual([{ chatId }]);
    await sent;
    await sleep(400);
    expect(x.state.get()).toMatchObject({ messages: [], chatId: null, busy: false, quickError: "" });
    expect((await s.log()).some((r) => r.path === "/api/chat/stop")).toBe(false);
  });

  it("without a token keeps the question and says to sign in", async () => {
    const x = await page({ signedIn: false });
    x.setInput("Вопрос");
    await x.send();
    expect(x.state.get()).toMatchObject({
      input: "Вопрос",
      quickError: quick.SIGN_IN_TEXT,
      busy: false,
      messages: [],
    });
    expect(await posts("/api/chat")).toEqual([]);
  });

  it.each([
    ["a refusal", { status: 429, body: { error: "Слишком много запросов" } }, "Слишком много запросов"],
    ["a lost connection", { cutAfterBytes: 0 }, "Нет связи с сервером - проверьте интернет"],
  ])("%s before the answer began puts the question back", async (_name, fault, text) => {
    const x = await page();
    await s.script({ path: "/api/chat", ...fault });
    x.setInput("Вопрос");
    await x.send();
    expect(x.state.get()).toMatchObject({ input: "Вопрос", quickError: text, messages: [] });
  });

  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ["keeps a partial answer", { cutAfterBytes: 400, chunkBytes: 40 }, { status: "done" }],
    [
      "ends an answer without text as an error",
      { fault: "cut-after-start" },
      { status: "error", content: "" },
    ],
  ])("a stream cut after the answer began %s", async (_name, fault, answer) => {
    const x = await page();
    await s.script({ path: "/api/chat", ...fault });
    x.setInput("Расскажи длинно про море и горы");
    await x.send();
    const st = x.state.get();
    expect(st.quickError).toBe(quick.CUT_TEXT);
    expect(st.input).toBe("");
    expect(st.busy).toBe(false);
    expect(st.messages.map((m) => m.role)).toEqual(["user", "assistant"]);
    expect(st.messages[1]).toMatchObject(answer);
    if (answer.status === "done") expect(st.messages[1].content).not.toBe("");
  });

  it("Esc during an answer stops it at the service by the turn's rid and ends it as stopped", async () => {
    const x = await page();
    await s.script({ path: "/api/chat", pieceDelayMs: 150 });
    x.setInput("Расскажи длинную историю про море");
    const sent = x.send();
    await vi.waitFor(() => expect(x.state.get().messages[1]?.content).toMatch(/./), { timeout: 5000 });
    x.hide();
    await sent;
    const [post] = await posts("/api/chat");
    await vi.waitFor(async () =>
      expect((await posts("/api/chat/stop")).map((r) => r.json)).toEqual([{ rid: post.json!.rid, ids: [] }]),
    );
    expect(x.state.get()).toMatchObject({ busy: false, quickError: "" });
    expect(x.state.get().messages[1]).toMatchObject({ status: "done", stopped: true });
  });
});

describe("screen capture and the session's life", () => {
  it("uploads the capture as ekran.png, prefills the question and switches to a model that sees", async () => {
    const x = await page({ browser: true });
    x.pickModel("deepseek-v4.1");
    await x.attachScreen(png, true);
    expect(x.state.get().quickError).toBe("");
    expect(await posts("/api/upload")).toHaveLength(1);
    const st = x.state.get();
    expect(st.attachments.map((a) => [a.name, a.type])).toEqual([["ekran.png", "image/png"]]);
    expect(st.input).toBe(quick.SCREEN_PROMPT);
    expect(st.model).toBe(quick.visionModel());
    expect(storage.get(quick.QUICK_MODEL_KEY)).toBe("deepseek-v4.1");

    // "auto" stays "auto"; a composer with text keeps it.
    x.pickModel("auto");
    x.setInput("мой вопрос");
    await x.attachScreen(png, true);
    expect(x.state.get()).toMatchObject({ model: "auto", input: "мой вопрос" });
  });

  it("keeps the conversation 9 minutes after hiding and starts afresh after 11", async () => {
    const x = await page();
    x.setInput("Привет");
    await x.send();
    x.blurred();
    clock += 9 * 60_000;
    x.shown();
    expect(x.state.get().messages).toHaveLength(2);
    x.hide();
    expect(host.callsOf("quick_hide")).toHaveLength(1);
    clock += 11 * 60_000;
    x.shown();
    expect(x.state.get()).toMatchObject({ messages: [], chatId: null, attachments: [] });
  });

  it("a stored model that left the catalogue falls back to auto; the menu lists auto and eight models", async () => {
    await page();
    storage.set(quick.QUICK_MODEL_KEY, "gone-model");
    const x = new quick.QuickSession({
      storage: { getItem: (k) => storage.get(k) ?? null, setItem: () => {} },
    });
    sessions.push(x);
    expect(x.state.get().model).toBe("auto");
    const list = quick.quickModelList();
    expect(list[0]).toBe("auto");
    expect(list).toHaveLength(9);
  });

  it("pasting an answer that could not be typed says it is on the clipboard", async () => {
    const x = await page();
    x.setInput("Привет");
    await x.send();
    await x.pasteIntoApp();
    expect(host.callsOf("paste_text")[0]).toMatchObject({ restore: false });
    expect(x.state.get().quickError).toBe(quick.PASTE_FALLBACK_TEXT);
  });
});
