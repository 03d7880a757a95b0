// The shell's page-storage settings; storage that cannot be used leaves the defaults in force.
import type { Theme } from "./theme";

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
