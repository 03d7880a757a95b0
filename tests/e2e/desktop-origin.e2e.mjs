// The media screens in the desktop-origin mode (clips, dubbing, the video library, a chat's
// players): the pages come from web/dist on a port of their own, as the desktop pages come from the
// page scheme, with the fake shell carrying the service requests outside the page, as the native
// host does. A service path left relative asks the pages' origin, which has no service, so it
// fails here as it fails in the desktop window.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import {
  control,
  hostFetch,
  launchBrowser,
  newPage,
  origin,
  pagesOrigin,
} from "./lib.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
  await control.reset();
});
after(async () => browser?.close());

/** A call of the service as the signed-in user, from Node. */
async function service(method, path, token, body) {
  const reply = await hostFetch({
    url: origin + path,
    method,
    headers: {
      Authorization: "Bearer " + token,
      "Content-Type": "application/json",
    },
    body: body ? Buffer.from(JSON.stringify(body)).toString("base64") : "",
  });
  assert.equal(reply.status, 200, `${method} ${path}`);
  return JSON.parse(Buffer.from(reply.body, "base64").toString("utf8"));
}

/** A job of a video tool run to its end, as another window would have run it. */
async function finishedJob(token, tool, name) {
  let { job } = await service(
    "POST",
    `/api/tools/video?tool=${tool}&name=${name}`,
    token,
    { video: 1 },
  );
  await service("POST", `/api/tools/video/${job.id}`, token, {
    action: "start",
  });
  for (let i = 0; i < 40 && job.status !== "done"; i++)
    ({ job } = await service("GET", `/api/tools/video/${job.id}`, token));
  assert.equal(job.status, "done");
  return job;
}

async function desktopPage(cmd) {
  const user = await control.request("POST", "/__standin/seed", {
    email: "anna@example.org",
    name: "Анна",
  });
  const page = await newPage(browser, { desktopOrigin: true });
  await page.context().addInitScript({
    content: `window.__fakeHost.handlers.token_get = () => ${JSON.stringify(user.token)};`,
  });
  await page.setViewportSize({ width: 1280, height: 900 });
  page.token = user.token;
  return {
    page,
    open: async () => {
      await page.goto(pagesOrigin + "/");
      await page.getByRole("navigation", { name: "Разделы" }).waitFor();
      await page.evaluate(
        (id) =>
          window.dispatchEvent(new CustomEvent("qelt:cmd", { detail: { id } })),
        cmd,
      );
    },
  };
}

/** The player's source and poster are the service's, it plays, and the poster loads. */
async function playsFromTheService(page, selector) {
  const figures = await page.evaluate(async (selector) => {
    const video = document.querySelector(selector);
    video.muted = true;
    await video.play().catch(() => {});
    const start = performance.now();
    while (
      video.readyState < 2 &&
      !video.error &&
      performance.now() - start < 15000
    )
      await new Promise((r) => setTimeout(r, 100));
    const poster = new Image();
    poster.src = video.poster;
    const posterLoaded = await poster.decode().then(
      () => poster.naturalWidth > 0,
      () => false,
    );
    return {
      ready: video.readyState,
      src: video.currentSrc,
      poster: video.poster,
      posterLoaded,
    };
  }, selector);
  assert.ok(figures.ready >= 2, JSON.stringify(figures));
  assert.ok(figures.src.startsWith(origin + "/api/media/"), figures.src);
  assert.ok(figures.poster.startsWith(origin + "/api/media/"), figures.poster);
  assert.ok(figures.posterLoaded, JSON.stringify(figures));
}

describe("media screens with the pages on their own origin", () => {
  test("the pages' origin has no service: a relative service path answers nothing there", async () => {
    const { page } = await desktopPage("video-my");
    await page.goto(pagesOrigin + "/");
    const status = await page.evaluate(
      async () => (await fetch("/api/media/studio/picture.png")).status,
    );
    assert.equal(status, 404);
    await page.context().close();
  });

  for (const [tool, name, player] of [
    ["clips", "talk-60s.mp4", ".vt-clip video"],
    ["dub", "lecture-90s.mp4", "video.vt-dubvideo"],
  ]) {
    test(`a finished ${tool} job plays from the service, its poster loaded`, async () => {
      const { page, open } = await desktopPage("video-" + tool);
      await finishedJob(page.token, tool, name);
      await open();
      await page.locator(".vt-history .vt-histpick", { hasText: name }).click();
      await page.locator(player).first().waitFor();
      await playsFromTheService(page, player);
      assert.deepEqual(page.errors, []);
      await page.context().close();
    });
  }

  test("a chat's video and picture answer come from the service", async () => {
    const seeded = await control.request("POST", "/__standin/seed", {
      email: "anna@example.org",
      chats: [
        {
          kind: "chat",
          title: "Клип",
          messages: [
            { role: "user", content: "Сними кота" },
            {
              role: "assistant",
              content: "",
              model_id: "veo-3.1-lite",
              media: [
                {
                  type: "video",
                  url: "/api/media/studio/clip5.webm",
                  title: "Кот",
                },
                {
                  type: "image",
                  url: "/api/media/studio/picture.png",
                  title: "Кадр",
                },
              ],
            },
          ],
        },
      ],
    });
    const { page } = await desktopPage(null);
    await page.goto(
      pagesOrigin + "/?chat=" + encodeURIComponent(seeded.chats[0].id),
    );
    await page.locator(".media-tile video").waitFor();
    const figures = await page.evaluate(async () => {
      const video = document.querySelector(".media-tile video");
      const img = document.querySelector(".media-tile img");
      video.muted = true;
      await video.play().catch(() => {});
      const start = performance.now();
      while (
        video.readyState < 2 &&
        !video.error &&
        performance.now() - start < 15000
      )
        await new Promise((r) => setTimeout(r, 100));
      await img.decode().catch(() => {});
      return {
        ready: video.readyState,
        src: video.currentSrc,
        img: img.currentSrc,
        width: img.naturalWidth,
      };
    });
    assert.ok(figures.ready >= 2, JSON.stringify(figures));
    assert.ok(figures.src.startsWith(origin + "/api/media/"), figures.src);
    assert.ok(
      figures.img.startsWith(origin + "/api/media/") && figures.width > 0,
      JSON.stringify(figures),
    );
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("the video library's posters load from the service", async () => {
    const { page, open } = await desktopPage("video-my");
    await finishedJob(page.token, "clips", "stream-60s.mp4");
    await open();
    const img = page.locator(".vl-item .vl-pic img").first();
    await img.waitFor();
    await page.waitForFunction(() => {
      const i = document.querySelector(".vl-item .vl-pic img");
      return i && i.complete && i.naturalWidth > 0;
    });
    assert.ok(
      (await img.getAttribute("src")).startsWith(origin + "/api/media/"),
    );
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});
