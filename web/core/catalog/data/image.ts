import type { CatalogModel } from "../types";
import { mediaModel, type MediaOptions, type MediaRow } from "./build";

// Image models in catalogue order.

const square = ["1:1", "16:9", "9:16", "4:3", "3:4"];
const wide = ["1:1", "16:9", "9:16", "4:3", "3:4", "21:9"];
const draw = (product: string, c1: string, c2: string) => ({
  product,
  cta: "Нарисовать",
  placeholder: "Опишите картинку",
  c1,
  c2,
});
const edit = (product: string, c1: string, c2: string) => ({
  product,
  cta: "Обработать",
  placeholder: "Что сделать с фото",
  c1,
  c2,
});

// prettier-ignore
const rows: [MediaRow, MediaOptions][] = [
  [
    { id: "nano-banana", name: "Nano Banana", vendor: "Google", blurb: "Рисует и правит фото по описанию", letter: "NB", color: "#F4B400", caps: "image vision", popular: true, weight: 100 },
    { aspects: square, maxImages: 4, refs: true, maxRefs: 3, skin: draw("Nano Banana", "#F4B400", "#FFE08A") },
  ],
  [
    { id: "gemini-pro-image", name: "Gemini Pro Image", vendor: "Google", blurb: "Точный текст на картинках и сложные сцены", letter: "GI", color: "#4285F4", caps: "image vision", popular: true, weight: 96 },
    { aspects: wide, resolutions: ["1K", "2K", "4K"], resolution: "качество", maxImages: 4, refs: true, maxRefs: 6, skin: draw("Gemini Image", "#4285F4", "#A8C7FA") },
  ],
  [
    { id: "gpt-image", name: "GPT Image", vendor: "OpenAI", blurb: "Понимает длинные описания и пишет текст на картинке", letter: "GI", color: "#10A37F", caps: "image vision", popular: true, weight: 98 },
    { aspects: ["1:1", "3:2", "2:3"], resolutions: ["Быстро", "Баланс", "Качество"], resolution: "режим", maxImages: 4, refs: true, maxRefs: 4, skin: draw("GPT Image", "#10A37F", "#9BE3C9") },
  ],
  [
    { id: "flux-2", name: "FLUX.2", vendor: "Black Forest Labs", blurb: "Фотореализм и чистые детали", letter: "F2", color: "#1E1E24", caps: "image", popular: true, weight: 90 },
    { aspects: wide, maxImages: 4, seed: true, refs: true, maxRefs: 4, skin: draw("FLUX.2", "#1E1E24", "#8C8CA0") },
  ],
  [
    { id: "flux-pro", name: "FLUX Pro", vendor: "Black Forest Labs", blurb: "Профессиональные фото и постеры", letter: "FP", color: "#2C2C36", caps: "image", popular: true, weight: 88 },
    { aspects: wide, resolutions: ["1K", "2K"], resolution: "качество", maxImages: 4, seed: true, skin: draw("FLUX Pro", "#2C2C36", "#A0A0B8") },
  ],
  [
    { id: "seedream-5", name: "Seedream 5", vendor: "ByteDance", blurb: "Яркие иллюстрации и постеры в 4K", letter: "SD", color: "#3C8CFF", caps: "image vision", popular: true, weight: 92 },
    { aspects: wide, resolutions: ["2K", "4K"], resolution: "качество", maxImages: 4, refs: true, maxRefs: 10, skin: draw("Seedream", "#3C8CFF", "#A5CBFF") },
  ],
  [
    { id: "nano-banana-2-lite", name: "Nano Banana 2 Lite", vendor: "Google", blurb: "Быстрые картинки и правки за секунды", letter: "NL", color: "#F6C026", caps: "image vision", weight: 80 },
    { aspects: square, maxImages: 4, refs: true, maxRefs: 3, skin: draw("Nano Banana Lite", "#F6C026", "#FFE9A8") },
  ],
  [
    { id: "grok-imagine-image-2", name: "Grok Imagine Image 2", vendor: "xAI", blurb: "Смелые образы и живые фото", letter: "XI", color: "#1F1F1F", caps: "image", weight: 78 },
    { aspects: square, maxImages: 4, skin: draw("Grok Imagine", "#1F1F1F", "#9A9A9A") },
  ],
  [
    { id: "recraft-upscale", name: "Увеличить фото", vendor: "Recraft", blurb: "Делает фото крупнее и чётче без потери деталей", letter: "UP", color: "#6C47FF", caps: "image vision", weight: 70 },
    { resolutions: ["2x", "4x"], resolution: "увеличение", photo: "required", noPrompt: true, skin: edit("Увеличение", "#6C47FF", "#C4B5FF") },
  ],
  [
    { id: "remove-bg", name: "Убрать фон", vendor: "Recraft", blurb: "Вырезает объект и оставляет прозрачный фон", letter: "BG", color: "#00A884", caps: "image vision", weight: 72 },
    { photo: "required", noPrompt: true, skin: edit("Без фона", "#00A884", "#8FE3CF") },
  ],
  [
    { id: "ideogram-edit", name: "Заменить фрагмент", vendor: "Ideogram", blurb: "Перерисовывает выделенную часть фото", letter: "IE", color: "#FF5A5F", caps: "image vision", weight: 68 },
    { resolutions: ["Баланс", "Быстро", "Качество"], resolution: "режим", photo: "required", mask: "required", refs: true, skin: edit("Замена фрагмента", "#FF5A5F", "#FFB3B5") },
  ],
  [
    { id: "gpt-image-2.6", name: "GPT Image 2.6", vendor: "OpenAI", blurb: "Новая GPT Image: точнее в деталях и тексте", letter: "G2", color: "#0E8A6B", caps: "image vision", weight: 86 },
    { aspects: ["1:1", "3:2", "2:3"], resolutions: ["Быстро", "Баланс", "Качество"], resolution: "режим", maxImages: 4, refs: true, maxRefs: 4, skin: draw("GPT Image", "#0E8A6B", "#8FD9BF") },
  ],
  [
    { id: "flux-3", name: "FLUX.3", vendor: "Black Forest Labs", blurb: "Новое поколение FLUX с лучшей анатомией", letter: "F3", color: "#3A3A48", caps: "image", weight: 84 },
    { aspects: wide, resolutions: ["1K", "2K"], resolution: "качество", maxImages: 4, seed: true, refs: true, maxRefs: 4, skin: draw("FLUX.3", "#3A3A48", "#B0B0C8") },
  ],
  [
    { id: "imagen-4", name: "Imagen 4", vendor: "Google", blurb: "Чистая фотография и точные цвета", letter: "I4", color: "#34A853", caps: "image", weight: 85 },
    { aspects: square, maxImages: 4, negative: true, skin: draw("Imagen", "#34A853", "#A8DAB5") },
  ],
  [
    { id: "imagen-4-ultra", name: "Imagen 4 Ultra", vendor: "Google", blurb: "Самая детальная Imagen", letter: "IU", color: "#188038", caps: "image", weight: 76 },
    { aspects: square, resolutions: ["1K", "2K"], resolution: "качество", maxImages: 1, negative: true, skin: draw("Imagen Ultra", "#188038", "#81C995") },
  ],
  [
    { id: "ideogram-3", name: "Ideogram 3", vendor: "Ideogram", blurb: "Логотипы, шрифты и надписи", letter: "I3", color: "#E8453C", caps: "image", weight: 82 },
    { aspects: wide, resolutions: ["Быстро", "Баланс", "Качество"], resolution: "режим", maxImages: 4, negative: true, seed: true, skin: draw("Ideogram", "#E8453C", "#F6AEA9") },
  ],
  [
    { id: "qwen-image-3", name: "Qwen Image 3", vendor: "Alibaba", blurb: "Иллюстрации с надписями на русском", letter: "QI", color: "#615CED", caps: "image vision", weight: 81 },
    { aspects: wide, maxImages: 4, negative: true, refs: true, maxRefs: 3, skin: draw("Qwen Image", "#615CED", "#C3C1F8") },
  ],
  [
    { id: "seedream-5-flash", name: "Seedream 5 Flash", vendor: "ByteDance", blurb: "Быстрая Seedream для черновиков", letter: "SF", color: "#5FA0FF", caps: "image", weight: 66 },
    { aspects: wide, maxImages: 4, skin: draw("Seedream Flash", "#5FA0FF", "#BFD9FF") },
  ],
  [
    { id: "wan-2.7-image", name: "Wan 2.7 Image", vendor: "Alibaba", blurb: "Кинематографичные кадры", letter: "W", color: "#7B61FF", caps: "image", weight: 64 },
    { aspects: wide, maxImages: 4, negative: true, seed: true, skin: draw("Wan Image", "#7B61FF", "#CABEFF") },
  ],
  [
    { id: "imagen-4-fast", name: "Imagen 4 Fast", vendor: "Google", blurb: "Быстрая Imagen для простых картинок", letter: "IF", color: "#5BB974", caps: "image", weight: 62 },
    { aspects: square, maxImages: 4, skin: draw("Imagen Fast", "#5BB974", "#B7E1C1") },
  ],
  [
    { id: "seedream-5-lite", name: "Seedream 5 Lite", vendor: "ByteDance", blurb: "Лёгкая и недорогая Seedream", letter: "SL", color: "#82B5FF", caps: "image", weight: 60 },
    { aspects: wide, maxImages: 4, skin: draw("Seedream Lite", "#82B5FF", "#CFE2FF") },
  ],
  [
    { id: "seedream-4.5", name: "Seedream 4.5", vendor: "ByteDance", blurb: "Прошлая Seedream, стабильный результат", letter: "S4", color: "#2F6FD6", caps: "image vision", weight: 58 },
    { aspects: wide, resolutions: ["2K", "4K"], resolution: "качество", maxImages: 4, refs: true, maxRefs: 6, skin: draw("Seedream", "#2F6FD6", "#9DBDF0") },
  ],
  [
    { id: "qwen-image-3-pro", name: "Qwen Image 3 Pro", vendor: "Alibaba", blurb: "Старшая Qwen Image для сложных сцен", letter: "QP", color: "#4A45D6", caps: "image vision", weight: 63 },
    { aspects: wide, resolutions: ["1K", "2K"], resolution: "качество", maxImages: 2, negative: true, refs: true, maxRefs: 3, skin: draw("Qwen Image Pro", "#4A45D6", "#B5B2F2") },
  ],
  [
    { id: "wan-2.7-image-pro", name: "Wan 2.7 Image Pro", vendor: "Alibaba", blurb: "Детальные кадры в высоком разрешении", letter: "WP", color: "#5B3FE0", caps: "image", weight: 57 },
    { aspects: wide, resolutions: ["2K", "4K"], resolution: "качество", maxImages: 2, negative: true, seed: true, skin: draw("Wan Image Pro", "#5B3FE0", "#BBADF5") },
  ],
  [
    { id: "flux-2-pro", name: "FLUX.2 Pro", vendor: "Black Forest Labs", blurb: "FLUX.2 с лучшим качеством и правками по фото", letter: "FP", color: "#101014", caps: "image vision", weight: 74 },
    { aspects: wide, resolutions: ["1K", "2K"], resolution: "качество", maxImages: 4, seed: true, refs: true, maxRefs: 8, skin: draw("FLUX.2 Pro", "#101014", "#7A7A90") },
  ],
  [
    { id: "z-image", name: "Z-Image", vendor: "Alibaba", blurb: "Быстрый фотореализм за копейки", letter: "ZI", color: "#FF7A45", caps: "image", weight: 56 },
    { aspects: square, maxImages: 4, seed: true, skin: draw("Z-Image", "#FF7A45", "#FFC2A8") },
  ],
];

export const imageModels: CatalogModel[] = rows.map(([row, options]) => mediaModel("image", row, options));
