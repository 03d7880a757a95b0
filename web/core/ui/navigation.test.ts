import { describe, expect, test, vi } from "vitest";
import type { ChatSummary } from "../types";
import type { ModelKind } from "../catalog/types";
import {
  CHAT_WINDOW_NEEDS_CHAT_TEXT,
  SCREENSHOT_BROWSER_TEXT,
  ShellNav,
  railGroupOf,
  subTabMemory,
  viewKey,
  type AppView,
  type ShellHost,
} from "./navigation";

const chat = (id: string, fields: Partial<ChatSummary> = {}): ChatSummary => ({
  id,
  title: "Чат " + id,
  kind: "chat",
  model_id: "gpt",
  pinned: 0,
  updated_at: 0,
  private: 0,
  ...fields,
});

const models: Record<string, ModelKind> = { gpt: "text", veo: "video", flux: "image", suno: "music" };

/** The shell's side as a record of what the navigation asked for. */
function shell(start: AppView = { kind: "chat", id: null }, chats: ChatSummary[] = []) {
  const storage = new Map<string, string>();
  const asked: string[] = [];
  const toasts: unknown[] = [];
  const attached: unknown[] = [];
  const host: ShellHost & { current: AppView } = {
    current: start,
    view: () => host.current,
    show: (v) => (host.current = v),
    chats: () => chats,
    modelKind: (id) => models[id],
    lastChatId: () => null,
    openSettings: () => asked.push("settings"),
    openPalette: () => asked.push("palette"),
    closeMenus: () => asked.push("close-menus"),
    toggleSidebar: () => asked.push("sidebar"),
    openVoice: () => asked.push("voice"),
    refreshChats: () => asked.push("refresh"),
    readStorage: (k) => storage.get(k) ?? null,
    writeStorage: (k, v) => void storage.set(k, v),
    desktop: true,
    capture: async () => ({ name: "shot.png", type: "image/png", data: new Uint8Array([1]) }),
    upload: async (f) => ({ url: "/m/" + f.name, name: f.name, type: f.type }) as never,
    attach: (files) => attached.push(...files),
    openChatWindow: vi.fn(async () => {}),
    toast: (m) => toasts.push(m),
  };
  const nav = new ShellNav(host);
  return { host, nav, storage, asked, toasts, attached };
}

describe("action ids", () => {
  test.each<[string, Partial<AppView>]>([
    ["new-chat", { kind: "chat", id: null, seed: null, k: "new-1" }],
    ["studio", { kind: "studio", media: "image", k: "st-image-1" }],
    ["studio-music", { kind: "studio", media: "music", k: "st-music-1" }],
    ["studio-voice", { kind: "studio", media: "voice", k: "st-voice-1" }],
    ["studio-video", { kind: "video", tab: "create", k: "st-video-1" }],
    ["video", { kind: "video", tab: "create", k: "st-video-1" }],
    ["video-create", { kind: "video", tab: "create", k: "st-video-1" }],
    ["video-dub", { kind: "video", tab: "dub", k: "video-dub" }],
    ["video-brand", { kind: "video", tab: "brand", k: "video-brand" }],
    ["code", { kind: "code", id: null, k: "code-1" }],
    ["sites", { kind: "sites", id: null }],
    ["docs", { kind: "docs" }],
    ["media", { kind: "media" }],
    ["heroes", { kind: "heroes", k: "heroes-1" }],
  ])("%s shows %o", (id, expected) => {
    const { nav, host } = shell();
    nav.runAction(id);
    expect(host.current).toEqual(expected);
  });

  test("settings, search, sidebar and voice open the shell's parts; unknown ids do nothing", () => {
    const { nav, host, asked } = shell();
    for (const id of ["settings", "search", "sidebar", "voice", "video-nope", "go-3", "bogus"])
      nav.runAction(id);
    expect(asked).toEqual(["settings", "palette", "sidebar", "voice"]);
    expect(host.current).toEqual({ kind: "chat", id: null });
  });

  test("every new instance takes the next counter value", () => {
    const { nav, host } = shell();
    nav.runAction("new-chat");
    nav.runAction("studio-music");
    nav.runAction("new-chat");
    expect(host.current.k).toBe("new-3");
    expect(nav.lastNew).toBe(3);
  });

  test("go- ids close the menus and go to the rail group; digits outside 1-9 do nothing", () => {
    const { nav, host, asked, storage } = shell({ kind: "docs" });
    storage.set("rail_sub_studio", "studio-music");
    nav.dispatchAction("go-2");
    expect(asked).toEqual(["close-menus"]);
    expect(host.current).toMatchObject({ kind: "studio", media: "music" });
    nav.dispatchAction("go-0");
    nav.dispatchAction("go-10");
    expect(asked).toEqual(["close-menus"]);
    nav.dispatchAction("go-9");
    expect(host.current).toEqual({ kind: "assistants" });
  });

  test("qelt:cmd opens the characters screen on its seed and never runs dispatcher-only ids", async () => {
    const { nav, host, toasts } = shell({ kind: "docs" });
    nav.viewCommand("heroes", { id: "h1" });
    expect(host.current).toEqual({ kind: "heroes", seed: { id: "h1" }, k: "heroes-1" });
    nav.viewCommand("screenshot");
    nav.viewCommand("go-1");
    nav.viewCommand("chat-window");
    await Promise.resolve();
    expect(host.current.kind).toBe("heroes");
    expect(toasts).toEqual([]);
  });

  test("app-action open-chat closes the menus, opens the chat and refreshes the list; without an id nothing", () => {
    const { nav, host, asked } = shell({ kind: "docs" });
    nav.appAction("open-chat", "");
    expect(asked).toEqual([]);
    nav.appAction("open-chat", "abc");
    expect(host.current).toEqual({ kind: "chat", id: "abc" });
    expect(asked).toEqual(["close-menus", "refresh"]);
    nav.appAction("studio", "ignored");
    expect(host.current).toMatchObject({ kind: "studio", media: "image" });
  });
});

