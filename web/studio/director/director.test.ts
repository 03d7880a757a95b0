import { describe, expect, it } from "vitest";
import { modelsById } from "../../core/catalog";
import type { CatalogModel } from "../../core/catalog/types";
import {
  castWithMentions,
  defaultOptions,
  directorModels,
  failedText,
  failedTitle,
  filmPath,
  heroModeOf,
  lengthChoices,
  lengthLabel,
  mentions,
  modelForFormat,
  narratorModels,
  partialText,
  revoiceMissingLabel,
  runningLine,
  scriptSummary,
  toggleWho,
  withSpeaker,
  type DirectorJob,
  type DirectorScene,
} from "./director";

const model = (id: string) => modelsById[id] as CatalogModel;

describe("director models", () => {
  it("come in the director's order, each with how it shows a character", () => {
    const models = directorModels();
    expect(models.map((m) => m.id)).toEqual([
      "grok-imagine-1.5",
      "seedance-2-mini",
      "hailuo-h3-turbo",
      "veo-3.1-lite",
      "kling-3-turbo",
      "kling-4-flash",
      "wan-3",
      "seedance-2",
    ]);
    // Veo takes references only with a note of its own, so it draws a frame first.
    expect(heroModeOf(model("veo-3.1-lite"))).toBe("keyframe");
    expect(heroModeOf(model("seedance-2"))).toBe("refs");
    const still = { ...model("wan-3"), media: { ...model("wan-3").media!, i2v: false } };
    expect(heroModeOf(still)).toBe("none");
    expect(directorModels([model("wan-3"), model("kling-4")]).map((m) => m.id)).toEqual(["wan-3"]);
  });

  it.each([
    ["hailuo-h3-turbo", "1:1", "grok-imagine-1.5"],
    ["hailuo-h3-turbo", "9:16", "hailuo-h3-turbo"],
    ["veo-3.1-lite", "16:9", "veo-3.1-lite"],
  ])("%s switched to %s keeps %s", (current, format, kept) => {
    expect(modelForFormat(directorModels(), current, format)).toBe(kept);
  });

  it("defaults the narrator to the first speech model on offer and its first voice", () => {
    const voices = narratorModels();
    expect(defaultOptions(directorModels(), voices)).toMatchObject({
      voiceModel: "elevenlabs-turbo",
      voice: voices[0].voices[0].id,
      model: "grok-imagine-1.5",
      duration: 30,
      format: "9:16",
    });
    // Without "elevenlabs-turbo" in the catalogue the model and the voice still belong together.
    const without = narratorModels([model("minimax-speech"), model("gemini-tts")]);
    const o = defaultOptions(directorModels(), without);
    expect(o.voiceModel).toBe("gemini-tts");
    expect(o.voice).toBe(model("gemini-tts").media!.voices![0].id);
  });
});

describe("scene lengths", () => {
  it.each([
    [6.5, [4, 6, 8], "6,5 с - снимаем 8 с"],
    [6, [4, 6, 8], "6 с"],
    [4.5, [5, 8], "4,5 с - снимаем 5 с"],
    [6.5, [5, 8], "6,5 с - снимаем 8 с"],
    [8, [5, 8], "8 с"],
  ])("%s on a model of %j reads %s", (v, durations, text) => {
    expect(lengthLabel(v, durations)).toBe(text);
  });

  it("are offered from 4 s in halves up to the model's longest, never above 10", () => {
    expect(lengthChoices([6])).toEqual([4, 4.5, 5, 5.5, 6]);
    expect(lengthChoices([5, 10, 12]).at(-1)).toBe(10);
  });
});

