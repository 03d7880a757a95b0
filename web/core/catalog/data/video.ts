import type { CatalogModel } from "../types";
import { action, actionKeys, mediaModel, sourceKeys, type MediaOptions, type MediaRow } from "./build";

// Video models in catalogue order.

const film = (product: string, c1: string, c2: string) => ({
  product,
  cta: "Создать",
  placeholder: "Опишите видео",
  c1,
  c2,
});
const both = ["16:9", "9:16"];
const more = ["16:9", "9:16", "1:1"];

const veoExtend = action(
  "extend",
  "Продлить",
  "Veo доснимет продолжение с последнего кадра - опишите, что происходит дальше",
  "video",
  "optional",
  sourceKeys(["", "720p", "1080p", "4K"]),
);
const veo4k = action(
  "4k",
  "В 4K",
  "Тот же ролик в разрешении 4K",
  "video",
  "none",
  sourceKeys(["", "720p", "1080p"]),
);
const grokExtend = action(
  "extend",
  "Продлить",
  "Grok доснимет продолжение со звуком - опишите, что происходит дальше",
  "video",
  "optional",
  actionKeys(["", "480p", "720p"], ["6", "10"]),
  { lens: [6, 10] },
);
const grokUpscale = action(
  "upscale",
  "Улучшить качество",
  "Увеличить разрешение готового ролика",
  "video",
  "none",
  [
    ...actionKeys(["480p"], [""], ["720p", "1080p"]),
    ...actionKeys(["720p"], [""], ["1080p"]),
    ...actionKeys([""], [""], ["720p", "1080p"]),
  ],
  { tos: ["720p", "1080p"] },
);
const runwayExtend = action(
  "extend",
  "Продлить",
  "Runway доснимет продолжение ролика",
  "video",
  "optional",
  sourceKeys(["", "720p", "1080p"]),
);
const pixverseExtend = action(
  "extend",
  "Продлить",
  "PixVerse доснимет продолжение в том же качестве",
  "video",
  "optional",
  actionKeys(["", "720p", "1080p"], ["5", "8"]),
  { lens: [5, 8] },
);

