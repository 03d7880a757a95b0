// Global shortcuts: the names of their actions and key presses as accelerator texts.
import { isMac } from "./host/transport";

export const shortcutActionLabels: Record<"quick" | "screen" | "dictate", string> = {
  quick: "Быстрый вопрос",
  screen: "Спросить про экран",
  dictate: "Диктовка (держать)",
};

const punctuation: Record<string, string> = {
  Backquote: "`",
  Minus: "-",
  Equal: "=",
  BracketLeft: "[",
  BracketRight: "]",
  Backslash: "\\",
  Semicolon: ";",
  Quote: "'",
  Comma: ",",
  Period: ".",
  Slash: "/",
};

function keyPart(code: string): string | null {
  if (code === "Space") return "Space";
  if (code === "Enter" || code === "Tab") return code;
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  if (/^F[1-9][0-9]?$/.test(code)) return code;
  return punctuation[code] ?? null;
}

/** A key press as an accelerator text for `shortcutSet` ("Control+Shift+K"), or null. */
export function accelFromKeyEvent(
  e: Pick<KeyboardEvent, "code" | "metaKey" | "ctrlKey" | "altKey" | "shiftKey">,
  mac: boolean = isMac,
): string | null {
  const code = e.code || "";
  if (!code || /^(Shift|Control|Alt|Meta|OS)(Left|Right)?$/.test(code)) return null;
  const key = keyPart(code);
  if (!key) return null;
  const mods: string[] = [];
  if (e.metaKey) mods.push(mac ? "Command" : "Super");
  if (e.ctrlKey) mods.push("Control");
  if (e.altKey) mods.push("Alt");
  if (e.shiftKey) mods.push("Shift");
  if (mods.length === 0 && !/^F[0-9]/.test(key)) return null;
  return [...mods, key].join("+");
}
