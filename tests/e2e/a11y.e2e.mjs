// The accessibility check: axe-core (WCAG 2.0 and 2.1, levels A and AA) on each main screen of the
// browser build, in the light and the dark theme, at the smallest window size the program must look
// finished at. A serious or critical violation fails the screen; the message lists every rule with
// its elements, so a failing run says what to mend.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { command, control, launchBrowser, newPage, origin } from "./lib.mjs";
import { openCodeProject } from "./code-lib.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const { AxeBuilder } = createRequire(resolve(here, "../../web/package.json"))(
  "@axe-core/playwright",
);

const VIEWPORT = { width: 921, height: 691 };
const TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"];

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

const CHAT = [
  "Как сварить кофе в турке?",
  "Насыпьте **две ложки** кофе, залейте холодной водой и нагревайте до пенки.\n\n```js\nconst cups = 2;\n```",
];
const CODE = {
  "app.js": "const total = 1;\nconsole.log(total);",
  "style.css": "body { margin: 0; }",
};

/** The window's size and theme, set before the page loads. */
async function prepare(page, theme) {
  await page.setViewportSize(VIEWPORT);
  await page.emulateMedia({ colorScheme: theme });
  await page.addInitScript({
    content: `localStorage.setItem("theme", ${JSON.stringify(theme)});`,
  });
}

/** The main window in `theme`, signed in with the seeded chats unless `signedIn` is false. */
async function screen(theme, { chats = [], signedIn = true } = {}) {
  const page = await newPage(browser);
  await prepare(page, theme);
  if (signedIn) {
    const user = await control.request("POST", "/__standin/seed", {
      email: "anna@example.org",
      name: "Анна",
      chats,
    });
    await page
      .context()
      .addCookies([{ name: "qelt_s", value: user.cookie, url: origin }]);
  }
  await page.goto(origin + "/");
  if (signedIn)
    await page.getByRole("navigation", { name: "Разделы" }).waitFor();
  return page;
}

const shown = (page, selector) => page.locator(selector).first().waitFor();

/** A rail command and the element that shows its screen is up. */
const byCommand = (id, selector) => async (page) => {
  await command(page, id);
  await shown(page, selector);
};

/** A tab of the video hub, shown by its command. */
const videoTab = (id, label) =>
  byCommand(id, `.vh-hubtabs [aria-selected="true"]:text-is("${label}")`);

/** Each main screen: its name, what to seed, and how to bring it up from the signed-in shell. */
const SCREENS = [
  {
    name: "вход",
    signedIn: false,
    open: (page) => shown(page, 'button:has-text("Прислать код")'),
  },
  { name: "новый чат", open: (page) => shown(page, ".chat-head") },
  {
    name: "чат с сообщениями",
    chats: [{ kind: "chat", title: "Кофе", messages: CHAT }],
    open: async (page) => {
      await page.getByRole("button", { name: /Кофе/ }).first().click();
      await page.getByText("две ложки").waitFor();
    },
  },
  {
    name: "выбор модели",
    open: async (page) => {
      await page.locator(".ch-model").click();
      await page.getByRole("dialog", { name: "Выбор модели" }).waitFor();
    },
  },
  {
    name: "настройки",
    open: async (page) => {
      await command(page, "settings");
      await page.getByRole("dialog").first().waitFor();
    },
  },
  { name: "студия: картинки", open: byCommand("studio-image", ".st-form") },
  { name: "студия: музыка", open: byCommand("studio-music", ".st-form") },
  { name: "студия: озвучка", open: byCommand("studio-voice", ".st-form") },
  { name: "видео", open: byCommand("video", ".vh-hub.create .st-form") },
  { name: "мои видео", open: videoTab("video-my", "Мои видео") },
  { name: "режиссёр", open: videoTab("video-director", "Режиссёр") },
  { name: "сериалы", open: videoTab("video-series", "Сериалы") },
  { name: "сайты", open: byCommand("sites", ".sh-root") },
  {
    name: "конструктор сайта",
    open: async (page) => {
      await command(page, "sites");
      await page.getByRole("button", { name: "Пустой проект" }).click();
      await shown(page, ".sb-root");
    },
  },
  {
    name: "код",
    // The workspace with a project open from the history, its editor showing the first file.
    page: async (theme) => {
      const page = await openCodeProject(browser, "Магазин", CODE, (p) =>
        prepare(p, theme),
      );
      await page.setViewportSize(VIEWPORT);
      await page.locator('.ide-tree button[title="app.js"]').click();
      await shown(page, ".cm-content");
      return page;
    },
  },
  { name: "герои", open: byCommand("heroes", ".heroes-view") },
  { name: "медиатека", open: byCommand("media", ".library-view") },
  { name: "проекты", open: byCommand("projects", ".projects-view") },
  { name: "заметки", open: byCommand("notes", ".notes-view") },
  { name: "задачи", open: byCommand("tasks", ".tasks-view") },
  { name: "ассистенты", open: byCommand("assistants", ".assistants-view") },
  { name: "шаблоны", open: byCommand("library", ".library-view") },
  { name: "расшифровка", open: byCommand("transcribe", ".transcribe-view") },
  { name: "задача по фото", open: byCommand("solve", ".solve-view") },
  { name: "документы", open: byCommand("docs", ".docs-view") },
  { name: "арена", open: byCommand("arena", ".arena-view") },
  { name: "слайды", open: byCommand("slides", ".slides-view") },
  { name: "трек под ключ", open: byCommand("track", ".track-view") },
];