describe("opening a chat", () => {
  const chats = [
    chat("c", { kind: "code" }),
    chat("s", { kind: "site", model_id: "veo" }),
    chat("v", { model_id: "veo" }),
    chat("i", { model_id: "flux" }),
    chat("m", { model_id: "suno" }),
    chat("t"),
    chat("u", { model_id: "unknown-model" }),
  ];
  test.each<[string, AppView]>([
    ["c", { kind: "code", id: "c" }],
    ["s", { kind: "sites", id: "s" }],
    ["v", { kind: "video", tab: "create", id: "v", k: "st-v" }],
    ["i", { kind: "studio", media: "image", id: "i", k: "st-i" }],
    ["m", { kind: "studio", media: "music", id: "m", k: "st-m" }],
    ["t", { kind: "chat", id: "t" }],
    ["u", { kind: "chat", id: "u" }],
    ["not-listed", { kind: "chat", id: "not-listed" }],
  ])("%s opens as %o", (id, expected) => {
    const { nav, host } = shell({ kind: "docs" }, chats);
    nav.openChat(id);
    expect(host.current).toEqual(expected);
  });
});

describe("rail", () => {
  test("Чат changes nothing in a chat, returns to the last chat, or starts a new one when it is gone", () => {
    const chats = [chat("a")];
    const s = shell({ kind: "chat", id: "x" }, chats);
    s.nav.goToGroup("chat");
    expect(s.host.current).toEqual({ kind: "chat", id: "x" });

    let last: string | null = "a";
    s.host.lastChatId = () => last;
    s.host.current = { kind: "docs" };
    s.nav.goToGroup("chat");
    expect(s.host.current).toEqual({ kind: "chat", id: "a" });

    last = "deleted";
    s.host.current = { kind: "docs" };
    s.nav.goToGroup("chat");
    expect(s.host.current).toMatchObject({ kind: "chat", id: null, k: "new-1" });
  });

  test("groups without a remembered tab run their default action", () => {
    const { nav, host } = shell();
    nav.goToGroup("studio");
    expect(host.current).toMatchObject({ kind: "studio", media: "image" });
    nav.goToGroup("work");
    expect(host.current).toEqual({ kind: "projects" });
    nav.goToGroup("sites");
    expect(host.current).toEqual({ kind: "sites", id: null });
  });

  test.each<[AppView, { key: string; id: string } | null]>([
    [
      { kind: "studio", media: "music" },
      { key: "rail_sub_studio", id: "studio-music" },
    ],
    [
      { kind: "video", tab: "create" },
      { key: "rail_sub_video", id: "video" },
    ],
    [
      { kind: "video", tab: "clips" },
      { key: "rail_sub_video", id: "video-clips" },
    ],
    [{ kind: "notes" }, { key: "rail_sub_work", id: "notes" }],
    [{ kind: "arena" }, { key: "rail_sub_tools", id: "arena" }],
    [{ kind: "chat", id: "a" }, null],
    [{ kind: "media" }, null],
  ])("after %o the remembered sub-tab is %o", (view, memo) => {
    expect(subTabMemory(view)).toEqual(memo);
  });

  test("a remembered sub-tab is what the group opens next time", () => {
    const { nav, host } = shell();
    nav.remember({ kind: "video", tab: "dub", k: "video-dub" });
    nav.remember({ kind: "tasks" });
    nav.goToGroup("video");
    expect(host.current).toEqual({ kind: "video", tab: "dub", k: "video-dub" });
    nav.goToGroup("work");
    expect(host.current).toEqual({ kind: "tasks" });
  });

  test.each([
    ["chat", "chat"],
    ["projects", "work"],
    ["tasks", "work"],
    ["slides", "tools"],
    ["heroes", "heroes"],
  ] as const)("%s belongs to the group %s", (kind, group) => {
    expect(railGroupOf(kind)).toBe(group);
  });
});

