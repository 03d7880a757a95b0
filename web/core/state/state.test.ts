import * as apiModule from "../service/api";
import { cacheGet, cacheSet, clearLocalData, loadCachedMessages, saveCachedMessages } from "./cache";
import { clearPending } from "./pending";
import {
  getAppState,
  loadCachedAppState,
  refreshChats,
  refreshMe,
  searchChats,
  setAppState,
  subscribeAppState,
  updateChats,
} from "./state";
import { resetAppState } from "./session";
import { type ChatSummary, type MeInfo } from "../types";

vi.mock("../host/transport", () => ({ inDesktop: false }));
vi.mock("../host/store", () => ({ openStore: vi.fn() }));
vi.mock("./pending", () => ({ clearPending: vi.fn() }));
vi.mock("../service/api", () => ({ api: vi.fn(), hasToken: vi.fn(() => true), sessionExpired: vi.fn() }));

const api = vi.mocked(apiModule.api);

const chat = (id: string, extra: Partial<ChatSummary> = {}): ChatSummary => ({
  id,
  title: "Чат " + id,
  kind: "chat",
  model_id: "auto",
  pinned: 0,
  updated_at: 1,
  private: 0,
  ...extra,
});
const me = (id: string): MeInfo => ({ user: { id, name: "Имя " + id, email: id + "@x.ru", guest: false } });
const msg = (id: string, status = "done") => ({ id, role: "assistant", content: id, status });

// Answers GET requests by path; a path without an answer fails like a lost connection.
function answer(routes: Record<string, unknown>) {
  api.mockImplementation(async (path: string) => {
    if (path in routes) return routes[path];
    throw new Error("Нет связи с сервером - проверьте интернет");
  });
}

const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  setAppState({ me: null, chats: [], authed: null });
  api.mockReset();
  vi.mocked(apiModule.hasToken).mockReturnValue(true);
  vi.mocked(apiModule.sessionExpired).mockClear();
  vi.mocked(clearPending).mockClear();
});

describe("application state", () => {
  it("merges a patch and calls every subscriber once", () => {
    const calls: string[] = [];
    const stopA = subscribeAppState(() => calls.push("a"));
    const stopB = subscribeAppState(() => calls.push("b"));
    const before = getAppState();
    setAppState({ authed: true });
    stopA();
    stopB();
    setAppState({ authed: false });
    expect(calls).toEqual(["a", "b"]);
    expect(getAppState()).not.toBe(before);
    expect(before.authed).toBeNull();
  });

  it("applies optimistic chat changes in memory and in the cache, without private chats", async () => {
    setAppState({ chats: [chat("1"), chat("2")] });
    updateChats((list) => [chat("3", { private: 1 }), ...list.map((c) => ({ ...c, pinned: 1 as const }))]);
    expect(getAppState().chats.map((c) => c.id)).toEqual(["3", "1", "2"]);
    await flush();
    const cached = await cacheGet<ChatSummary[]>("chats");
    expect(cached?.map((c) => [c.id, c.pinned])).toEqual([
      ["1", 1],
      ["2", 1],
    ]);
  });

  it("loads the cached user and chats into the state", async () => {
    await cacheSet("me", me("u1"));
    await cacheSet("chats", [chat("1")]);
    await loadCachedAppState();
    expect(getAppState().me?.user?.id).toBe("u1");
    expect(getAppState().chats).toHaveLength(1);
  });
});

