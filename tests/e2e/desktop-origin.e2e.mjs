// The media screens in the desktop-origin mode (clips, dubbing, the video library, a chat's
// players, the studio's results, the director's cast, a site's preview, the code runners): the
// pages come from web/dist on a port of their own, as the desktop pages come from the page scheme,
// with the fake shell carrying the service requests outside the page, as the native host does. A
// service path left relative asks the pages' origin, which has no service, so it fails here as it
// fails in the desktop window.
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
import { openCodeProject, runFile } from "./code-lib.mjs";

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
      if (!cmd) return;
      await page.evaluate(
        (id) =>
          window.dispatchEvent(new CustomEvent("qelt:cmd", { detail: { id } })),
        cmd,
      );
    },
  };
}

/**
 * The first `selector` media element played muted until it has data to play (readyState 2) or
 * 15 s pass: its readyState, source and poster, and whether the poster loads.
 */
const played = (page, selector) =>
  page.evaluate(async (selector) => {
    const media = document.querySelector(selector);
    media.muted = true;
    await media.play().catch(() => {});
    const start = performance.now();
    while (
      media.readyState < 2 &&
      !media.error &&
      performance.now() - start < 15000
    )
      await new Promise((r) => setTimeout(r, 100));
    let posterLoaded = false;
    if (media.poster) {
      const poster = new Image();
      poster.src = media.poster;
      posterLoaded = await poster.decode().then(
        () => poster.naturalWidth > 0,
        () => false,
      );
    }
    return {
      ready: media.readyState,
      error: media.error?.code ?? null,
      src: media.currentSrc,
      poster: media.poster ?? "",
      posterLoaded,
    };
  }, selector);

/** The media element plays from the service. */
async function playsMedia(page, selector) {
  const figures = await played(page, selector);
  assert.ok(figures.ready >= 2, `${selector}: ${JSON.stringify(figures)}`);
  assert.ok(figures.src.startsWith(origin + "/api/media/"), figures.src);
  return figures;
}

/** The player's source and poster are the service's, it plays, and the poster loads. */
async function playsFromTheService(page, selector) {
  const figures = await playsMedia(page, selector);
  assert.ok(figures.poster.startsWith(origin + "/api/media/"), figures.poster);
  assert.ok(figures.posterLoaded, JSON.stringify(figures));
}

/** The first `selector` picture comes from the service and has loaded. */
async function showsPicture(page, selector) {
  await page.locator(selector).first().waitFor();
  await page.waitForFunction((selector) => {
    const img = document.querySelector(selector);
    return img && img.complete && img.naturalWidth > 0;
  }, selector);
  const src = await page.locator(selector).first().getAttribute("src");
  assert.ok(src.startsWith(origin + "/api/media/"), `${selector}: ${src}`);
}

