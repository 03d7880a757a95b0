// The video hub's series tab in Chromium against the stand-in: a card's counts, the 8-second poll
// of a series being shot (stopped by a 404 with its text), and an episode shot in the director tab.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { control, launchBrowser, signedInPage, requests } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

const openTab = (page) =>
  page.evaluate(() =>
    window.dispatchEvent(
      new CustomEvent("qelt:cmd", { detail: { id: "video-series" } }),
    ),
  );

const episode = (n, over = {}) => ({
  n,
  title: "Серия про " + n,
  synopsis: "Сюжет " + n,
  cliff: "",
  status: null,
  progress: 0,
  job: null,
  video: null,
  poster: null,
  ...over,
});

const shooting = (progress) => ({
  id: "ser-poll",
  title: "Барсик",
  logline: "Кот-детектив",
  tone: "детектив",
  world: "",
  duration: 45,
  format: "9:16",
  style: "Кино",
  heroes: [],
  extras: [],
  episodes: [
    episode(1, {
      status: "done",
      job: "dj1",
      video: "/api/media/studio/clip5.webm",
      poster: "/api/media/studio/picture.png",
    }),
    episode(2, {
      status: "done",
      job: "dj2",
      video: "/api/media/studio/clip5.webm",
    }),
    episode(3, { status: "running", progress, job: "dj3" }),
    episode(4),
    episode(5),
  ],
});

describe("series", () => {
  test("a card counts the finished episodes; a running one is polled until a 404 stops it", async () => {
    const page = await signedInPage(browser);
    await control.script({
      method: "GET",
      path: "/api/tools/series",
      status: 200,
      body: { series: [shooting(40)] },
    });
    await openTab(page);
    const card = page.getByRole("button", { name: /Барсик/ });
    await card.getByText("5 серий · снято 2").waitFor();
    await card.click();
    await page.getByText("снимается 40%").waitFor();
    // The first episode not done carries the primary button: the one being shot.
    const primary = page.locator(".sr-episode button.primary");
    assert.equal(await primary.count(), 1);
    assert.equal(await primary.textContent(), "Открыть");
    await page
      .locator(".sr-episode", { hasText: "Серия 3." })
      .locator("button.primary")
      .waitFor();

    const path = "/api/tools/series/ser-poll";
    await control.script({
      method: "GET",
      path,
      status: 200,
      body: { series: shooting(70) },
    });
    await page.getByText("снимается 70%").waitFor({ timeout: 15000 });
    await control.script({
      method: "GET",
      path,
      status: 404,
      body: { error: "Сериал удалён" },
      times: 0,
    });
    await page.getByText("Сериал удалён").waitFor({ timeout: 15000 });
    const polls = (await requests("GET", path)).length;
    assert.equal(polls, 2);
    await new Promise((r) => setTimeout(r, 9000));
    assert.equal((await requests("GET", path)).length, polls);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("«Снять серию» asks for the episode and shows the director on the returned film", async () => {
    const page = await signedInPage(browser);
    const series = await page.evaluate(async (token) => {
      const reply = await fetch("/api/tools/series", {
        method: "POST",
        headers: {
          Authorization: "Bearer " + token,
          "Content-Type": "application/json",
        },
        body: JSON.stringify({ idea: "Два соседа по офису и их стартапы" }),
      });
      return (await reply.json()).series;
    }, page.token);
    await openTab(page);
    await page.getByRole("button", { name: new RegExp(series.title) }).click();
    await page.getByRole("button", { name: "Снять серию" }).first().click();
    await page.getByRole("tab", { name: "Режиссёр", selected: true }).waitFor();
    const [post] = (
      await requests("POST", "/api/tools/series/" + series.id)
    ).filter((r) => r.json?.action === "episode");
    assert.deepEqual(post.json, { action: "episode", n: 1 });
    const films = await page.evaluate(async (token) => {
      const reply = await fetch("/api/tools/director", {
        headers: { Authorization: "Bearer " + token },
      });
      return (await reply.json()).jobs;
    }, page.token);
    assert.equal(films.length, 1);
    assert.equal(films[0].status, "draft");
    // The director tab opens that film's draft, asking the service for it.
    await page
      .getByRole("region", { name: "Сценарий и раскадровка" })
      .waitFor();
    assert.equal(
      (await requests("GET", "/api/tools/director/" + films[0].id)).length,
      1,
    );

    await page.getByRole("tab", { name: "Сериалы" }).click();
    await page.getByRole("button", { name: new RegExp(series.title) }).click();
    await page.getByRole("button", { name: "Открыть сценарий" }).waitFor();
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});
