import { describe, expect, test } from "vitest";
import type { ChatSummary } from "../types";
import { dayGroup, sidebarList, startOfToday } from "./sidebarModel";

const chat = (i: number, updated_at: number, pinned: 0 | 1 = 0): ChatSummary => ({
  id: "c" + i,
  title: "Чат " + i,
  kind: "chat",
  model_id: "auto",
  pinned,
  updated_at,
  private: 0,
});

const now = new Date(2026, 5, 15, 14, 0);
const today = startOfToday(now);
const at = (day: number, h: number, m: number) => new Date(2026, 5, day, h, m).getTime();

describe("day groups against local midnight", () => {
  test.each([
    [at(15, 0, 10), "Сегодня"],
    [at(14, 23, 50), "Вчера"],
    [at(14, 0, 0), "Вчера"],
    [at(13, 23, 59), "7 дней"],
    [at(8, 0, 0), "7 дней"],
    [at(7, 23, 0), "30 дней"],
    [at(1, 0, 0), "30 дней"],
    [new Date(2026, 4, 1).getTime(), "Раньше"],
  ])("%s is %s", (time, group) => {
    expect(dayGroup(time, today)).toBe(group);
  });
});

describe("the list", () => {
  test("200 unpinned chats show 80 rows and 120 more; pinned ones come first and are not counted", () => {
    const chats = [
      chat(999, at(1, 0, 0), 1),
      ...Array.from({ length: 200 }, (_, i) => chat(i, at(15, 12, 0) - i * 3_600_000)),
    ];
    const first = sidebarList(chats, 80, now);
    expect(first.pinned.map((c) => c.id)).toEqual(["c999"]);
    expect(first.runs.flatMap((r) => r.chats)).toHaveLength(80);
    expect(first.more).toBe(120);
    expect(sidebarList(chats, 240, now).more).toBe(0);
  });

  test("runs of consecutive chats of one day group, in list order", () => {
    const chats = [
      chat(1, at(15, 9, 0)),
      chat(2, at(14, 9, 0)),
      chat(3, at(15, 8, 0)),
      chat(4, at(14, 8, 0)),
    ];
    expect(sidebarList(chats, 80, now).runs.map((r) => [r.group, r.chats.length])).toEqual([
      ["Сегодня", 1],
      ["Вчера", 1],
      ["Сегодня", 1],
      ["Вчера", 1],
    ]);
  });
});
