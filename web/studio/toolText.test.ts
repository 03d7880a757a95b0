import { describe, expect, test } from "vitest";
import {
  formatDateTime,
  formatDuration,
  formatSeconds,
  formatSize,
  isJobRunning,
  isVideoFile,
  jobStageText,
  languageName,
  limitsOf,
  pluralForm,
  ruNumber,
  timeLeftText,
  toolFileName,
} from "./toolText";

const scenes = (n: number) => `${n} ${pluralForm(n, "сцена", "сцены", "сцен")}`;

describe("numbers and times", () => {
  test.each([
    [1, "1 сцена"],
    [3, "3 сцены"],
    [5, "5 сцен"],
    [11, "11 сцен"],
    [21, "21 сцена"],
    [22, "22 сцены"],
    [112, "112 сцен"],
  ])("%i scenes", (n, text) => expect(scenes(n)).toBe(text));

  test.each([
    [0, "0"],
    [999, "999"],
    [8000, "8\u00a0000"],
    [1234567, "1\u00a0234\u00a0567"],
  ])("%i in Russian digits", (n, text) => expect(ruNumber(n)).toBe(text));

  test.each([
    [59.6, "1:00"],
    [3725, "1:02:05"],
    [0, "0:00"],
    [61.4, "1:01"],
  ])("duration %s", (s, text) => expect(formatDuration(s)).toBe(text));

  test.each([
    [2.46, "2,5 с"],
    [3, "3,0 с"],
  ])("seconds %s", (s, text) => expect(formatSeconds(s)).toBe(text));

  test.each([
    [1073741824, "1,0 ГБ"],
    [1.5 * 1073741824, "1,5 ГБ"],
    [100, "1 МБ"],
    [25 * 1048576, "25 МБ"],
  ])("size %i", (b, text) => expect(formatSize(b)).toBe(text));

  test("date and time in Russian", () => {
    expect(formatDateTime(new Date(2026, 0, 5, 9, 4).getTime())).toBe("5 янв., 09:04");
  });

  test.each([
    [null, null],
    [30, "меньше минуты"],
    [61, "ещё около 2 мин"],
    [120, "ещё около 2 мин"],
  ])("time left %s", (s, text) => expect(timeLeftText(s)).toBe(text));
});

describe("file names", () => {
  test.each([
    ['Мой: "ролик" / финал?', "Мой ролик финал"],
    ["a\u0001\u0002b\tc", "a b c"],
    ["  ***  ", "Видео Квелт"],
    ["я".repeat(90), "я".repeat(80)],
  ])("%j", (text, name) => expect(toolFileName(text)).toBe(name));

  test.each([
    ["clip.MP4", true],
    ["a.b.mkv", true],
    ["song.mp3", false],
    ["mp4", false],
  ])("%s is a video: %s", (name, video) => expect(isVideoFile(name)).toBe(video));
});

describe("jobs", () => {
  test.each([
    ["director", "scenes:2/6", "Снимаю сцену 2 из 6"],
    ["director", "scenes", "Снимаю сцены"],
    ["director", "voice:3/9", "Озвучиваю реплику 3 из 9"],
    ["director", "scenes:x", "Снимаю сцены"],
    ["dub", "render", "Свожу звук и собираю видео"],
    ["clips", "render:1/2", "Собираю клипы"],
    ["series", "render", "Монтирую ролик"],
    ["dub", "stt", "Расшифровываю речь"],
    ["dub", "queued", "В очереди"],
    ["dub", "teleport", null],
    ["dub", "constructor", null],
    ["dub", "", null],
    ["dub", null, null],
  ])("%s %s", (tool, stage, text) => expect(jobStageText(tool, stage)).toBe(text));

  test.each([
    ["queued", true],
    ["running", true],
    ["cancelling", true],
    ["done", false],
    ["failed", false],
  ])("%s is running: %s", (status, running) => expect(isJobRunning({ status })).toBe(running));

  test("languages by code", () => {
    expect(languageName("kk")).toBe("Казахский");
    expect(languageName("xx")).toBeUndefined();
  });
});

describe("video upload limits", () => {
  test.each([
    [{ limits: { maxMb: 500, maxMin: 30 } }, { maxMb: 500, maxMin: 30 }],
    [{ limits: { maxMb: 0, maxMin: "x" } }, { maxMb: 2048, maxMin: 180 }],
    [{ limits: { maxMb: -1, maxMin: Infinity } }, { maxMb: 2048, maxMin: 180 }],
    [{ limits: { maxMb: Number.NaN, maxMin: 5 } }, { maxMb: 2048, maxMin: 5 }],
    [{ limits: null }, null],
    [{}, null],
    [null, null],
  ])("%j", (reply, limits) => expect(limitsOf(reply)).toEqual(limits));
});
