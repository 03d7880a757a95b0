import type { CatalogModel, MediaSkin, VoiceOption } from "../types";
import { mediaModel, type MediaOptions, type MediaRow } from "./build";

// Voice models in catalogue order.

const speak = (product: string, c1: string, c2: string): MediaSkin => ({
  product,
  cta: "Озвучить",
  placeholder: "Текст для озвучки",
  c1,
  c2,
});

const eleven: VoiceOption[] = [
  { id: "rachel", name: "Рейчел", note: "Спокойный женский", preview: true },
  { id: "adam", name: "Адам", note: "Глубокий мужской", preview: true },
  { id: "bella", name: "Белла", note: "Мягкий женский", preview: true },
  { id: "antoni", name: "Антони", note: "Тёплый мужской", preview: true },
  { id: "elli", name: "Элли", note: "Молодой женский", preview: true },
  { id: "josh", name: "Джош", note: "Бодрый мужской", preview: true },
];

const gemini: VoiceOption[] = [
  { id: "Kore", name: "Kore", note: "Твёрдый, уверенный" },
  { id: "Aoede", name: "Aoede", note: "Лёгкий, воздушный" },
  { id: "Leda", name: "Leda", note: "Юный, звонкий" },
  { id: "Zephyr", name: "Zephyr", note: "Яркий" },
  { id: "Charon", name: "Charon", note: "Информативный" },
  { id: "Puck", name: "Puck", note: "Бодрый" },
  { id: "Fenrir", name: "Fenrir", note: "Взволнованный" },
  { id: "Orus", name: "Orus", note: "Основательный" },
];

const minimax: VoiceOption[] = [
  { id: "Wise_Woman", name: "Мудрая", note: "Спокойный женский" },
  { id: "Deep_Voice_Man", name: "Бас", note: "Низкий мужской" },
  { id: "Lively_Girl", name: "Живая", note: "Весёлый женский" },
  { id: "Calm_Man", name: "Спокойный", note: "Ровный мужской" },
];

const grok: VoiceOption[] = [
  { id: "ara", name: "Ara", note: "Тёплый женский" },
  { id: "rex", name: "Rex", note: "Уверенный мужской" },
  { id: "sal", name: "Sal", note: "Нейтральный" },
];

// prettier-ignore
const rows: [MediaRow, MediaOptions][] = [
  [
    { id: "elevenlabs-v3", name: "ElevenLabs v3", vendor: "ElevenLabs", blurb: "Самые живые голоса с эмоциями", letter: "11", color: "#000000", caps: "voice", popular: true, weight: 100 },
    { voices: eleven, maxChars: 5000, stability: true, emotion: true, preview: true, skin: speak("ElevenLabs", "#000000", "#8A8A8A") },
  ],
  [
    { id: "minimax-speech", name: "MiniMax Speech", vendor: "MiniMax", blurb: "Чистая речь на русском и десятках языков", letter: "MS", color: "#E2167E", caps: "voice", popular: true, weight: 90 },
    { voices: minimax, maxChars: 10000, speed: true, emotion: true, skin: speak("MiniMax Speech", "#E2167E", "#F5A3CB") },
  ],
  [
    { id: "gemini-tts", name: "Gemini TTS", vendor: "Google", blurb: "Голос, манеру которого можно описать словами", letter: "GT", color: "#4285F4", caps: "voice", popular: true, weight: 88 },
    { voices: gemini, maxChars: 8000, styleNote: true, skin: speak("Gemini TTS", "#4285F4", "#A8C7FA") },
  ],
  [
    { id: "grok-tts", name: "Grok TTS", vendor: "xAI", blurb: "Выразительная озвучка с характером", letter: "XT", color: "#1F1F1F", caps: "voice", popular: true, weight: 80 },
    { voices: grok, maxChars: 15000, speed: true, skin: speak("Grok TTS", "#1F1F1F", "#9A9A9A") },
  ],
  [
    { id: "gemini-tts-lite", name: "Gemini TTS Lite", vendor: "Google", blurb: "Быстрая и недорогая озвучка", letter: "GL", color: "#7AA9F7", caps: "voice", weight: 70 },
    { voices: gemini.slice(0, 4), maxChars: 4000, styleNote: true, skin: speak("Gemini TTS Lite", "#7AA9F7", "#C6DBFB") },
  ],
  [
    { id: "elevenlabs-turbo", name: "ElevenLabs Turbo", vendor: "ElevenLabs", blurb: "Быстрая ElevenLabs для длинных текстов", letter: "11", color: "#333333", caps: "voice", weight: 72 },
    { voices: eleven, maxChars: 20000, speed: true, stability: true, preview: true, skin: speak("ElevenLabs Turbo", "#333333", "#A8A8A8") },
  ],
  [
    { id: "elevenlabs-v2", name: "ElevenLabs v2", vendor: "ElevenLabs", blurb: "Проверенная многоязычная модель", letter: "11", color: "#555555", caps: "voice", weight: 60 },
    { voices: eleven, maxChars: 10000, stability: true, preview: true, skin: speak("ElevenLabs v2", "#555555", "#B8B8B8") },
  ],
];

export const voiceModels: CatalogModel[] = rows.map(([row, options]) => mediaModel("voice", row, options));
