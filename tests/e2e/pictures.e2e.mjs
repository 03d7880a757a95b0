// The picture studio, the characters screen and the media library in Chromium against the
// stand-in: the mask sent with a generation, dropped files, the remembered model, characters saved,
// picked and deleted, and the library's pages and tabs, checked in the stand-in's request log.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { control, launchBrowser, newPage, origin } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

const seed = (body) => control.request("POST", "/__standin/seed", body);
/** The logged requests to a path, with any query. */
const requests = async (method, path) =>
  (await control.log()).filter((r) => r.method === method && (r.path === path || r.path.startsWith(path + "?")));

async function until(check, what) {
  for (let i = 0; i < 150; i++) {
    const value = await check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("timed out waiting for " + what);
}

const SUNSET = {
  kind: "chat",
  title: "Закат",
  model_id: "nano-banana-2-lite",
  messages: [
    { role: "user", content: "Закат над морем", params: { aspect: "4:3", count: 1 } },
    {
      role: "assistant",
      content: "",
      model_id: "nano-banana-2-lite",
      media: [{ type: "image", url: "/api/media/studio/photo.png", title: "Закат" }],
    },
  ],
};

/** A signed-in page on a rail group, with the given chats seeded and page storage set. */
async function signedIn({ chats = [], storage = {}, viewport, guest = false, group = "Студия" } = {}) {
  const user = await seed({ email: "anna@example.org", name: "Анна", chats, guest });
  const page = await newPage(browser);
  if (viewport) await page.setViewportSize(viewport);
  await page.context().addCookies([{ name: "qelt_s", value: user.cookie, url: origin }]);
  await page.addInitScript({
    content: `if (!sessionStorage.getItem("seeded")) { sessionStorage.setItem("seeded", "1"); ${Object.entries(storage)
      .map(([k, v]) => `localStorage.setItem(${JSON.stringify(k)}, ${JSON.stringify(v)});`)
      .join("")} }`,
  });
  await page.goto(origin + "/");
  await page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: group, exact: true }).click();
  return { page, user };
}

async function pictureStudio(options) {
  const s = await signedIn(options);
  await s.page.getByRole("tab", { name: "Картинки" }).click();
  await s.page.locator(".st-imageform .st-compose").waitFor();
  return s;
}

const checked = (page, strip) =>
  page.getByRole("radiogroup", { name: strip }).locator('[aria-checked="true"]').textContent();

/** The pixels of a PNG data URL at the given points, decoded by the page: [width, height, reds…]. */
const maskPixels = (page, dataUrl, points) =>
  page.evaluate(
    async ([url, pts]) => {
      const img = new Image();
      img.src = url;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const ctx = c.getContext("2d");
      ctx.drawImage(img, 0, 0);
      return [img.naturalWidth, img.naturalHeight, ...pts.map(([x, y]) => ctx.getImageData(x, y, 1, 1).data[0])];
    },
    [dataUrl, points],
  );

/** Drops page files on an element the way a drag from the desktop does. */
const dropFiles = (page, selector, files) =>
  page.evaluate(
    ([sel, list]) => {
      const dt = new DataTransfer();
      for (const [name, type] of list) dt.items.add(new File([new Uint8Array([137, 80, 78, 71, 1, 2, 3])], name, { type }));
      const el = document.querySelector(sel);
      el.dispatchEvent(new DragEvent("dragover", { dataTransfer: dt, bubbles: true, cancelable: true }));
      el.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
    },
    [selector, files],
  );

