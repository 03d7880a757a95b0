// The desktop side of the page cache: the platform store file "cache.json".
import { invoke } from "../host/transport";
import { cacheGet, cacheSet, clearLocalData, saveCachedMessages } from "./cache";
import { ops } from "../host/ops";

// One fake store for every fresh copy of the modules.
const fake = vi.hoisted(() => ({ invoke: vi.fn() }));
vi.mock("../host/transport", () => ({ inDesktop: true, invoke: fake.invoke }));

const file = new Map<string, unknown>();
let loadFails = false;

beforeEach(() => {
  file.clear();
  loadFails = false;
  vi.mocked(invoke).mockReset();
  vi.mocked(invoke).mockImplementation(async (name: string, args: Record<string, unknown> = {}) => {
    const key = args.key as string;
    switch (name) {
      case ops.store.load:
        if (loadFails) throw new Error("store unavailable");
        return { rid: 7 };
      case ops.store.get:
        return file.has(key) ? [file.get(key), true] : [null, false];
      case ops.store.set:
        file.set(key, args.value);
        return null;
      case ops.store.clear:
        file.clear();
        return null;
      case ops.store.save:
        return null;
    }
    throw new Error("unexpected " + name);
  });
});

const calls = (name: string) => vi.mocked(invoke).mock.calls.filter((c) => c[0] === name);

describe("desktop page cache", () => {
  it("opens cache.json once with automatic saving after 800 ms and keeps values there", async () => {
    await cacheSet("me", { user: { id: "u1" } });
    expect(await cacheGet("me")).toEqual({ user: { id: "u1" } });
    expect(await cacheGet("chats")).toBeUndefined();
    await saveCachedMessages("c1", [{ status: "done" }]);
    expect(file.get("m_order")).toEqual(["c1"]);
    expect(calls(ops.store.load)).toEqual([
      [ops.store.load, { file: "cache.json", autoSaveMs: 800, defaults: {} }],
    ]);
    expect(Object.keys(localStorage)).toEqual([]);
  });

  it("clearLocalData clears and saves the store and removes the work keys of the page storage", async () => {
    localStorage.setItem("qelt_drafts_new", "{}");
    localStorage.setItem("theme", "dark");
    await cacheSet("chats", []);
    await clearLocalData();
    expect(file.size).toBe(0);
    expect(calls(ops.store.save)).toHaveLength(1);
    expect(Object.keys(localStorage)).toEqual(["theme"]);
  });

  it("a store that cannot be opened counts as empty and drops writes", async () => {
    loadFails = true;
    vi.resetModules();
    const fresh = await import("./cache");
    await fresh.cacheSet("me", { user: null });
    expect(await fresh.cacheGet("me")).toBeUndefined();
    await expect(fresh.saveCachedMessages("c", [])).resolves.toBeUndefined();
    await expect(fresh.clearLocalData()).resolves.toBeUndefined();
    expect(file.size).toBe(0);
  });
});
