// The shell's page-storage settings; storage that cannot be used leaves the defaults in force.
import { inDesktop, isMac } from "../host/transport";
import { applyTheme, type Theme } from "./theme";

export function readStorage(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStorage(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // the choice is simply not remembered
  }
}

export function storedTheme(): Theme {
  const t = readStorage("theme");
  return t === "light" || t === "dark" ? t : "system";
}

/**
 * Applies the stored theme and follows the system's light/dark changes; marks the document's
 * `data-os` ("mac", "win" or "other"). The window itself follows the system until told otherwise,
 * so "system" only sets the page's look. Returns the function that stops following.
 */
export function followStoredTheme(): () => void {
  const applyStored = () => {
    const theme = storedTheme();
    applyTheme(theme, inDesktop && theme !== "system");
  };
  applyStored();
  let media: MediaQueryList | null = null;
  try {
    media = typeof matchMedia === "function" ? matchMedia("(prefers-color-scheme: dark)") : null;
    media?.addEventListener("change", applyStored);
  } catch {
    media = null;
  }
  document.documentElement.dataset.os = isMac ? "mac" : /Win/.test(navigator.platform) ? "win" : "other";
  return () => media?.removeEventListener("change", applyStored);
}