describe("picture studio", () => {
  test("a painted area goes with the request as a full-size mask; the question keeps no mask", async () => {
    const { page, user } = await pictureStudio({ chats: [SUNSET] });
    await page.locator(".st-pic-tile").click();
    const viewer = page.getByRole("dialog", { name: "Просмотр" });
    await viewer.getByRole("button", { name: /Заменить фрагмент/ }).click();
    const editor = page.getByRole("dialog", { name: "Выделить область" });
    const canvas = editor.getByLabel("Фото для выделения");
    await canvas.waitFor({ timeout: 20_000 });
    assert.equal(await checked(page, "Фото"), "IEЗаменить фрагмент");
    await page.keyboard.press("Escape");
    await editor.waitFor({ state: "detached" });

    await page.getByRole("textbox", { name: "Промпт" }).fill("Лодка с парусом");
    await page.keyboard.press("Control+Enter");
    await page.getByText("Выделите область, которую нужно заменить").waitFor();

    await page.getByRole("button", { name: "Выделить область" }).click();
    await canvas.waitFor({ timeout: 20_000 });
    const done = editor.getByRole("button", { name: "Готово" });
    assert.equal(await done.isDisabled(), true);
    const box = await canvas.boundingBox();
    const drag = async (x0, x1, y) => {
      await page.mouse.move(box.x + box.width * x0, box.y + box.height * y);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width * x1, box.y + box.height * y, { steps: 8 });
      await page.mouse.up();
    };
    await drag(0.3, 0.75, 0.4);
    await drag(0.3, 0.6, 0.8);
    await editor.getByRole("button", { name: "Отменить" }).click();
    await editor.getByRole("radio", { name: "Ластик" }).click();
    await drag(0.65, 0.8, 0.4);
    await done.click();
    await page.getByText("область выделена").waitFor({ timeout: 20_000 });
    await page.getByRole("button", { name: "Изменить область" }).waitFor();

    await control.request("DELETE", "/__standin/log");
    await page.keyboard.press("Control+Enter");
    const post = await until(async () => (await requests("POST", "/api/chat"))[0], "the generation");
    assert.deepEqual(post.json.models, ["ideogram-edit"]);
    assert.equal(post.json.content, "Лодка с парусом");
    assert.equal(post.json.attachments[0].url, "/api/media/studio/photo.png");
    assert.match(post.json.media.mask, /^data:image\/png;base64,/);
    const [w, h, painted, middle, erased, undone, outside] = await maskPixels(page, post.json.media.mask, [
      [1200, 1200],
      [2000, 1200],
      [2900, 1200],
      [1800, 2400],
      [400, 2700],
    ]);
    assert.deepEqual([w, h], [4000, 3000]);
    assert.deepEqual([painted, middle, erased, undone, outside], [0, 0, 255, 255, 255]);

    await page.locator(".st-entry").nth(1).waitFor();
    const chatId = user.chats[0].id;
    const stored = await page.evaluate(
      async ([id, token]) => (await (await fetch("/api/chats/" + id, { headers: { Authorization: "Bearer " + token } })).json()).messages,
      [chatId, user.token],
    );
    const question = stored.find((m) => m.role === "user" && m.content === "Лодка с парусом");
    assert.ok(question && !("mask" in question.params), "the stored question keeps no mask");
    assert.equal(await page.evaluate(() => localStorage.getItem("st_model_image")), null);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("five pictures dropped give four references, a PDF none; a photo model keeps one; models are remembered", async () => {
    const { page } = await pictureStudio();
    assert.equal(await checked(page, "Модель"), "NLNano Banana 2 Lite");
    const png = (n) => [`кот-${n}.png`, "image/png"];
    await dropFiles(page, ".st-compose", [png(1), png(2), png(3), png(4), png(5)]);
    await page.getByRole("img", { name: "Референс 4" }).waitFor();
    await page.getByText("Референсы: 4 из 4 - модель возьмёт из них лицо, предмет или стиль").waitFor();
    assert.equal((await requests("POST", "/api/upload")).length, 4);

    await dropFiles(page, ".st-compose", [["резюме.pdf", "application/pdf"]]);
    await page.getByText("Нужна картинка: JPG, PNG или WebP").waitFor();
    assert.equal((await requests("POST", "/api/upload")).length, 4);

    await page.getByRole("radio", { name: "FLUX.2", exact: true }).click();
    assert.equal(await page.evaluate(() => localStorage.getItem("st_model_image")), "flux-2");
    await page.getByRole("radio", { name: /Убрать фон/ }).click();
    await page.getByRole("img", { name: "Фото для обработки" }).waitFor();
    assert.equal(await page.locator(".st-pic-refs").count(), 0);
    assert.equal(await page.evaluate(() => localStorage.getItem("st_model_image")), "flux-2");
    await page.getByRole("radio", { name: /Grok Imagine Image 2/ }).click();
    assert.equal(await page.getByRole("img", { name: /Фото для обработки|Референс/ }).count(), 0);

    await page.reload();
    await page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Студия", exact: true }).click();
    await page.getByRole("tab", { name: "Картинки" }).click();
    await page.locator(".st-imageform .st-compose").waitFor();
    assert.equal(await checked(page, "Модель"), "XIGrok Imagine Image 2");
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("«Изменить» brings a question back, the helper improves it, «Ещё раз» sends it as it was", async () => {
    const { page, user } = await pictureStudio({ chats: [SUNSET] });
    const prompt = page.getByRole("textbox", { name: "Промпт" });
    await page.getByRole("button", { name: "Изменить" }).click();
    assert.equal(await prompt.inputValue(), "Закат над морем");
    assert.equal(await checked(page, "Формат"), "4:3");
    await page.getByRole("button", { name: "Улучшить промпт" }).click();
    await until(async () => (await prompt.inputValue()).includes("мягкий свет"), "the improved prompt");
    const [assist] = await requests("POST", "/api/assist");
    assert.deepEqual(assist.json, { task: "image", text: "Закат над морем" });

    await page.getByRole("radio", { name: "Gemini Pro Image", exact: true }).click();
    await page.getByRole("button", { name: "Ещё раз" }).click();
    const post = await until(async () => (await requests("POST", "/api/chat"))[0], "the repeat");
    assert.deepEqual(post.json.models, ["nano-banana-2-lite"]);
    assert.equal(post.json.content, "Закат над морем");
    assert.deepEqual(post.json.media, { aspect: "4:3", count: 1 });
    assert.equal(post.json.chatId, user.chats[0].id);
    assert.equal(await checked(page, "Модель"), "NLNano Banana 2 Lite");

    await page.getByRole("radio", { name: /Убрать фон/ }).click();
    await page.keyboard.press("Control+Enter");
    await page.locator(".toast", { hasText: "Загрузите фото" }).waitFor();
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("a mask that cannot be encoded keeps the editor open and says so", async () => {
    const { page } = await pictureStudio({ chats: [SUNSET] });
    await page.locator(".st-pic-tile").click();
    await page.getByRole("dialog", { name: "Просмотр" }).getByRole("button", { name: /Заменить фрагмент/ }).click();
    const editor = page.getByRole("dialog", { name: "Выделить область" });
    const canvas = editor.getByLabel("Фото для выделения");
    await canvas.waitFor({ timeout: 20_000 });
    // What a canvas tainted by a photo from another origin does when it is read.
    await page.evaluate(() => {
      HTMLCanvasElement.prototype.toBlob = () => {
        throw new DOMException("The canvas has been tainted by cross-origin data.", "SecurityError");
      };
    });
    const box = await canvas.boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await editor.getByRole("button", { name: "Готово" }).click();
    await page.getByText("Не удалось подготовить маску - загрузите фото ещё раз").waitFor();
    assert.equal(await editor.isVisible(), true);
    assert.equal(await page.getByText("область выделена").count(), 0);
    await page.context().close();
  });

  test("«Оживить в видео» opens the video form with the picture as its first frame", async () => {
    const { page } = await pictureStudio({ chats: [SUNSET] });
    await page.locator(".st-pic-tile").click();
    await page.getByRole("dialog", { name: "Просмотр" }).getByRole("button", { name: /Оживить в видео/ }).click();
    const frame = page.locator(".st-slots img").first();
    await frame.waitFor();
    assert.equal(new URL(await frame.getAttribute("src"), origin).pathname, "/api/media/studio/photo.png");
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  for (const viewport of [
    { width: 921, height: 691 },
    { width: 1920, height: 1080 },
  ]) {
    test(`the form and its viewer fit ${viewport.width}×${viewport.height} on the theme's background`, async () => {
      const { page } = await pictureStudio({ chats: [SUNSET], viewport });
      const tile = await page.locator(".st-pic-tile").boundingBox();
      assert.ok(Math.abs(tile.height - (tile.width * 3) / 4) < 2, `a 4:3 tile, not ${tile.width}×${tile.height}`);
      await page.locator(".st-pic-tile").click();
      await page.getByRole("dialog", { name: "Просмотр" }).waitFor();
      const fit = await page.evaluate(() => {
        const form = document.querySelector(".st-form");
        const dialog = document.querySelector(".st-viewer").getBoundingClientRect();
        return {
          scroll: form.scrollWidth - form.clientWidth,
          bg: getComputedStyle(form).backgroundColor,
          inside: dialog.right <= innerWidth && dialog.bottom <= innerHeight,
        };
      });
      assert.deepEqual(fit, { scroll: 0, bg: fit.bg, inside: true });
      assert.notEqual(fit.bg, "rgba(0, 0, 0, 0)");
      await page.context().close();
    });
  }
});

describe("characters", () => {
  test("a person saved from three photos and a sheet, picked in a fresh picture session, then deleted", async () => {
    const { page } = await signedIn({ group: "Герои", chats: [SUNSET] });
    await page.getByText("Пока ни одного героя").waitFor();
    await page.getByRole("button", { name: "Создать героя" }).click();
    const editor = page.getByRole("dialog", { name: "Новый герой" });
    await editor.getByRole("textbox", { name: /Имя/ }).fill("Аня");
    for (let n = 1; n <= 3; n++) {
      const chooser = page.waitForEvent("filechooser");
      await editor.getByRole("button", { name: "Добавить" }).click();
      await (await chooser).setFiles({ name: `аня-${n}.jpg`, mimeType: "image/jpeg", buffer: Buffer.from("jpeg " + n) });
      await editor.getByRole("img", { name: `Фото ${n}` }).waitFor();
    }
    assert.equal(await editor.getByRole("button", { name: "Добавить" }).count(), 0);
    const uploads = await requests("POST", "/api/heroes/upload");
    assert.deepEqual(
      uploads.map((r) => r.path),
      [1, 2, 3].map((n) => "/api/heroes/upload?name=" + encodeURIComponent(`аня-${n}.jpg`)),
    );
    await editor.getByRole("button", { name: "Нарисовать героя" }).click();
    await editor.getByRole("img", { name: "Лист ракурсов героя" }).waitFor();
    await editor.getByRole("button", { name: "Сохранить героя" }).click();
    await page.getByText("Герой «Аня» сохранён").waitFor();
    const [saved] = await requests("POST", "/api/heroes");
    const sheet = (await requests("POST", "/api/heroes/sheet"))[0];
    assert.equal(saved.json.refs.length, 3);
    assert.deepEqual(saved.json.refs.slice(1), sheet.json.refs.slice(0, 2));
    assert.equal(saved.json.refs[0], saved.json.sheet);
    assert.equal(saved.json.kind, "person");

    await page.getByRole("button", { name: "Картинка" }).click();
    await page.locator(".st-imageform .st-compose").waitFor();
    assert.equal(await checked(page, "Модель"), "NLNano Banana 2 Lite");
    assert.equal(await page.locator(".st-entry").count(), 0, "a fresh session even though one exists");
    const refs = await page.locator(".st-pic-refs img").evaluateAll((imgs) => imgs.map((i) => new URL(i.src).pathname));
    assert.deepEqual(refs, saved.json.refs);
    const prompt = await page.getByRole("textbox", { name: "Промпт" }).inputValue();
    assert.ok(prompt.startsWith("«Аня» - тот же герой, что на фото-референсах"), prompt);

    const before = (await requests("GET", "/api/heroes")).length;
    const chip = page.getByRole("button", { name: "Герой", exact: true });
    await chip.click();
    await page.getByRole("menu", { name: "Герои" }).getByText("Аня").waitFor();
    await chip.click();
    await chip.click();
    await page.getByRole("menu", { name: "Герои" }).getByText("Аня").waitFor();
    await until(async () => (await requests("GET", "/api/heroes")).length === before + 2, "two list loads");
    await page.keyboard.press("Escape");

    await page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Герои", exact: true }).click();
    await page.getByRole("button", { name: "Открыть героя Аня" }).click();
    page.once("dialog", (d) => d.accept());
    await page.getByRole("dialog", { name: "Герой Аня" }).getByRole("button", { name: "Удалить" }).click();
    await page.getByText("Герой удалён").waitFor();
    const [gone] = await requests("DELETE", "/api/heroes");
    assert.match(gone.path, /^\/api\/heroes\?id=hero\d+$/);
    await page.getByText("Пока ни одного героя").waitFor();
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("a seed from another screen starts an invented character with its name and description", async () => {
    const { page } = await signedIn({ group: "Медиатека" });
    await page.evaluate(() =>
      window.dispatchEvent(
        new CustomEvent("qelt:cmd", { detail: { id: "heroes", seed: { name: "Барсик", desc: "рыжий кот-детектив в плаще" } } }),
      ),
    );
    const editor = page.getByRole("dialog", { name: "Новый герой" });
    await editor.waitFor();
    assert.equal(await editor.getByRole("textbox", { name: /Имя/ }).inputValue(), "Барсик");
    assert.equal(await editor.getByRole("textbox", { name: "Каким он должен быть" }).inputValue(), "рыжий кот-детектив в плаще");
    assert.equal(await editor.getByRole("radio", { name: "Придумать" }).getAttribute("aria-checked"), "true");
    await editor.getByRole("button", { name: "Нарисовать героя" }).click();
    await editor.getByRole("img", { name: "Лист ракурсов героя" }).waitFor();
    const [sheet] = await requests("POST", "/api/heroes/sheet");
    assert.deepEqual(sheet.json, { desc: "рыжий кот-детектив в плаще", style: "3D-мультфильм", note: "" });
    assert.equal(await editor.getByRole("textbox", { name: /Как выглядит/ }).inputValue(), "рыжий кот-детектив в плаще; стиль: 3D-мультфильм");
    await page.context().close();
  });

  test("a guest sees only the sign-in note", async () => {
    const { page } = await signedIn({ group: "Герои", guest: true });
    await page.getByText("Герои - после входа по почте").waitFor();
    assert.equal(await page.getByRole("button", { name: /Новый герой|Создать героя/ }).count(), 0);
    await page.context().close();
  });
});

describe("media library", () => {
  const pictures = (n) => ({
    kind: "chat",
    title: "Коты",
    model_id: "nano-banana-2-lite",
    messages: Array.from({ length: n }, (_, i) => [
      { role: "user", content: "кот " + i, created_at: 1_700_000_000_000 + i * 1000 },
      {
        role: "assistant",
        content: "",
        model_id: "nano-banana-2-lite",
        media: [{ type: "image", url: "/api/media/studio/picture.png", title: "Кот " + i }],
        created_at: 1_700_000_000_500 + i * 1000,
      },
    ]).flat(),
  });
  const clip = {
    kind: "chat",
    title: "Ролики",
    model_id: "veo-3.1-lite",
    messages: [
      { role: "user", content: "волны" },
      { role: "assistant", content: "", model_id: "veo-3.1-lite", media: [{ type: "video", url: "/api/media/studio/clip.webm", title: "Волны" }] },
    ],
  };

  test("a stored tab that is none loads everything; tabs filter; more pages append", async () => {
    const { page } = await signedIn({ group: "Медиатека", chats: [pictures(15), clip], storage: { media_tab: "music" } });
    await page.locator(".library-grid .library-card:not(.placeholder)").first().waitFor();
    const [first] = await requests("GET", "/api/library");
    assert.equal(first.path, "/api/library");
    assert.equal(await page.getByRole("tab", { name: "Все" }).getAttribute("aria-selected"), "true");
    assert.equal(await page.locator(".library-card").count(), 12);

    await page.getByRole("button", { name: "Показать ещё" }).click();
    await until(async () => (await page.locator(".library-card").count()) === 16, "the second page");
    const more = (await requests("GET", "/api/library")).at(-1);
    assert.match(more.path, /^\/api\/library\?before=m\d+-0$/);
    assert.equal(await page.getByRole("button", { name: "Показать ещё" }).count(), 0);

    await page.getByRole("tab", { name: "Видео" }).click();
    await page.locator("video.library-pic").waitFor();
    assert.equal((await requests("GET", "/api/library")).at(-1).path, "/api/library?type=video");
    assert.equal(await page.evaluate(() => localStorage.getItem("media_tab")), "video");

    await control.script({ path: "/api/library", delayMs: 1500 });
    await page.getByRole("tab", { name: "Картинки" }).click();
    await page.getByRole("tab", { name: "Файлы" }).click();
    await page.getByText("Пока пусто").waitFor();
    await until(
      async () => (await requests("GET", "/api/library")).filter((r) => r.path === "/api/library?type=image").some((r) => r.status === 200),
      "the slow picture page",
    );
    await page.getByText("Файлов пока нет.", { exact: false }).waitFor();
    assert.equal(await page.locator(".library-card").count(), 0);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("a picture goes to a new request and opens its chat from the viewer", async () => {
    const { page, user } = await signedIn({ group: "Медиатека", chats: [pictures(1)] });
    await page.getByRole("button", { name: "Открыть картинку: Кот 0" }).click();
    const viewer = page.getByRole("dialog", { name: "Кот 0" });
    await viewer.getByRole("button", { name: "В новый запрос" }).click();
    await page.locator(".composer, [class*='composer']").first().waitFor();
    await page.getByText("Кот 0").first().waitFor();
    await page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Медиатека", exact: true }).click();
    await page.locator(".library-card").getByRole("button", { name: "Чат", exact: true }).click();
    await until(async () => (await requests("GET", "/api/chats/" + user.chats[0].id)).length > 0, "the chat opened");
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("a video tool's result opens its tool on the job; a link with an unsafe job does not", async () => {
    const tool = (title, href) => ({ type: "video", url: "/api/media/studio/clip.webm", title, source: "dub", href });
    const { page } = await signedIn({
      group: "Медиатека",
      chats: [
        {
          kind: "chat",
          title: "Дубляж",
          model_id: "veo-3.1-lite",
          messages: [
            { role: "user", content: "дубляж" },
            {
              role: "assistant",
              content: "",
              model_id: "veo-3.1-lite",
              media: [tool("Плохая ссылка", "/?tab=dub&job=..%2Fadmin"), tool("Дубляж ролика", "/?tab=dub&job=j-7")],
            },
          ],
        },
      ],
    });
    const card = (title) => page.locator(".library-card", { hasText: title });
    await card("Плохая ссылка").getByRole("button", { name: "Открыть", exact: true }).click();
    await page.getByText("Не получилось открыть").waitFor();
    await card("Дубляж ролика").getByRole("button", { name: "Открыть", exact: true }).click();
    await page.getByRole("tab", { name: "Дубляж", selected: true }).waitFor();
    await until(async () => (await requests("GET", "/api/tools/video/j-7")).length === 1, "the job opened");
    assert.equal((await requests("GET", "/api/tools/video/..%2Fadmin")).length, 0);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  for (const viewport of [
    { width: 921, height: 691 },
    { width: 1920, height: 1080 },
  ]) {
    test(`the library and the characters fit ${viewport.width}×${viewport.height}`, async () => {
      const { page } = await signedIn({ group: "Медиатека", chats: [pictures(3), clip], viewport });
      await page.locator(".library-card:not(.placeholder)").first().waitFor();
      const fits = (sel) =>
        page.evaluate((s) => {
          const el = document.querySelector(s);
          return [el.scrollWidth - el.clientWidth, getComputedStyle(el).backgroundColor];
        }, sel);
      const [scroll, bg] = await fits(".library-view");
      assert.equal(scroll, 0);
      assert.notEqual(bg, "rgba(0, 0, 0, 0)");
      await page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Герои", exact: true }).click();
      await page.getByText("Пока ни одного героя").waitFor();
      const [heroScroll, heroBg] = await fits(".heroes-view");
      assert.equal(heroScroll, 0);
      assert.notEqual(heroBg, "rgba(0, 0, 0, 0)");
      await page.context().close();
    });
  }
});
