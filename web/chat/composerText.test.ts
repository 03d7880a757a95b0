import { describe, expect, it } from "vitest";
import {
  appendDictated,
  composerPlaceholder,
  newChipId,
  parseSlashCompact,
  slashMenuShown,
} from "./composerText";

describe("the slash command", () => {
  it.each([
    ["/compact", {}],
    ["/COMPACT  ", {}],
    ["/сжать кратко", { instructions: "кратко" }],
    ["  /Сжать   только  решения ", { instructions: "только  решения" }],
    ["/compact\nоставь код", { instructions: "оставь код" }],
    ["/compacts", null],
    ["/сжатьб", null],
    ["сжать", null],
    ["текст /compact", null],
  ])("%j -> %j", (text, want) => {
    expect(parseSlashCompact(text)).toEqual(want);
  });

  it("the menu shows for the first letters of /compact in an existing chat, until Esc closes it for that text", () => {
    expect(slashMenuShown("/", true, null)).toBe(false);
    expect(slashMenuShown("/co", true, null)).toBe(true);
    expect(slashMenuShown("/CoMp", true, null)).toBe(true);
    expect(slashMenuShown("/co", false, null)).toBe(false);
    expect(slashMenuShown("/cx", true, null)).toBe(false);
    expect(slashMenuShown("/compact x", true, null)).toBe(false);
    expect(slashMenuShown("/co", true, "/co")).toBe(false);
    expect(slashMenuShown("/com", true, "/co")).toBe(true);
  });
});

describe("the field", () => {
  it("placeholder: the first rule that holds", () => {
    const base = { agent: false, code: false, empty: false };
    expect(composerPlaceholder({ ...base, agent: true, code: true, empty: true })).toBe(
      "Опишите задачу: что сделать, на каком языке, как запускать",
    );
    expect(composerPlaceholder({ ...base, code: true })).toBe("Что поправить или добавить?");
    expect(composerPlaceholder({ ...base, userAssistant: "Юрист", compareCount: 3 })).toBe(
      "Вопрос ассистенту «Юрист»",
    );
    expect(composerPlaceholder({ ...base, compareCount: 3 })).toBe("Вопрос уйдёт 3 моделям сразу");
    expect(composerPlaceholder({ ...base, empty: true })).toBe("Спросите что угодно");
    expect(composerPlaceholder(base)).toBe("Ответить…");
  });

  it("dictated text follows a blank unless the field is empty or ends in white space", () => {
    expect(appendDictated("", "привет")).toBe("привет");
    expect(appendDictated("Итак", "привет")).toBe("Итак привет");
    expect(appendDictated("Итак\n", "привет")).toBe("Итак\nпривет");
  });

  it("chip ids carry the time and five base-36 characters", () => {
    expect(newChipId(1700000000123)).toMatch(/^att-1700000000123-[0-9a-z]{5}$/);
  });
});
