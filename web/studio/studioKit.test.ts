import { describe, expect, test } from "vitest";
import { modelsById, type CatalogModel, type MediaSpec } from "../core/catalog";
import type { ChatMessage } from "../core/types";
import { contrastRatio, luminance } from "../core/ui/ink";
import {
  badgeColor,
  aspectBox,
  capabilityChips,
  isDull,
  mediaFileName,
  pairGenerations,
  rememberModel,
  safeChatId,
  startModelId,
  studioAccent,
} from "./studioKit";
import { voiceMedia, voiceRefusal, maxCharsOf } from "./forms/VoiceForm";
import { testMessage } from "../core/testing/messages";

const flags = {
  audio: false,
  audioToggle: false,
  refs: false,
  i2v: false,
  instrumental: false,
  seed: false,
  negative: false,
  advanced: false,
  noPrompt: false,
  speed: false,
  stability: false,
  emotion: false,
  styleNote: false,
  preview: false,
};

function model(
  kind: CatalogModel["kind"],
  media: Partial<MediaSpec> = {},
  fields: Partial<CatalogModel> = {},
) {
  return {
    id: "m",
    name: "M",
    vendor: "",
    blurb: "",
    kind,
    letter: "M",
    color: "#4285F4",
    caps: [],
    popular: false,
    bucket: "media",
    weight: 1,
    media: {
      ...flags,
      skin: { product: "", cta: "", placeholder: "", c1: "", c2: "" },
      prices: {},
      ...media,
    },
    ...fields,
  } as CatalogModel;
}

const skin = (c1: string, c2: string) => ({ product: "", cta: "", placeholder: "", c1, c2 });

const LIGHT_INK = "var(--ink-on-colour-light)";
const DARK_INK = "var(--ink-on-colour-dark)";

describe("accent colours", () => {
  test.each([
    ["#808080", true], // grey: three equal channels
    ["#000000", true],
    ["#1F1F1F", true],
    ["#2a0000", true], // saturated but darker than 0.2
    ["#4285F4", false],
    ["#0EA5A4", false],
    ["red", true],
    ["#12345", true],
  ])("%s is dull: %s", (c, dull) => expect(isDull(c)).toBe(dull));

  test.each([
    // skin colours lead when they are not dull
    [
      "bright skin",
      model("voice", { skin: skin("#E2167E", "#F5A3CB") }, { color: "#4285F4" }),
      "#E2167E",
      "#F5A3CB",
      LIGHT_INK,
    ],
    // a black skin gives way to the model's colour; a grey second accent to the kind colour
    [
      "black skin",
      model("voice", { skin: skin("#000000", "#8A8A8A") }, { color: "#4285F4" }),
      "#4285F4",
      "#0EA5A4",
      DARK_INK,
    ],
    // everything dull: the kind colour and the kind's second fallback
    [
      "all grey",
      model("voice", { skin: skin("#1F1F1F", "#9A9A9A") }, { color: "#1F1F1F" }),
      "#0EA5A4",
      "#3E86F5",
      DARK_INK,
    ],
    // a light first accent takes the dark ink; so does any where white reads below 4.5:1
    ["light", model("image", { skin: skin("#D4F36B", "#E0559E") }), "#D4F36B", "#E0559E", DARK_INK],
  ])("%s", (_name, m, acc, acc2, ink) => {
    expect(studioAccent(m.kind as "voice", m)).toEqual({ acc, acc2, ink });
  });
});

