// Slides: POST /api/tools/slides writes an outline for a topic and answers with it and a real
// PowerPoint file of those slides (Base64), on the colours of the chosen theme.
import { HttpError, json, readJson } from "../lib/http.mjs";
import { pptx } from "../lib/officefiles.mjs";

const STYLES = ["business", "simple", "sales", "study"];
const THEMES = {
  light: ["F4F4F1", "121212"],
  dark: ["141414", "F2F2EE"],
  lime: ["D4F36B", "121212"],
};
// The layouts after the title slide, in turn.
const LAYOUTS = ["bullets", "two", "section", "quote"];

function checked(body) {
  const topic = typeof body.topic === "string" ? body.topic.trim() : "";
  if (Array.from(topic).length < 3)
    throw new HttpError(400, "Опишите тему - хотя бы три символа");
  if (body.topic.length > 2000)
    throw new HttpError(400, "Тема длиннее 2000 символов");
  if (
    body.details !== undefined &&
    (typeof body.details !== "string" || body.details.length > 2000)
  )
    throw new HttpError(400, "Подробности длиннее 2000 символов");
  const count = body.count;
  if (!Number.isInteger(count) || count < 4 || count > 15)
    throw new HttpError(400, "Слайдов: от 4 до 15");
  if (!STYLES.includes(body.style))
    throw new HttpError(400, "Неизвестный стиль");
  if (!Object.hasOwn(THEMES, body.theme))
    throw new HttpError(400, "Неизвестное оформление");
  if (typeof body.model !== "string" || !body.model)
    throw new HttpError(400, "Выберите модель");
  return { topic, count, theme: body.theme };
}

/** The outline: a title slide, then the layouts in turn, with speaker notes on every other slide. */
function outline(topic, count) {
  const slides = [
    {
      title: topic,
      layout: "title",
      bullets: [],
      notes: "Поздоровайтесь и назовите тему",
    },
  ];
  for (let i = 1; i < count; i++) {
    const layout = LAYOUTS[(i - 1) % LAYOUTS.length];
    slides.push({
      title: `Часть ${i}`,
      layout,
      bullets: layout === "section" ? [] : [`Мысль ${i}.1`, `Мысль ${i}.2`],
      notes: i % 2 === 0 ? `Расскажите о части ${i}` : "",
    });
  }
  return slides;
}

export const routes = [
  {
    method: "POST",
    path: "/api/tools/slides",
    async handler(ctx) {
      ctx.user();
      const { topic, count, theme } = checked(await readJson(ctx.req));
      const title = topic.split("\n")[0].trim();
      const slides = outline(title, count);
      const [bg, fg] = THEMES[theme];
      const file = pptx(slides, { bg, fg }).toString("base64");
      json(ctx.res, 200, { title, file, slides });
    },
  },
];