describe("mentions", () => {
  const saved = [
    { id: "h1", name: "Аня" },
    { id: "h2", name: "Пётр" },
    { id: "h3", name: "Кот Барсик" },
    { id: "h4", name: "Ира" },
  ];
  it.each([
    ["@Аня заходит в кофейню", "Аня", true],
    ["утро. @аня, бариста", "Аня", true],
    ["@Анна заходит", "Аня", false],
    ["@Аня1 заходит", "Аня", false],
    ["Аня заходит", "Аня", false],
    ["@Петр и @Кот Барсик", "Пётр", true],
    ["@Петр и @Кот Барсик", "Кот Барсик", true],
  ])("%s mentions %s: %s", (idea, name, yes) => {
    expect(mentions(idea, name)).toBe(yes);
  });

  it("add saved characters to the cast up to three, each once", () => {
    const cast = castWithMentions([], "@Аня, @Пётр, @Кот Барсик и @Ира", saved);
    expect(cast.map((c) => c.name)).toEqual(["Аня", "Пётр", "Кот Барсик"]);
    expect(castWithMentions(cast.slice(0, 1), "@Аня снова", saved)).toHaveLength(1);
  });
});

describe("scenes and films", () => {
  const scene: DirectorScene = {
    dur: 6,
    camera: "",
    visual: "",
    text: "",
    voice: "",
    hero: true,
    who: [0, 2],
    speaker: 2,
  };
  it("keep who is in the frame ascending and the speaker among them", () => {
    expect(toggleWho(scene, 2)).toMatchObject({ who: [0], speaker: null, hero: true });
    expect(toggleWho(toggleWho(scene, 0), 2)).toMatchObject({ who: [], hero: false });
    expect(withSpeaker({ ...scene, who: [], hero: false }, 1)).toMatchObject({
      who: [1],
      hero: true,
      speaker: 1,
    });
  });

  it.each([
    [1, "1 сцена · около 6,0 с · правьте всё, что нужно"],
    [3, "3 сцены · около 6,0 с · правьте всё, что нужно"],
    [11, "11 сцен · около 6,0 с · правьте всё, что нужно"],
  ])("%i scenes sum up as %s", (n, text) => expect(scriptSummary(n, 6)).toBe(text));

  it.each([
    ["Отменено.", "Съёмка отменена", ""],
    ["Отменено", "Съёмка отменена", ""],
    ["Отменено. Сцены 1-2 сняты", "Съёмка отменена", "Сцены 1-2 сняты"],
    ["Видеомодель недоступна", "Не получилось", "Видеомодель недоступна"],
  ])("the error %s reads %s", (error, title, text) => {
    expect([failedTitle(error), failedText(error)]).toEqual([title, text]);
  });

  it("name the missing lines, the scenes not shot and the running step", () => {
    expect(revoiceMissingLabel([2, 4])).toBe("Переозвучить сцены 2, 4");
    expect(revoiceMissingLabel([3])).toBe("Переозвучить сцену 3");
    expect(partialText(1)).toBe("1 сцена не снялась - ролик собран без неё. Переснимите ниже.");
    expect(partialText(5)).toBe("5 сцен не снялись - ролик собран без них. Переснимите ниже.");
    const job = (over: Partial<DirectorJob>): DirectorJob => ({
      id: "d",
      name: "",
      status: "running",
      created_at: 0,
      ...over,
    });
    expect(runningLine(job({ stage: "scenes:2/6" }))).toBe("Снимаю сцену 2 из 6");
    expect(runningLine(job({ stage: "render" }))).toBe("Монтирую ролик");
    expect(runningLine(job({ stage: "voice:1/2", redo: [1, 3], redoMode: "voice" }))).toBe(
      "Переозвучка: озвучиваю реплику 1 из 2",
    );
    expect(runningLine(job({ stage: "x", redo: [0] }))).toBe("Пересъёмка: в работе");
    expect(runningLine(job({ status: "cancelling", stage: "render" }))).toBe("Останавливаю…");
  });

  it("puts only safe ids into a path, encoded", () => {
    expect(filmPath("dj12")).toBe("/api/tools/director/dj12");
    expect(filmPath("../heroes")).toBeNull();
    expect(filmPath("a?b")).toBeNull();
  });
});