// prettier-ignore
const rows: [MediaRow, MediaOptions][] = [
  [
    { id: "veo-3.1-lite", name: "Veo 3.1 Lite", vendor: "Google", blurb: "Ролики со звуком и речью по описанию или из фото", letter: "V", color: "#4285F4", caps: "video image", popular: true, weight: 100 },
    {
      durations: [8, 6, 4],
      aspects: both,
      resolutions: ["720p", "1080p", "4K"],
      resolution: "со звуком",
      frames: ["first", "firstlast", "refs"],
      maxRefs: 3,
      refsNote: "по референсам - только 8 секунд",
      i2v: true,
      refs: true,
      actions: [veoExtend, veo4k],
      skin: film("Flow", "#4285F4", "#A8C7FA"),
    },
  ],
  [
    { id: "veo-3.1-fast", name: "Veo 3.1 Fast", vendor: "Google", blurb: "Быстрая Veo со звуком", letter: "VF", color: "#5A95F5", caps: "video image", weight: 92 },
    {
      durations: [8, 6, 4],
      aspects: both,
      resolutions: ["720p", "1080p"],
      resolution: "со звуком",
      frames: ["first", "firstlast"],
      i2v: true,
      actions: [veoExtend, veo4k],
      skin: film("Flow", "#5A95F5", "#BAD3FA"),
    },
  ],
  [
    { id: "kling-3", name: "Kling 3", vendor: "Kuaishou", blurb: "Плавное движение и живые лица", letter: "K", color: "#00C26E", caps: "video image", weight: 88 },
    { durations: [5, 10], aspects: more, resolutions: ["720p", "1080p"], frames: ["first", "firstlast"], i2v: true, negative: true, skin: film("Kling", "#00C26E", "#8CE5BD") },
  ],
  [
    { id: "seedance-2", name: "Seedance 2", vendor: "ByteDance", blurb: "Танцы, спорт и сложная динамика", letter: "SD", color: "#3C8CFF", caps: "video image", weight: 86 },
    { durations: [5, 10], aspects: more, resolutions: ["480p", "720p", "1080p"], frames: ["first", "refs"], maxRefs: 4, i2v: true, refs: true, seed: true, skin: film("Seedance", "#3C8CFF", "#A5CBFF") },
  ],
  [
    { id: "grok-imagine", name: "Grok Imagine", vendor: "xAI", blurb: "Короткие ролики со звуком за минуту", letter: "XV", color: "#1F1F1F", caps: "video image", weight: 80 },
    { durations: [6], aspects: more, resolutions: ["480p", "720p"], audio: true, i2v: true, frames: ["first"], actions: [grokExtend, grokUpscale], skin: film("Grok Imagine", "#1F1F1F", "#9A9A9A") },
  ],
  [
    { id: "hailuo-h3", name: "Hailuo H3", vendor: "MiniMax", blurb: "Реалистичная физика и свет", letter: "H", color: "#E2167E", caps: "video image", weight: 84 },
    { durations: [6, 10], aspects: both, resolutions: ["768p", "1080p"], i2v: true, frames: ["first", "firstlast"], keys: ["6|768p||", "10|768p||", "6|1080p||"], skin: film("Hailuo", "#E2167E", "#F5A3CB") },
  ],
  [
    { id: "hailuo-h3-turbo", name: "Hailuo H3 Turbo", vendor: "MiniMax", blurb: "Быстрая Hailuo", letter: "HT", color: "#EA4597", caps: "video image", weight: 76 },
    { durations: [6, 10], aspects: both, resolutions: ["768p"], i2v: true, frames: ["first"], skin: film("Hailuo Turbo", "#EA4597", "#F7B8D6") },
  ],
  [
    { id: "kling-4", name: "Kling 4", vendor: "Kuaishou", blurb: "Новая Kling: кино со звуком и речью", letter: "K4", color: "#00A85F", caps: "video image", popular: true, weight: 95 },
    {
      durations: [5, 10],
      aspects: more,
      resolutions: ["720p", "1080p"],
      audio: true,
      audioToggle: true,
      frames: ["first", "firstlast", "refs"],
      maxRefs: 4,
      i2v: true,
      refs: true,
      negative: true,
      skin: film("Kling", "#00A85F", "#80DDB3"),
    },
  ],
  [
    { id: "kling-4-flash", name: "Kling 4 Flash", vendor: "Kuaishou", blurb: "Быстрая Kling 4", letter: "KF", color: "#33CE8A", caps: "video image", weight: 74 },
    { durations: [5, 10], aspects: more, resolutions: ["720p"], i2v: true, frames: ["first"], skin: film("Kling Flash", "#33CE8A", "#A3EBCA") },
  ],
  [
    { id: "grok-imagine-1.5", name: "Grok Imagine 1.5", vendor: "xAI", blurb: "Новая Grok Imagine: длиннее и чётче", letter: "X1", color: "#333333", caps: "video image", weight: 78 },
    { durations: [6, 10], aspects: more, resolutions: ["480p", "720p"], audio: true, i2v: true, frames: ["first"], skin: film("Grok Imagine", "#333333", "#A8A8A8") },
  ],
  [
    { id: "seedance-2-mini", name: "Seedance 2 Mini", vendor: "ByteDance", blurb: "Недорогие ролики для соцсетей", letter: "SM", color: "#82B5FF", caps: "video image", weight: 70 },
    { durations: [5], aspects: more, resolutions: ["480p", "720p"], i2v: true, frames: ["first"], skin: film("Seedance Mini", "#82B5FF", "#CFE2FF") },
  ],
  [
    { id: "seedance-2.5", name: "Seedance 2.5", vendor: "ByteDance", blurb: "Длинные сцены со звуком и сменой планов", letter: "S2", color: "#2F6FD6", caps: "video image", popular: true, weight: 90 },
    {
      durations: [5, 10, 12],
      aspects: more,
      resolutions: ["720p", "1080p"],
      audio: true,
      audioToggle: true,
      frames: ["first", "firstlast", "refs"],
      maxRefs: 4,
      i2v: true,
      refs: true,
      seed: true,
      skin: film("Seedance", "#2F6FD6", "#9DBDF0"),
    },
  ],
  [
    { id: "wan-3", name: "Wan 3", vendor: "Alibaba", blurb: "Открытая модель с речью и музыкой", letter: "W", color: "#7B61FF", caps: "video image", popular: true, weight: 89 },
    { durations: [5, 10], aspects: more, resolutions: ["480p", "720p", "1080p"], audio: true, audioToggle: true, i2v: true, frames: ["first"], negative: true, seed: true, skin: film("Wan", "#7B61FF", "#CABEFF") },
  ],
  [
    { id: "runway", name: "Runway", vendor: "Runway", blurb: "Киношная картинка и точная камера", letter: "R", color: "#111111", caps: "video image", popular: true, weight: 87 },
    { durations: [5, 10], aspects: more, resolutions: ["720p"], i2v: true, frames: ["first", "firstlast"], seed: true, actions: [runwayExtend], skin: film("Runway", "#111111", "#8A8A8A") },
  ],
  [
    { id: "pixverse-6", name: "PixVerse 6", vendor: "PixVerse", blurb: "Эффекты и стили для коротких роликов", letter: "PV", color: "#8B5CF6", caps: "video image", popular: true, weight: 83 },
    { durations: [5, 8], aspects: more, resolutions: ["540p", "720p", "1080p"], audio: true, audioToggle: true, i2v: true, frames: ["first", "firstlast"], negative: true, seed: true, actions: [pixverseExtend], skin: film("PixVerse", "#8B5CF6", "#C9B2FB") },
  ],
  [
    { id: "seedance-2-full", name: "Seedance 2 Full", vendor: "ByteDance", blurb: "Seedance 2 в полном качестве", letter: "SF", color: "#1F5FC6", caps: "video image", weight: 68 },
    { durations: [5, 10], aspects: more, resolutions: ["1080p"], i2v: true, frames: ["first", "refs"], maxRefs: 4, refs: true, seed: true, skin: film("Seedance", "#1F5FC6", "#8FB0EA") },
  ],
  [
    { id: "minimax-h3", name: "MiniMax H3", vendor: "MiniMax", blurb: "Ролики с персонажем по фото", letter: "MH", color: "#C81270", caps: "video image", weight: 66 },
    { durations: [6], aspects: both, resolutions: ["1080p"], i2v: true, frames: ["first", "refs"], maxRefs: 1, refs: true, skin: film("MiniMax", "#C81270", "#EE9AC6") },
  ],
  [
    { id: "happyhorse-1.1", name: "HappyHorse 1.1", vendor: "HappyHorse", blurb: "Мультяшные сцены и анимация", letter: "HH", color: "#FF8A3D", caps: "video image", weight: 60 },
    { durations: [5, 10], aspects: more, resolutions: ["720p", "1080p"], audio: true, i2v: true, frames: ["first"], skin: film("HappyHorse", "#FF8A3D", "#FFC59E") },
  ],
  [
    { id: "pixverse-6-max", name: "PixVerse 6 Max", vendor: "PixVerse", blurb: "Старшая PixVerse в высоком разрешении", letter: "PM", color: "#6D3FE0", caps: "video image", weight: 64 },
    { durations: [5, 8], aspects: more, resolutions: ["1080p", "4K"], audio: true, audioToggle: true, i2v: true, frames: ["first", "firstlast"], seed: true, skin: film("PixVerse Max", "#6D3FE0", "#BBA3F2") },
  ],
  [
    { id: "kling-3-turbo", name: "Kling 3 Turbo", vendor: "Kuaishou", blurb: "Быстрая Kling 3", letter: "KT", color: "#4DD69B", caps: "video image", weight: 62 },
    { durations: [5, 10], aspects: more, resolutions: ["720p", "1080p"], i2v: true, frames: ["first"], skin: film("Kling Turbo", "#4DD69B", "#A6EBCD") },
  ],
];

export const videoModels: CatalogModel[] = rows.map(([row, options]) => mediaModel("video", row, options));
