// The weekday toggles and the line under a task's title.
import { describe, expect, it } from "vitest";
import { newTask, taskLine, toggleDay } from "./tasks";

describe("weekdays", () => {
  it.each([
    ["12345", 7, "123457"],
    ["123457", 6, "1234576"],
    ["1234576", 3, "124576"],
    ["1", 1, ""],
    ["", 5, "5"],
  ])("%j with day %i switched becomes %j", (days, digit, next) => expect(toggleDay(days, digit)).toBe(next));
});

describe("the row line", () => {
  const at = new Date(2026, 9, 5, 9).getTime();
  it.each([
    [{ days: "1234576" }, /^Пн, Вт, Ср, Чт, Пт, Вс, Сб в 09:00 · \S/],
    [{ days: "7", time: "21:30", last_run: at }, /^Вс в 21:30 · .+ · последний раз 05\.10\.2026$/],
    [{ days: "1", last_run: at, last_error: "Лимит" }, /^Пн в 09:00 · .+ · ошибка: Лимит$/],
    [{ days: "", model_id: "gone" }, /^ в 09:00 · Модель$/],
  ])("%j reads %s", (over, line) => expect(taskLine({ ...newTask(), ...over })).toMatch(line));
});
