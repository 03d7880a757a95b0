// The calling view's window.
import { invoke, listenEvent } from "./transport";
import { ops, windowEvents } from "./ops";

export const minimize = async () => void (await invoke(ops.window.minimize));
export const toggleMaximize = async () => void (await invoke(ops.window.toggleMaximize));
export const close = async () => void (await invoke(ops.window.close));
export const isMaximized = async () => (await invoke<boolean>(ops.window.isMaximized)) === true;
export const startDragging = async () => void (await invoke(ops.window.startDragging));
export const show = async () => void (await invoke(ops.window.show));
export const setTitle = async (title: string) => void (await invoke(ops.window.setTitle, { title }));
export const setTheme = async (theme: "light" | "dark" | null) =>
  void (await invoke(ops.window.setTheme, { theme }));

export function onResized(handler: () => void): Promise<() => void> {
  return listenEvent(windowEvents.resized, () => handler());
}

export type DragDropEvent =
  { type: "enter" | "over"; paths: string[] } | { type: "leave" } | { type: "drop"; paths: string[] };

/** Drag-and-drop over the window; malformed events are dropped here. */
export function onDragDrop(handler: (e: DragDropEvent) => void): Promise<() => void> {
  return listenEvent<unknown>(windowEvents.dragDrop, (raw) => {
    if (!raw || typeof raw !== "object") return;
    const r = raw as { type?: unknown; paths?: unknown };
    const paths = Array.isArray(r.paths) ? r.paths.filter((p): p is string => typeof p === "string") : [];
    if (r.type === "enter" || r.type === "over") handler({ type: r.type, paths });
    else if (r.type === "leave") handler({ type: "leave" });
    else if (r.type === "drop") handler({ type: "drop", paths });
  });
}
