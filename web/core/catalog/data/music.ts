import type { CatalogModel } from "../types";
import { action, mediaModel, type MediaOptions, type MediaRow } from "./build";

// Music models in catalogue order.

const track = ["|||a", "|||n"];

// prettier-ignore
const rows: [MediaRow, MediaOptions][] = [
  [
    { id: "suno", name: "Suno", vendor: "Suno", blurb: "Песни с вокалом на русском в любом жанре", letter: "S", color: "#F5A623", caps: "music", popular: true, weight: 100 },
    {
      lyrics: "optional",
      instrumental: true,
      advanced: true,
      tracks: 2,
      versions: [
        ["V6", "v6", "Самая выразительная"],
        ["V6_WILD", "v6 Wild", "Смелее и неожиданнее"],
        ["V6_MINI", "v6 Mini", "Быстрее"],
      ],
      inputs: ["cover", "extend", "vocals", "instrumental"],
      actions: [
        action("extend", "Продлить", "Suno допишет продолжение в том же стиле. Можно дать текст для продолжения", "audio", "optional", track),
        action("cover", "Кавер", "Та же мелодия и текст в новом стиле - стиль берётся из поля «Стиль музыки»", "audio", "none", track),
        action("stems", "Вокал и минус", "Две дорожки: голос отдельно, музыка отдельно - для караоке и ремиксов", "audio", "none", track),
        action("stems12", "Все дорожки", "До 12 дорожек: вокал, бэк-вокал, барабаны, бас, гитара, клавиши, струнные…", "audio", "none", track),
        action("wav", "WAV", "Файл без сжатия - для сведения и загрузки на площадки", "audio", "none", track),
        action("video", "Клип", "Видео с обложкой и визуализацией звука - для соцсетей", "video", "none", track),
      ],
      skin: { product: "Suno", cta: "Сочинить", placeholder: "О чём песня и в каком стиле", c1: "#F5A623", c2: "#FFD58A" },
    },
  ],
  [
    { id: "lyria-3", name: "Lyria 3", vendor: "Google", blurb: "Инструментальная музыка и саундтреки", letter: "L", color: "#4285F4", caps: "music", popular: true, weight: 80 },
    {
      lyrics: "none",
      instrumental: true,
      durations: [30],
      negative: true,
      seed: true,
      skin: { product: "Lyria", cta: "Сочинить", placeholder: "Настроение, жанр, инструменты", c1: "#4285F4", c2: "#A8C7FA" },
    },
  ],
  [
    { id: "sfx", name: "Звуковые эффекты", vendor: "ElevenLabs", blurb: "Шумы, шаги, взрывы и атмосфера по описанию", letter: "FX", color: "#222222", caps: "music", weight: 60 },
    {
      lyrics: "none",
      durations: [5, 10, 20],
      skin: { product: "Эффекты", cta: "Создать звук", placeholder: "Опишите звук", c1: "#222222", c2: "#9A9A9A" },
    },
  ],
];

export const musicModels: CatalogModel[] = rows.map(([row, options]) => mediaModel("music", row, options));
