// What the chat sidebar lists: pinned chats first, then the others in runs of one day group.
import type { ChatSummary } from "../types";

export const PAGE_ROWS = 80;
const DAY_MS = 86_400_000;

export type DayGroup = "Сегодня" | "Вчера" | "7 дней" | "30 дней" | "Раньше";

/** The local midnight that starts the day of `now`. */
export function startOfToday(now: Date): number {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
}

export function dayGroup(updatedAt: number, todayStart: number): DayGroup {
  if (updatedAt >= todayStart) return "Сегодня";
  if (updatedAt >= todayStart - DAY_MS) return "Вчера";
  if (updatedAt >= todayStart - 7 * DAY_MS) return "7 дней";
  if (updatedAt >= todayStart - 30 * DAY_MS) return "30 дней";
  return "Раньше";
}

export interface DayRun {
  group: DayGroup;
  chats: ChatSummary[];
}

export interface SidebarList {
  pinned: ChatSummary[];
  runs: DayRun[];
  /** Unpinned chats beyond the shown ones. */
  more: number;
}

export function sidebarList(chats: readonly ChatSummary[], shown: number, now: Date): SidebarList {
  const todayStart = startOfToday(now);
  const pinned: ChatSummary[] = [];
  const rest: ChatSummary[] = [];
  for (const c of chats) (c.pinned ? pinned : rest).push(c);
  const runs: DayRun[] = [];
  for (const c of rest.slice(0, shown)) {
    const group = dayGroup(Number(c.updated_at) || 0, todayStart);
    const last = runs[runs.length - 1];
    if (last && last.group === group) last.chats.push(c);
    else runs.push({ group, chats: [c] });
  }
  return { pinned, runs, more: Math.max(0, rest.length - shown) };
}
