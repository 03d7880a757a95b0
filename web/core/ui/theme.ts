// The page's light or dark look (data-theme on the document element) and, in the desktop shell, the
// window's own theme, so that the title bar and the system's controls match.
import { inDesktop } from "../host/transport";

export type Theme = "light" | "dark" | "system";

export function systemPrefersDark(): boolean {
  try {
    return typeof matchMedia === "function" && matchMedia("(prefers-color-scheme: dark)").matches;
  } catch {
    return false;
  }
}

export function applyTheme(theme: Theme, desktop: boolean = inDesktop): void {
  const dark = theme === "dark" || (theme === "system" && systemPrefersDark());
  document.documentElement.dataset.theme = dark ? "dark" : "light";
  if (!desktop) return;
  // "system" hands the choice back to the system, so the window follows its later changes too.
  const windowTheme = theme === "system" ? null : theme;
  void import("../host/window").then((w) => w.setTheme(windowTheme)).catch(() => {});
}