describe("capability chips", () => {
  test.each([
    [
      "voice with every setting",
      model("voice", {
        voices: [1, 2, 3].map((i) => ({ id: "v" + i, name: "V", note: "" })),
        maxChars: 15000,
        emotion: true,
        styleNote: true,
        stability: true,
        speed: true,
      }),
      ["3 голосов", "До 15\u00a0000 символов", "Эмоции", "Подача голоса словами", "Стабильность", "Скорость"],
    ],
    ["voice without a limit", model("voice", { voices: [] }), ["До 5\u00a0000 символов"]],
    [
      "video",
      model("video", {
        durations: [4, 8, 6],
        resolutions: ["720p", "1080p"],
        resolution: "1080p со звуком",
        frames: ["firstlast", "refs"],
        i2v: true,
        maxRefs: 3,
        modes: [
          ["std", "Стандарт", ""],
          ["pro", "Про", ""],
        ],
      }),
      [
        "До 8 секунд",
        "1080p",
        "Звук и речь",
        "Первый и последний кадр",
        "До 3 референсов",
        "Режимы: стандарт, про",
      ],
    ],
    ["video from a photo", model("video", { i2v: true }), ["Оживить фото"]],
    [
      "music",
      model("music", {
        versions: [
          ["v4", "V4", ""],
          ["v5", "V5", ""],
        ],
        inputs: ["cover", "vocals"],
        advanced: true,
        lyrics: "required",
        instrumental: true,
      }),
      [
        "Версии V4, V5",
        "Кавер на свой трек",
        "Вокал к минусу",
        "Голос, длина, исключить стили",
        "Поёт ваш текст",
        "Инструментал",
      ],
    ],
    [
      "image with actions, duplicates removed, at most 9",
      model("image", {
        refs: true,
        maxImages: 4,
        resolutions: ["1K", "2K"],
        negative: true,
        mask: "required",
        actions: ["Апскейл", "Апскейл", "Видео", "Фон", "Стиль", "Свет"].map((label, i) => ({
          id: "a" + i,
          label,
          hint: "",
          out: "video" as const,
          prompt: "none" as const,
          prices: {},
        })),
      }),
      [
        "Апскейл",
        "Видео",
        "Фон",
        "Стиль",
        "Свет",
        "Фото-референсы",
        "До 4 вариантов",
        "1K / 2K",
        "Негативный промпт",
      ],
    ],
    ["photo model has no reference chip", model("image", { refs: true, photo: "required" }), []],
  ])("%s", (_name, m, chips) => expect(capabilityChips(m)).toEqual(chips));
});

describe("result file names", () => {
  test.each([
    ["Песня: «ночь»?", "/api/media/a.wav?x=1", "audio", "Песня «ночь».wav"],
    ["Голос", "/api/media/a.mp3", "audio", "Голос.mp3"],
    ["Клип", "https://cdn.example/v.webm", "video", "Клип.mp4"],
    ["a/b\\c|d*e<f>g\nh", "/x.png", "image", "abcdefgh.png"],
    [null, "/x", "image", "qelt-1700000000000.png"],
    ["  " + "д".repeat(70), "/x", "image", "д".repeat(58) + ".png"],
  ])("%s", (title, url, type, name) =>
    expect(mediaFileName(title, url, type, () => 1700000000000)).toBe(name),
  );
});

describe("aspect glyph", () => {
  test.each([
    ["16:9", { width: 13, height: 7 }],
    ["9:16", { width: 7, height: 13 }],
    ["1:1", { width: 13, height: 13 }],
    ["21:9", { width: 13, height: 6 }],
    ["1:8", { width: 5, height: 13 }],
    ["0:1", null],
    ["авто", null],
    ["4:3:2", null],
  ])("%s", (aspect, box) => expect(aspectBox(aspect)).toEqual(box));
});

const msg = (id: string, role: "user" | "assistant", group_id: string | null = null): ChatMessage =>
  testMessage(id, role, id, { model_id: "", group_id });

describe("pairing questions and answers", () => {
  test("by group id, else the last question before; an answer before any question is skipped; newest first", () => {
    const gens = pairGenerations([
      msg("a0", "assistant"),
      msg("q1", "user"),
      msg("a1", "assistant", "q1"),
      msg("q2", "user"),
      msg("a2", "assistant", "q1"),
      msg("a3", "assistant", "nowhere"),
    ]);
    expect(gens.map((g) => [g.q.id, g.a.id])).toEqual([
      ["q2", "a3"],
      ["q1", "a2"],
      ["q1", "a1"],
    ]);
  });
});

