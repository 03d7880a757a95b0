// The video hub's director in Chromium against the stand-in: an idea becomes a draft, the draft a
// running film and the film a finished one with lines to re-voice; reshooting all asks first.
// Requests are checked in the stand-in's log.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { control, launchBrowser, newPage, origin } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

// Screens are kept for a look when QELT_E2E_SHOTS names a folder.
const SHOTS = process.env.QELT_E2E_SHOTS;
const shot = async (page, name) =>
  SHOTS && page.screenshot({ path: `${SHOTS}/${name}.png` });

const seed = (body) => control.request("POST", "/__standin/seed", body);
const directorPosts = async () =>
  (await control.log()).filter(
    (r) => r.method === "POST" && r.path.startsWith("/api/tools/director/"),
  );

async function directorTab(viewport) {
  const user = await seed({ email: "anna@example.org", name: "Анна" });
  const page = await newPage(browser);
  await page.setViewportSize(viewport);
  await page
    .context()
    .addCookies([{ name: "qelt_s", value: user.cookie, url: origin }]);
  await page.goto(origin + "/");
  await page.getByRole("navigation", { name: "Разделы" }).waitFor();
  await page.evaluate(() =>
    window.dispatchEvent(
      new CustomEvent("qelt:cmd", { detail: { id: "video-director" } }),
    ),
  );
  await page.getByRole("heading", { name: "Режиссёр" }).waitFor();
  page.token = user.token;
  return page;
}

/** Moves the film on the stand-in to its end, as the page's polls would. */
const finish = (page, id) =>
  page.evaluate(
    async ([id, token]) => {
      for (let i = 0; i < 40; i++) {
        const r = await fetch("/api/tools/director/" + id, {
          headers: { Authorization: "Bearer " + token },
        });
        if ((await r.json()).job.status === "done") return;
      }
    },
    [id, page.token],
  );

/** The page's background is one opaque colour of the theme. */
const opaque = (page) =>
  page.evaluate(() => {
    const bg = getComputedStyle(
      document.querySelector(".vh-hub"),
    ).backgroundColor;
    return !/rgba\(.*, 0\)|transparent/.test(bg);
  });

describe("director", () => {
  for (const viewport of [
    { width: 921, height: 691 },
    { width: 1920, height: 1080 },
  ]) {
    test(`idea, draft, running and finished film at ${viewport.width}x${viewport.height}`, async () => {
      await control.script({
        method: "POST",
        path: "/api/tools/director*",
        times: 0,
        film: { noVoice: [2, 4] },
      });
      const page = await directorTab(viewport);
      assert.ok(await opaque(page));
      const write = page.getByRole("button", { name: "Написать сценарий" });
      await page
        .getByRole("textbox", { name: "Идея ролика" })
        .fill("Утро в кофейне «Зерно»: бариста, первая чашка, уютный зал");
      await page.getByRole("slider", { name: "Длительность" }).fill("35");
      await write.click();
      await page.getByText("Сценарий и раскадровка").waitFor();
      await page.getByText(/^6 сцен · около /).waitFor();
      await shot(page, `director-draft-${viewport.width}`);

      await page.getByRole("button", { name: "Снять ролик" }).click();
      await page.getByRole("button", { name: "Остановить съёмку" }).waitFor();
      const [start] = (await directorPosts()).filter(
        (r) => r.json?.action === "start",
      );
      assert.equal(start.json.script.scenes.length, 6);
      // The first poll, about 3 s after the start, finds the first scene in work; the film's row
      // in the list below follows it.
      await page
        .getByText("Снимаю сцену 1 из 6", { exact: true })
        .waitFor({ timeout: 10000 });
      await shot(page, `director-running-${viewport.width}`);

      await finish(page, start.path.split("/").pop());
      const revoice = page.getByRole("button", {
        name: "Переозвучить сцены 2, 4",
      });
      await revoice.waitFor({ timeout: 10000 });
      await page.getByText("В сценах 2, 4 нет голоса").waitFor();
      await shot(page, `director-done-${viewport.width}`);
      if (SHOTS) {
        await page.evaluate(
          () => (document.documentElement.dataset.theme = "dark"),
        );
        await shot(page, `director-done-dark-${viewport.width}`);
      }

      page.once("dialog", (d) => {
        assert.match(d.message(), /^Переснять весь ролик заново\?/);
        void d.accept();
      });
      await page.getByRole("button", { name: "Переснять весь ролик" }).click();
      // The reshoot's first line: queued, or already its first stage where the screen's poll has
      // moved it on before the page is looked at (the stand-in steps the film on every poll).
      await page.getByText(/^Пересъёмка: /).waitFor();
      const last = (await directorPosts()).at(-1);
      assert.deepEqual(last.json, { action: "redoAll" });
      assert.deepEqual(page.errors, []);
      await page.context().close();
    });
  }
});
