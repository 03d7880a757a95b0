// The stand-in's model: it answers by echoing the question, deterministically, with Markdown, and
// adds what the question asks for (words in Russian or English): code, a formula, reasoning,
// sources, a picture, music, a video made after the stream (pending) or a failure.

const has = (text, ...words) => words.some((w) => text.includes(w));

export function planAnswer(question, { intro = "" } = {}) {
  const q = question.toLowerCase();
  let content = `Вы написали: «${question}»\n\nЭто **эхо-модель** стенда: она повторяет вопрос.`;
  if (intro) content = intro + "\n\n" + content;
  if (has(q, "код", "code")) content += '\n\n```js\nconsole.log("эхо");\n```';
  if (has(q, "формул", "formula")) content += "\n\n$$E = mc^2$$";
  const plan = {
    content,
    reasoning: null,
    sources: null,
    media: null,
    pendingMedia: null,
    error: null,
  };
  if (has(q, "подумай", "reason"))
    plan.reasoning = "Сначала прочитаю вопрос, потом повторю его.";
  if (has(q, "источник", "source"))
    plan.sources = [{ url: "https://example.org/echo", title: "Эхо" }];
  if (has(q, "картин", "image"))
    plan.media = [{ type: "image", url: "/api/media/echo.png", title: "Эхо" }];
  if (has(q, "музык", "audio", "песн"))
    plan.media = [{ type: "audio", url: "/api/media/echo.wav", title: "Эхо" }];
  if (has(q, "видео", "video"))
    plan.pendingMedia = [
      { type: "video", url: "/api/media/echo.mp4", title: "Эхо" },
    ];
  if (has(q, "ошибк", "fail"))
    plan.error = "Модель не смогла ответить - попробуйте ещё раз";
  return plan;
}

/** Splits text into pieces of up to `size` characters (whole code points). */
export function pieces(text, size = 8) {
  const chars = Array.from(text);
  const out = [];
  for (let i = 0; i < chars.length; i += size)
    out.push(chars.slice(i, i + size).join(""));
  return out;
}

/** A 1x1 PNG and a short silent WAV, so media addresses answer with real files. */
export const builtinMedia = {
  "echo.png": {
    type: "image/png",
    data: Buffer.from(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==",
      "base64",
    ),
  },
  "echo.wav": { type: "audio/wav", data: silentWav(800) },
  "echo.mp4": { type: "video/mp4", data: Buffer.from("stand-in video") },
};

function silentWav(samples) {
  return pcmWav(8000, samples);
}

/**
 * A mono 16-bit PCM WAV file of `samples` samples at `rate`; `sample(i)` gives sample i in -1..1
 * (silence without it).
 */
export function pcmWav(rate, samples, sample = null) {
  const b = Buffer.alloc(44 + samples * 2);
  b.write("RIFF", 0);
  b.writeUInt32LE(36 + samples * 2, 4);
  b.write("WAVEfmt ", 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(rate, 24);
  b.writeUInt32LE(rate * 2, 28);
  b.writeUInt16LE(2, 32);
  b.writeUInt16LE(16, 34);
  b.write("data", 36);
  b.writeUInt32LE(samples * 2, 40);
  if (sample)
    for (let i = 0; i < samples; i++)
      b.writeInt16LE(
        Math.round(Math.max(-1, Math.min(1, sample(i))) * 32767),
        44 + 2 * i,
      );
  return b;
}
