// The page's own keyboard shortcuts. Keys are matched by their physical position (`code`), so they
// work with any keyboard layout, and count only with Ctrl (Cmd on macOS) held and Alt not.

export type PageKeyCommand =
  { run: string } | { dispatch: string } | { toggle: "palette" } | { open: "settings" } | { run: "sidebar" };

export function pageKeyCommand(
  e: Pick<KeyboardEvent, "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">,
  mac: boolean,
): PageKeyCommand | null {
  if (!(mac ? e.metaKey : e.ctrlKey) || e.altKey) return null;
  if (e.shiftKey) {
    switch (e.code) {
      case "KeyK":
        return { run: "code" };
      case "KeyS":
        return { run: "studio" };
      case "Digit2":
        return { dispatch: "screenshot" };
      case "KeyN":
        return { dispatch: "chat-window" };
      default:
        return null;
    }
  }
  const digit = /^Digit([1-9])$/.exec(e.code);
  if (digit) return { dispatch: "go-" + digit[1] };
  switch (e.code) {
    case "KeyN":
      return { run: "new-chat" };
    case "KeyK":
      return { toggle: "palette" };
    case "Comma":
      return { open: "settings" };
    case "Backslash":
      return { run: "sidebar" };
    default:
      return null;
  }
}

/** "Ctrl+" on Windows and Linux, "⌘" on macOS: the prefix of the shortcut tooltips. */
export function modifierText(mac: boolean): string {
  return mac ? "⌘" : "Ctrl+";
}
