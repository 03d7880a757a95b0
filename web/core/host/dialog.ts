// The platform's open, save and question dialogs.
import { invoke } from "./transport";
import { ops } from "./ops";

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** The chosen paths; an empty list when the dialog was cancelled. */
export async function openFiles(opts: {
  title: string;
  multiple: boolean;
  filters: FileFilter[];
}): Promise<string[]> {
  const r = await invoke<string | string[] | null>(ops.dialog.open, { ...opts, directory: false });
  if (r === null || r === undefined) return [];
  return (Array.isArray(r) ? r : [r]).filter((p): p is string => typeof p === "string" && p !== "");
}

/** The chosen path, or null when cancelled. */
export async function saveDialog(opts: {
  title: string;
  defaultPath: string;
  filters?: FileFilter[];
}): Promise<string | null> {
  const r = await invoke<string | null>(ops.dialog.save, opts);
  return typeof r === "string" && r ? r : null;
}

export async function ask(
  message: string,
  opts: { title: string; kind: "info" | "warning"; okLabel: string; cancelLabel: string },
): Promise<boolean> {
  return (await invoke<boolean>(ops.dialog.ask, { message, ...opts })) === true;
}