describe("the model at start", () => {
  test.each([
    ["nothing stored: the kind's default", null, undefined, undefined, "gemini-tts"],
    ["the stored voice model", "grok-tts", undefined, undefined, "grok-tts"],
    ["a stored picture model is ignored", "nano-banana-2-lite", undefined, undefined, "gemini-tts"],
    [
      "a stored model the catalogue lost is ignored",
      "gone-tts",
      undefined,
      "minimax-speech",
      "minimax-speech",
    ],
    ["the seed wins", "grok-tts", "elevenlabs-v3", undefined, "elevenlabs-v3"],
    ["a seed of another kind: the first voice model", null, "suno", undefined, "elevenlabs-v3"],
  ])("%s", (_name, stored, seedModel, session, expected) => {
    if (stored) localStorage.setItem("st_model_voice", stored);
    expect(startModelId("voice", seedModel, session)).toBe(expected);
  });

  test("a photo model is never stored", () => {
    const photo = Object.values(modelsById).find((m) => m?.media?.photo);
    expect(photo).toBeDefined();
    rememberModel("image", "nano-banana-2-lite");
    rememberModel("image", photo!.id);
    expect(localStorage.getItem("st_model_image")).toBe("nano-banana-2-lite");
  });

  test.each([
    ["c12", "c12"],
    ["A-b_9", "A-b_9"],
    ["../me", null],
    ["c1?x=1", null],
    ["", null],
    ["x".repeat(81), null],
  ])("chat id %s", (id, safe) => expect(safeChatId(id)).toBe(safe));
});

describe("voice form rules", () => {
  test.each([
    ["gemini-tts", 8000],
    ["grok-tts", 15000],
    [null, 5000],
  ])("limit of %s is %i: exactly accepted, one more refused", (id, limit) => {
    const m = id ? modelsById[id] : undefined;
    expect(maxCharsOf(m)).toBe(limit);
    expect(voiceRefusal("а".repeat(limit), limit)).toBeNull();
    expect(voiceRefusal("а".repeat(limit + 1), limit)).toBe(
      `Слишком длинный текст: до ${limit.toLocaleString("ru-RU").replace(/\s/g, "\u00a0")} символов`,
    );
  });

  test("blank text is refused", () => expect(voiceRefusal("  \n", 10)).toBe("Напишите текст для озвучки"));

  test.each([
    ["untouched settings send only the voice", "elevenlabs-v3", { voice: "adam" }, { voice: "adam" }],
    ["auto emotion is not sent", "elevenlabs-v3", { voice: "adam", emotion: "auto" }, { voice: "adam" }],
    [
      "set settings the model offers",
      "elevenlabs-v3",
      { voice: "adam", stability: 0.3, emotion: "sad", speed: 1.5, styleNote: "x" },
      { voice: "adam", stability: 0.3, emotion: "sad" },
    ],
    [
      "a trimmed delivery note",
      "gemini-tts",
      { voice: "Kore", styleNote: "  шёпотом " },
      { voice: "Kore", styleNote: "шёпотом" },
    ],
    ["a blank note is not sent", "gemini-tts", { voice: "Kore", styleNote: "   " }, { voice: "Kore" }],
  ])("%s", (_name, id, opts, sent) => expect(voiceMedia(modelsById[id], opts)).toEqual(sent));
});

describe("letter badges", () => {
  // The browser's own conversion of the hsl() string, so that the contrast is read as drawn.
  const rgbOf = (css: string): string => {
    const el = document.createElement("span");
    el.style.color = css;
    const [r, g, b] = el.style.color.match(/\d+/g)!.map(Number);
    return "#" + [r, g, b].map((c) => c.toString(16).padStart(2, "0")).join("");
  };

  test("the white letter reads at 4.5:1 on the badge of any voice", () => {
    const ids = Array.from({ length: 400 }, (_, i) => "voice-" + i);
    const low = ids
      .map((id) => [id, contrastRatio(luminance(rgbOf(badgeColor(id)))!, 1)] as const)
      .filter(([, ratio]) => ratio < 4.5);
    expect(low).toEqual([]);
  });
});