describe("refreshing from the service", () => {
  it("refreshChats puts the list into state and cache, leaving private chats out of the cache", async () => {
    answer({ "/api/chats": { chats: [chat("1"), chat("p", { private: 1 })] } });
    await refreshChats();
    expect(getAppState().chats.map((c) => c.id)).toEqual(["1", "p"]);
    expect((await cacheGet<ChatSummary[]>("chats"))?.map((c) => c.id)).toEqual(["1"]);
  });

  it("a failed chat list leaves the previous list in place", async () => {
    setAppState({ chats: [chat("old")] });
    answer({});
    await refreshChats();
    expect(getAppState().chats.map((c) => c.id)).toEqual(["old"]);
  });

  it("searchChats encodes the text and finds nothing on failure", async () => {
    answer({ "/api/chats?q=%D0%BA%D0%BE%D1%82%20%26%20%D0%BF%D1%91%D1%81": { chats: [chat("9")] } });
    expect((await searchChats("кот & пёс")).map((c) => c.id)).toEqual(["9"]);
    expect(await searchChats("другое")).toEqual([]);
  });

  it("refreshMe stores the reply in state and cache", async () => {
    answer({ "/api/me": { ...me("u1"), plan: "pro" } });
    await refreshMe();
    expect(getAppState().me).toEqual({ ...me("u1"), plan: "pro" });
    expect(await cacheGet("me")).toEqual({ ...me("u1"), plan: "pro" });
  });

  it("a failed refreshMe keeps the last user", async () => {
    setAppState({ me: me("u1") });
    answer({});
    await refreshMe();
    expect(getAppState().me?.user?.id).toBe("u1");
  });

  it("a null user while signed in ends the session; while booting it is only stored", async () => {
    answer({ "/api/me": { user: null } });
    setAppState({ authed: null, me: me("u1") });
    await refreshMe();
    expect(apiModule.sessionExpired).not.toHaveBeenCalled();
    expect(getAppState().me).toEqual({ user: null });

    setAppState({ authed: true, me: me("u1") });
    await refreshMe();
    expect(apiModule.sessionExpired).toHaveBeenCalledTimes(1);
    expect(getAppState().me?.user?.id).toBe("u1");
  });

  it("another user clears chats, messages and work drafts, keeps the theme, and reloads the list", async () => {
    localStorage.setItem("theme", "dark");
    localStorage.setItem("side", "hidden");
    localStorage.setItem("qelt_drafts_c1", "{}");
    localStorage.setItem("qelt_disk_new", "{}");
    localStorage.setItem("qelt_ide_chat", "320");
    localStorage.setItem("qelt-sb-layout", "split");
    await cacheSet("chats", [chat("a1")]);
    await saveCachedMessages("a1", [msg("m1")]);
    setAppState({ authed: true, me: me("anna"), chats: [chat("a1")] });

    let releaseChats: (v: unknown) => void = () => {};
    api.mockImplementation(async (path: string) => {
      if (path === "/api/me") return me("boris");
      if (path === "/api/chats") return new Promise((r) => (releaseChats = r));
      throw new Error("unexpected " + path);
    });
    await refreshMe();

    expect(getAppState().chats).toEqual([]);
    expect(getAppState().me?.user?.id).toBe("boris");
    expect(await loadCachedMessages("a1")).toBeNull();
    expect(await cacheGet("chats")).toBeUndefined();
    expect(await cacheGet("me")).toEqual(me("boris"));
    expect(localStorage.getItem("qelt_drafts_c1")).toBeNull();
    expect(localStorage.getItem("qelt_disk_new")).toBeNull();
    expect(localStorage.getItem("qelt_ide_chat")).toBeNull();
    expect(localStorage.getItem("qelt-sb-layout")).toBeNull();
    expect(localStorage.getItem("theme")).toBe("dark");
    expect(localStorage.getItem("side")).toBe("hidden");

    releaseChats({ chats: [chat("b1")] });
    await flush();
    expect(getAppState().chats.map((c) => c.id)).toEqual(["b1"]);
  });

  it("the same user again clears nothing", async () => {
    await saveCachedMessages("a1", [msg("m1")]);
    setAppState({ authed: true, me: me("anna"), chats: [chat("a1")] });
    answer({ "/api/me": me("anna") });
    await refreshMe();
    expect(getAppState().chats).toHaveLength(1);
    expect(await loadCachedMessages("a1")).toHaveLength(1);
  });

  it("resetAppState signs out, empties the pending registry and the local data", async () => {
    localStorage.setItem("theme", "light");
    localStorage.setItem("qelt_root_c2", "/home/a");
    await cacheSet("me", me("u1"));
    setAppState({ authed: true, me: me("u1"), chats: [chat("1")] });
    await resetAppState();
    expect(getAppState()).toEqual({ authed: false, me: null, chats: [] });
    expect(clearPending).toHaveBeenCalled();
    expect(await cacheGet("me")).toBeUndefined();
    expect(localStorage.getItem("qelt_root_c2")).toBeNull();
    expect(localStorage.getItem("theme")).toBe("light");
  });
});

describe("cached messages", () => {
  it("keeps the last 80 finished messages, leaving out a message still streaming", async () => {
    const list = Array.from({ length: 100 }, (_, i) => msg("m" + i));
    list.push(msg("live", "streaming"));
    await saveCachedMessages("c", list);
    const cached = await loadCachedMessages<{ id: string }>("c");
    expect(cached).toHaveLength(80);
    expect(cached?.[0].id).toBe("m20");
    expect(cached?.at(-1)?.id).toBe("m99");
  });

  it("the 31st cached chat evicts the least recently cached one", async () => {
    for (let i = 1; i <= 30; i++) await saveCachedMessages("c" + i, [msg("x" + i)]);
    // Caching c1 again makes c2 the least recent.
    await saveCachedMessages("c1", [msg("again")]);
    await saveCachedMessages("c31", [msg("x31")]);
    const order = await cacheGet<string[]>("m_order");
    expect(order).toHaveLength(30);
    expect(order?.slice(0, 2)).toEqual(["c31", "c1"]);
    expect(order).not.toContain("c2");
    expect(await cacheGet("m_c2")).toBeNull();
    expect(await loadCachedMessages("c3")).toHaveLength(1);
  });

  it("concurrent saves keep every chat in the order list", async () => {
    await Promise.all(["a", "b", "c"].map((id) => saveCachedMessages(id, [msg(id)])));
    expect(await cacheGet("m_order")).toEqual(["c", "b", "a"]);
  });

  it("never caches a private chat and drops what was cached of it", async () => {
    await saveCachedMessages("p", [msg("1")]);
    await saveCachedMessages("p", [msg("1"), msg("2")], { private: true });
    expect(await loadCachedMessages("p")).toBeNull();
    expect(await cacheGet("m_order")).toEqual([]);
  });

  it("never caches a chat that the chat list marks private", async () => {
    setAppState({ chats: [chat("secret", { private: 1 }), chat("open")] });
    await saveCachedMessages("secret", [msg("1")]);
    await saveCachedMessages("open", [msg("1")]);
    expect(await loadCachedMessages("secret")).toBeNull();
    expect(await cacheGet("m_order")).toEqual(["open"]);
  });

  it("clearLocalData removes only the cache entries and the work keys", async () => {
    localStorage.setItem("quick_model", "auto");
    localStorage.setItem("qelt_ide_side", "files");
    await cacheSet("app_catalog", []);
    await clearLocalData();
    expect(Object.keys(localStorage).sort()).toEqual(["qelt_ide_side", "quick_model"]);
  });
});