/** A finished generation of `model` in a studio session: a question and its media. */
const generation = (model, media, params = {}) => ({
  kind: "chat",
  title: "Генерация",
  model_id: model,
  messages: [
    { role: "user", content: "Кот у моря", params },
    { role: "assistant", content: "", model_id: model, media: [media] },
  ],
});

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

  test("the studio's picture, clip and track results load and play from the service", async () => {
    await control.request("POST", "/__standin/seed", {
      email: "anna@example.org",
      chats: [
        generation(
          "nano-banana-2-lite",
          {
            type: "image",
            url: "/api/media/studio/picture.png",
            title: "Закат",
          },
          { aspect: "1:1" },
        ),
        generation(
          "veo-3.1-lite",
          {
            type: "video",
            url: "/api/media/studio/clip5.webm",
            title: "Кот",
            ref: { task: "t1", res: "1080p", sound: true },
          },
          { aspect: "16:9", duration: 8 },
        ),
        generation("suno", {
          type: "audio",
          url: "/api/media/studio/voice.mp3",
          title: "Песня о море",
          ref: { task: "t2", dur: 5 },
        }),
      ],
    });
    for (const [cmd, selector, check] of [
      ["studio-image", ".st-pic-tile img", showsPicture],
      ["video-create", ".st-card video", playsMedia],
      ["studio-music", ".st-track audio", playsMedia],
    ]) {
      const { page, open } = await desktopPage(cmd);
      await open();
      await page.locator(selector).first().waitFor({ state: "attached" });
      await check(page, selector);
      assert.deepEqual(page.errors, [], cmd);
      await page.context().close();
    }
  });

  test("the director's cast shows each character's picture from the service", async () => {
    const { page, open } = await desktopPage("video-director");
    await service("POST", "/api/tools/director/heroes", page.token, {
      name: "Аня",
      refs: ["/api/media/studio/picture.png"],
    });
    await open();
    await page
      .getByRole("list", { name: "Герои ролика" })
      .getByText("Аня")
      .waitFor();
    await showsPicture(page, ".dc-castitem img");
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("a site's preview shows the pictures uploaded for it from the service", async () => {
    await control.request("POST", "/__standin/seed", {
      email: "anna@example.org",
      chats: [
        {
          kind: "site",
          title: "Кофейня",
          messages: [
            {
              role: "user",
              content: "Сайт кофейни с этим фото",
              attachments: [
                {
                  name: "hero.png",
                  type: "image/png",
                  url: "/api/media/studio/picture.png",
                },
              ],
            },
            {
              role: "assistant",
              content:
                "Готово.\n\n```html index.html\n<!DOCTYPE html><html><body><h1>Зерно</h1>" +
                '<img src="hero.png" alt="Зал"></body></html>\n```',
            },
          ],
        },
      ],
    });
    const { page, open } = await desktopPage(null);
    await open();
    // A site opens from the chat history in its builder.
    await page
      .getByRole("complementary", { name: "История чатов" })
      .getByText("Кофейня")
      .click();
    const frame = page.frameLocator('iframe[title="Предпросмотр сайта"]');
    await frame.getByRole("heading", { name: "Зерно" }).waitFor();
    const img = frame.getByRole("img", { name: "Зал" });
    const picture = await img.evaluate(async (el) => {
      await el.decode().catch(() => {});
      return { src: el.currentSrc, width: el.naturalWidth };
    });
    assert.ok(
      picture.src.startsWith(origin + "/api/media/") && picture.width > 0,
      JSON.stringify(picture),
    );
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("the code runners run a script, a page and Python on the pages' own runtime", async () => {
    const page = await openCodeProject(
      browser,
      "Запуски",
      {
        "obj.js": "console.log({ a: 1 });",
        "index.html":
          "<!DOCTYPE html><html><body><h1>Страница</h1><script>console.log('page', 2);</script></body></html>",
        "calc/main.py":
          "import helper\nwith open('data.csv') as f:\n    print('сумма:', helper.total(int(x) for x in f.read().split()))",
        "calc/helper.py": "def total(xs):\n    return sum(xs)",
        "calc/data.csv": "1 2 39",
      },
      (page) => {
        page.runtime = [];
        page.on("request", (r) => {
          if (r.url().includes("/pyodide/")) page.runtime.push(r.url());
        });
      },
      { desktopOrigin: true },
    );
    await runFile(page, "obj.js", '{\n  "a": 1\n}');
    await runFile(page, "index.html", "page 2");
    await page
      .frameLocator('iframe[title="Просмотр"]')
      .getByRole("heading", { name: "Страница" })
      .waitFor();
    await page.getByRole("tab", { name: "Вывод" }).click();
    await runFile(page, "calc/main.py", "сумма: 42", 60_000);
    // The runtime comes with the pages, as it comes with the program, never from the service.
    assert.ok(page.runtime.length > 0);
    assert.deepEqual(
      page.runtime.filter((u) => !u.startsWith(pagesOrigin + "/pyodide/")),
      [],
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
