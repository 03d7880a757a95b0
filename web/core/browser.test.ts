// The desktop abilities in a plain browser: each falls back to its page equivalent.
import { describe, expect, it, vi } from "vitest";
import { accelFromKeyEvent } from "./keys";
import {
  autostartSetting,
  openChatWindow,
  pasteText,
  quickShortcutLabel,
  sessionEnded,
  shortcutsGet,
  showNativeMenu,
  tokenGet,
  tokenStore,
} from "./desktop";
import { deferUnsubscribe, emitEvent, inDesktop, listenEvent } from "./host/transport";
import { mimeForName, readLocalFiles } from "./files";

const key = (
  code: string,
  mods: Partial<Record<"metaKey" | "ctrlKey" | "altKey" | "shiftKey", boolean>> = {},
) => ({
  code,
  metaKey: false,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe("accelFromKeyEvent", () => {
  it.each([
    [key("KeyK", { ctrlKey: true, shiftKey: true }), false, "Control+Shift+K"],
    [key("F5"), false, "F5"],
    [key("F12", { altKey: true }), false, "Alt+F12"],
    [key("KeyK"), false, null],
    [key("ShiftLeft", { shiftKey: true }), false, null],
    [key("MetaRight", { metaKey: true }), false, null],
    [key("", { ctrlKey: true }), false, null],
    [key("Space", { altKey: true }), false, "Alt+Space"],
    [key("Digit7", { ctrlKey: true }), false, "Control+7"],
    [key("Backslash", { ctrlKey: true }), false, "Control+\\"],
    [key("Quote", { ctrlKey: true }), false, "Control+'"],
    [key("ArrowUp", { ctrlKey: true }), false, null],
    [
      key("KeyQ", { metaKey: true, ctrlKey: true, altKey: true, shiftKey: true }),
      false,
      "Super+Control+Alt+Shift+Q",
    ],
    [key("KeyQ", { metaKey: true }), true, "Command+Q"],
  ])("%o (mac %s) gives %s", (event, mac, expected) => {
    expect(accelFromKeyEvent(event, mac)).toBe(expected);
  });
});

it.each([
  ["clip.webm", "audio/webm"],
  ["notes", "text/plain"],
  ["Фото.JPG", "image/jpeg"],
  ["a.tar.MP4", "video/mp4"],
  ["x.opus", "audio/ogg"],
  ["report.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"],
  ["script.py", "text/plain"],
])("mimeForName(%s) is %s", (name, type) => {
  expect(mimeForName(name)).toBe(type);
});

describe("in a browser", () => {
  it("has no shell, and the desktop-only functions answer with their fallbacks", async () => {
    expect(inDesktop).toBe(false);
    expect(await shortcutsGet()).toBeNull();
    expect(await quickShortcutLabel()).toBe("Alt + Пробел");
    expect(await readLocalFiles(["/etc/passwd"])).toEqual([]);
    const unlisten = await listenEvent("app-action", () => {});
    expect(unlisten()).toBeUndefined();
  });

  it("keeps the token in memory only", async () => {
    await tokenStore("tok");
    expect(await tokenGet()).toBe("tok");
    expect(localStorage.getItem("qelt_token")).toBeNull();
    await tokenStore(null);
    expect(await tokenGet()).toBeNull();
  });

  it("opens chat windows as tabs, with the chat id URL-encoded", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await openChatWindow("a b/c&d", "Чат");
    expect(open).toHaveBeenCalledWith(location.pathname + "?chat=a%20b%2Fc%26d", "_blank", "noopener");
    open.mockRestore();
  });

  it("turns the native menu, events and the session end into page events", async () => {
    const seen: [string, unknown][] = [];
    const keep = (name: string) => (e: Event) => seen.push([name, (e as CustomEvent).detail]);
    const names = ["fake-menu", "my-event", "session-ended"];
    const handlers = names.map((n) => [n, keep(n)] as const);
    for (const [n, h] of handlers) window.addEventListener(n, h);
    const onPick = () => {};
    await showNativeMenu(["-", { id: "del", text: "Удалить", danger: true }], onPick, { x: 3, y: 4 });
    await emitEvent("my-event", { n: 1 });
    await sessionEnded(false);
    for (const [n, h] of handlers) window.removeEventListener(n, h);
    expect(seen).toEqual([
      [
        "fake-menu",
        { items: ["-", { id: "del", text: "Удалить", danger: true }], onPick, at: { x: 3, y: 4 } },
      ],
      ["my-event", { n: 1 }],
      ["session-ended", { expired: false }],
    ]);
  });

  it("keeps start at sign-in in page storage and pastes to the clipboard", async () => {
    const auto = autostartSetting();
    await auto.set(true);
    expect(localStorage.getItem("autostart")).toBe("1");
    expect(await auto.get()).toBe(true);
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    expect(await pasteText("текст")).toBe("clipboard");
    expect(writeText).toHaveBeenCalledWith("текст");
  });

  it("deferUnsubscribe ignores a rejected subscription", async () => {
    const stop = deferUnsubscribe(Promise.reject(new Error("no")));
    await new Promise((r) => setTimeout(r, 0));
    expect(() => stop()).not.toThrow();
  });
});
