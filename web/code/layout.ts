// The sizes of the workspace's panes: the defaults, the limits while a splitter is dragged, and
// what the page storage keeps of them.
import { readStorage, writeStorage } from "../core/ui/prefs";

export const ACTIVITY_W = 48;
export const SIDE_KEY = "qelt_ide_side";
export const SIDE_HIDDEN_KEY = "qelt_ide_side_hidden";
export const CHAT_KEY = "qelt_ide_chat";
export const TERM_H_KEY = "qelt_ide_term_h";
export const TERM_MAX_KEY = "qelt_ide_term_max";

/** A stored size in px, counted only when above 0. */
export function storedSize(key: string): number | null {
  const n = Number(readStorage(key));
  return Number.isFinite(n) && n > 0 ? n : null;
}

export function storeSize(key: string, px: number | null): void {
  if (px === null) {
    try {
      localStorage.removeItem(key);
    } catch {
      // nothing stored to forget
    }
  } else writeStorage(key, String(px));
}

export const storedFlag = (key: string): boolean => readStorage(key) === "1";
export const storeFlag = (key: string, on: boolean): void => writeStorage(key, on ? "1" : "0");

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export const defaultSideWidth = (windowW: number): number => Math.min(240, Math.round(windowW * 0.3));

export function defaultChatWidth(windowW: number): number {
  return Math.round(Math.min(clamp(windowW * 0.3, 360, 480), windowW * 0.5));
}

/** A stored or dragged assistant width never takes more than half the window. */
export const cappedChatWidth = (px: number, windowW: number): number =>
  Math.round(Math.min(px, windowW * 0.5));

export function defaultTermHeight(columnH: number): number {
  return Math.max(90, Math.round(columnH * 0.34));
}

/** The project pane's width while dragging, measured from the editor box's left edge + 48 px. */
export function dragSideWidth(pointerX: number, boxLeft: number, boxW: number, windowW: number): number {
  const limit = Math.max(160, Math.min(520, boxW - ACTIVITY_W - 320, windowW * 0.3));
  return Math.round(clamp(pointerX - (boxLeft + ACTIVITY_W), 160, limit));
}

/** The assistant's width while dragging, measured from the workspace's right edge. */
export function dragChatWidth(pointerX: number, boxRight: number, boxW: number, windowW: number): number {
  const limit = Math.max(340, Math.min(760, boxW - 520, windowW * 0.5));
  return Math.round(clamp(boxRight - pointerX, 340, limit));
}

/** The output pane's height limit: the larger of 90 and (bottom - top - 120). */
export const termLimit = (bottom: number, top: number): number => Math.max(90, bottom - top - 120);

/** The output pane's height while dragging: the pointer's distance from the pane's bottom. */
export function dragTermHeight(pointerY: number, bottom: number, limit: number): number {
  return Math.round(clamp(bottom - pointerY, 90, limit));
}
