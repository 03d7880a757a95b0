import { describe, expect, test } from "vitest";
import { pageKeyCommand } from "./pageKeys";

const key = (code: string, mods: Partial<Record<"ctrl" | "meta" | "alt" | "shift", boolean>> = {}) => ({
  code,
  ctrlKey: !!mods.ctrl,
  metaKey: !!mods.meta,
  altKey: !!mods.alt,
  shiftKey: !!mods.shift,
});

describe("page shortcuts by physical key", () => {
  test.each([
    ["KeyN", {}, { run: "new-chat" }],
    ["KeyK", {}, { toggle: "palette" }],
    ["Comma", {}, { open: "settings" }],
    ["Backslash", {}, { run: "sidebar" }],
    ["Digit1", {}, { dispatch: "go-1" }],
    ["Digit9", {}, { dispatch: "go-9" }],
    ["KeyK", { shift: true }, { run: "code" }],
    ["KeyS", { shift: true }, { run: "studio" }],
    ["Digit2", { shift: true }, { dispatch: "screenshot" }],
    ["KeyN", { shift: true }, { dispatch: "chat-window" }],
    ["Digit0", {}, null],
    ["KeyQ", {}, null],
  ])("Ctrl+%s %o gives %o", (code, mods, expected) => {
    expect(pageKeyCommand(key(code, { ctrl: true, ...mods }), false)).toEqual(expected);
  });

  test("Ctrl+Alt, no modifier, and Ctrl on macOS count for nothing; Cmd on macOS does", () => {
    expect(pageKeyCommand(key("KeyK", { ctrl: true, alt: true }), false)).toBeNull();
    expect(pageKeyCommand(key("KeyK"), false)).toBeNull();
    expect(pageKeyCommand(key("KeyK", { ctrl: true }), true)).toBeNull();
    expect(pageKeyCommand(key("KeyK", { meta: true }), true)).toEqual({ toggle: "palette" });
  });
});