describe("views", () => {
  test.each<[AppView, string]>([
    [{ kind: "chat", id: "a", k: "new-1" }, "chat:new-1"],
    [{ kind: "chat", id: "a" }, "chat:a"],
    [{ kind: "chat" }, "chat:"],
    [{ kind: "studio", media: "voice" }, "studio:voice"],
    [{ kind: "video", k: "video-dub" }, "video:video-dub"],
    [{ kind: "code", id: "c1" }, "code:c1"],
    [{ kind: "sites", k: "site-2", id: "x" }, "sites:site-2"],
    [{ kind: "heroes", k: "heroes-3" }, "heroes:heroes-3"],
    [{ kind: "docs", id: "ignored" }, "docs"],
  ])("%o is keyed %s", (view, key) => {
    expect(viewKey(view)).toBe(key);
  });

  test("onCreated keeps the instance key, takes the id, drops a chat's seed and refreshes the list", () => {
    const { nav, host, asked } = shell();
    nav.newChat({ text: "привет" });
    nav.onCreated("chat", "c9");
    expect(host.current).toEqual({ kind: "chat", id: "c9", k: "new-1" });
    expect(asked).toEqual(["refresh"]);
    host.current = { kind: "sites", id: null };
    nav.onCreated("sites", "s1");
    expect(host.current).toEqual({ kind: "sites", id: "s1", k: "s1" });
    nav.onCreated("code", "other");
    expect(host.current).toEqual({ kind: "sites", id: "s1", k: "s1" });
  });

  test("the video hub's create tab stays as it is without a chat id, and keys a chat's by its id", () => {
    const { nav, host } = shell({ kind: "video", tab: "create", k: "st-video-7" });
    nav.videoTab("create");
    expect(host.current.k).toBe("st-video-7");
    nav.videoTab("create", "c5");
    expect(host.current).toEqual({ kind: "video", tab: "create", id: "c5", k: "st-c5" });
    nav.videoTab("series");
    expect(host.current).toEqual({ kind: "video", tab: "series", k: "video-series" });
  });
});

describe("screenshot and the chat's own window", () => {
  test("outside the desktop shell the screenshot is explained", async () => {
    const s = shell();
    s.host.desktop = false;
    await s.nav.screenshot();
    expect(s.toasts).toEqual([SCREENSHOT_BROWSER_TEXT]);
  });

  test("a chat or code view gets the picture; another view starts a chat with it uploaded", async () => {
    const s = shell({ kind: "code", id: "c" });
    await s.nav.screenshot();
    expect(s.attached).toHaveLength(1);
    s.host.current = { kind: "studio", media: "image" };
    await s.nav.screenshot();
    expect(s.host.current).toMatchObject({ kind: "chat", seed: { atts: [{ url: "/m/shot.png" }] } });
  });

  test("a cancelled snip does nothing; a failed one is a toast", async () => {
    const s = shell({ kind: "docs" });
    s.host.capture = async () => null;
    await s.nav.screenshot();
    expect(s.host.current).toEqual({ kind: "docs" });
    s.host.capture = async () => {
      throw new Error("снимок не удался");
    };
    await s.nav.screenshot();
    expect(s.toasts).toHaveLength(1);
  });

  test("chat-window needs an open chat and passes its title", async () => {
    const s = shell({ kind: "chat", id: null }, [chat("a")]);
    await s.nav.chatWindow();
    expect(s.toasts).toEqual([CHAT_WINDOW_NEEDS_CHAT_TEXT]);
    s.host.current = { kind: "chat", id: "a" };
    await s.nav.chatWindow();
    expect(s.host.openChatWindow).toHaveBeenCalledWith("a", "Чат a");
  });
});