/** The serious and critical violations on the page, one line per rule with its elements. */
async function seriousViolations(page) {
  // Loading ends and transitions finish first, so that colours are read as they settle.
  await page
    .waitForFunction(
      () => !document.querySelector('[aria-busy="true"]'),
      null,
      {
        timeout: 5000,
      },
    )
    .catch(() => {});
  await page.waitForTimeout(400);
  const { violations } = await new AxeBuilder({ page })
    .withTags(TAGS)
    .analyze();
  return violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map(
      (v) =>
        `${v.id} (${v.impact}, ${v.nodes.length}): ` +
        v.nodes
          .slice(0, 6)
          .map((n) => n.target.join(" ") + " " + (n.any[0]?.message ?? ""))
          .join(" | "),
    );
}

for (const theme of ["light", "dark"]) {
  describe(`accessibility, ${theme} theme`, () => {
    for (const s of SCREENS) {
      test(s.name, async () => {
        const page = s.page ? await s.page(theme) : await screen(theme, s);
        await s.open?.(page);
        const found = await seriousViolations(page);
        await page.context().close();
        assert.deepEqual(found, [], found.join("\n"));
      });
    }
  });
}

/**
 * Walks the page with Tab and returns each control that took the focus without showing it: neither
 * it nor its box (the three elements around it) draws differently focused than blurred.
 */
async function focusWithoutRing(page, steps) {
  const bare = [];
  for (let i = 0; i < steps; i++) {
    await page.keyboard.press("Tab");
    const name = await page.evaluate(() => {
      const el = document.activeElement;
      if (!el || el === document.body) return null;
      const look = () => {
        const parts = [];
        for (let e = el, n = 0; e && n < 4; e = e.parentElement, n++) {
          const s = getComputedStyle(e);
          parts.push(
            [s.outlineStyle, s.outlineWidth, s.boxShadow, s.borderColor].join(),
          );
        }
        return parts.join("|");
      };
      const focused = look();
      el.blur();
      const blurred = look();
      el.focus();
      if (focused !== blurred) return null;
      return (
        el.getAttribute("aria-label") ||
        el.getAttribute("title") ||
        el.textContent.trim().slice(0, 30) ||
        el.tagName
      );
    });
    if (name) bare.push(name);
  }
  return bare;
}

describe("focus", () => {
  test("every control reached by Tab shows a ring, the current rail button among them", async () => {
    for (const theme of ["light", "dark"]) {
      const page = await screen(theme, {
        chats: [{ kind: "chat", title: "Кофе", messages: CHAT }],
      });
      const current = page.locator('.rail-btn[aria-current="page"]');
      await current.focus();
      // Focus by script counts as keyboard focus once a key was pressed; the ring is an outline,
      // so the current button's own shadow does not hide it.
      await page.keyboard.press("Shift");
      await current.focus();
      assert.equal(
        await current.evaluate((el) => el.matches(":focus-visible")),
        true,
      );
      assert.notEqual(
        await current.evaluate((el) => getComputedStyle(el).outlineStyle),
        "none",
      );
      await page.locator("body").click({ position: { x: 600, y: 300 } });
      // Without transitions, a look is read as it ends.
      await page.addStyleTag({
        content: "*, *::before, *::after { transition: none !important; }",
      });
      assert.deepEqual(await focusWithoutRing(page, 40), [], theme);
      await page.context().close();
    }
  });
});
