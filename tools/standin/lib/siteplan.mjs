// The stand-in model's answers in a site chat: a short note and the site's files as fenced blocks,
// built from the question. The question's words ask for the other events of a site turn:
//   "картин"      pictures drawn after the text: siteimg start, progress and done, then `files`
//                 with the final text that holds the drawn pictures
//   "оборв"       an answer cut by the service: style.css left open and `truncated`
//   "Продолжи"    the continuation of a cut answer: the rest of style.css, whole
//   "большой"     a long answer: about 60 KB in eight files
// A question with photos gets `siteatts`: the photos renamed into the site's img/ folder, and the
// first one in the page's header.

const escapeHtml = (s) => s.replace(/[<>&"']/g, (c) => `&#${c.charCodeAt(0)};`);

const fence = (path, body) => "```" + (path.split(".").pop() || "text") + " " + path + "\n" + body + "\n```";

export const SITE_CSS = [
  ":root{--c-bg:#FBF6EF;--c-surface:#FFFFFF;--c-text:#2B211A;--c-muted:#7A6A5C;--c-accent:#C2562D;--c-accent-text:#FFFFFF;",
  "--font-head:Georgia, serif;--font-body:system-ui, sans-serif}",
  "body{margin:0;font-family:var(--font-body);background:var(--c-bg);color:var(--c-text)}",
  "header{padding:56px 48px;background:linear-gradient(120deg,var(--c-accent),#6f4e37);color:var(--c-accent-text)}",
  "header img{max-width:240px;border-radius:12px;display:block;margin-top:16px}",
  "h1,h2{font-family:var(--font-head);margin:0 0 12px}",
  "main{padding:32px 48px;display:grid;gap:24px}",
  ".cards{display:grid;grid-template-columns:repeat(auto-fit,minmax(180px,1fr));gap:16px}",
  ".card{padding:20px;border-radius:14px;background:var(--c-surface);box-shadow:0 6px 18px rgba(0,0,0,.08)}",
  ".card b{display:block;color:var(--c-accent);margin-top:8px}",
  "footer{padding:24px 48px;color:var(--c-muted)}",
  "button{padding:12px 20px;border:0;border-radius:10px;background:var(--c-accent);color:var(--c-accent-text)}",
].join("\n");

function sitePage(title, { photo = null, pictures = false } = {}) {
  return [
    "<!DOCTYPE html>",
    '<html lang="ru"><head><meta charset="utf-8"><title>' + title + "</title>",
    '<link rel="stylesheet" href="style.css"></head><body>',
    "<header><h1>" + title + "</h1><p>Сайт собран эхо-моделью стенда.</p>" +
      (photo ? '<img src="' + photo + '" alt="Фото">' : "") +
      "</header>",
    '<main><section id="about"><h2>О нас</h2><p>Расскажите здесь о себе.</p>' +
      (pictures ? '<img data-gen="уютный зал" alt="Зал">' : "") +
      "</section>",
    '<section class="cards" data-biz-list="services">',
    '<div class="card" data-biz-item><span data-biz-f="name">Эспрессо</span><b data-biz-f="price">120 ₽</b></div>',
    '<div class="card" data-biz-item><span data-biz-f="name">Капучино</span><b data-biz-f="price">180 ₽</b></div>',
    '<div class="card" data-biz-item><span data-biz-f="name">Раф</span><b data-biz-f="price">220 ₽</b></div>',
    "</section>",
    '<form data-qelt-lead data-success="Спасибо! Мы перезвоним."><input name="phone" placeholder="Телефон">',
    "<button>Отправить</button></form></main>",
    '<footer><span data-biz="phone">+7 900 000-00-00</span> · <span data-biz="address">Москва</span></footer>',
    "</body></html>",
  ].join("\n");
}

/** About `bytes` of a plain style sheet, so that a long answer is long for a real reason. */
function filler(name, bytes) {
  const rules = [];
  for (let i = 0; rules.join("\n").length < bytes; i++) {
    rules.push(`.${name}-${i}{margin:${i % 7}px;padding:${i % 5}px;color:#${(i * 2654435761 >>> 8).toString(16).padStart(6, "0").slice(0, 6)}}`);
  }
  return rules.join("\n");
}

const basePlan = (content) => ({ content, reasoning: null, sources: null, media: null, pendingMedia: null, error: null });

/**
 * The plan of one site answer. `answer` and `question` are the stored messages; `extra` lists the
 * events sent after the text, each with the change it makes to the stored messages.
 */
export function planSite(question, answer) {
  const text = question.content ?? "";
  const q = text.toLowerCase();
  const id = answer.id;
  const title = escapeHtml(Array.from(text.trim() || "Мой сайт").slice(0, 80).join(""));
  const extra = [];
  let photo = null;

  const photos = (question.attachments ?? []).filter((a) => typeof a.type === "string" && a.type.startsWith("image/"));
  if (photos.length > 0) {
    const renamed = photos.map((a) => ({ ...a, name: "img/" + String(a.name || "foto.jpg").replace(/[^A-Za-z0-9_.-]/g, "_") }));
    photo = renamed[0].name;
    extra.push({
      event: { e: "siteatts", questionId: question.id, attachments: renamed },
      apply: () => (question.attachments = renamed),
    });
  }

  if (text.startsWith("Продолжи")) {
    return { ...basePlan("Дописал оставшееся.\n\n" + fence("style.css", SITE_CSS)), extra };
  }

  if (q.includes("большой")) {
    const files = [fence("index.html", sitePage(title, { photo }))];
    for (let i = 1; i <= 6; i++) files.push(fence(`page${i}.html`, sitePage(title + " " + i) + "\n<!--\n" + filler("p" + i, 6_000) + "\n-->"));
    files.push(fence("style.css", SITE_CSS + "\n" + filler("x", 14_000)));
    return { ...basePlan("Собрал большой сайт.\n\n" + files.join("\n\n")), extra };
  }

  const page = sitePage(title, { photo, pictures: q.includes("картин") });
  if (q.includes("оборв")) {
    const content = "Собрал сайт по описанию.\n\n" + fence("index.html", page) + "\n\n```css style.css\n" + SITE_CSS.slice(0, 120);
    extra.push({ event: { e: "truncated", id }, apply: (m) => (m.params = { ...(m.params ?? {}), cut: true }) });
    return { ...basePlan(content), extra };
  }

  const content = "Собрал сайт по описанию.\n\n" + fence("index.html", page) + "\n\n" + fence("style.css", SITE_CSS);
  if (q.includes("картин")) {
    const drawn = page.replace('<img data-gen="уютный зал" alt="Зал">', '<img src="/api/media/echo.png" data-gen-done="уютный зал" data-ratio="16:9" alt="Зал">');
    const final = "Собрал сайт по описанию.\n\n" + fence("index.html", drawn) + "\n\n" + fence("style.css", SITE_CSS);
    extra.push(
      { event: { e: "siteimg", phase: "start", id, n: 2 } },
      { event: { e: "siteimg", phase: "progress", id, done: 1, n: 2 } },
      { event: { e: "siteimg", phase: "progress", id, done: 2, n: 2 } },
      { event: { e: "siteimg", phase: "done", id } },
      { event: { e: "files", id, content: final }, apply: (m) => (m.content = final) },
    );
  }
  return { ...basePlan(content), extra };
}
