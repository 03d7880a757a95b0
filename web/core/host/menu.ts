// A native pop-up menu at the pointer.
import { invoke } from "./transport";
import { ops } from "./ops";

export async function popupMenu(items: ("-" | { id: string; text: string })[]): Promise<string | null> {
  const r = await invoke<unknown>(ops.menu.popup, { items });
  return typeof r === "string" && r ? r : null;
}
