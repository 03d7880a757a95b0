// Solving from a photo in Chromium against the stand-in: photos shrunk onto white as JPEG, the
// limit of three, an unreadable photo, the button's rule, the bodies sent (read from the stand-in's
// request log), copying and which links open.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { control, launchBrowser, newPage, origin } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

/** The solver in the browser build, signed in; window.open and the clipboard write are recorded. */
async function openSolve() {
  const user = await control.request("POST", "/__standin/seed", {
    email: "solve@example.org",
    name: "Анна",
  });
  const page = await newPage(browser);
  await page.setViewportSize({ width: 1280, height: 900 });
  await page
    .context()
    .addCookies([{ name: "qelt_s", value: user.cookie, url: origin }]);
  await page.addInitScript(() => {
    window.__opened = [];
    window.__copied = [];
    window.open = (url) => void window.__opened.push(String(url));
    Object.defineProperty(navigator, "clipboard", {
      value: { writeText: async (t) => void window.__copied.push(t) },
    });
  });
  await page.goto(origin + "/");
  await page
    .getByRole("navigation", { name: "Разделы" })
    .getByRole("button", { name: "Ещё" })
    .click();
  await page.getByRole("tab", { name: "Задача по фото" }).click();
  await page.locator(".solve-view").waitFor();
  return page;
}

/** A PNG made in the page: transparent, with a red square in the middle. */
const makePng = (page, width, height) =>
  page.evaluate(
    async ([w, h]) => {
      const c = new OffscreenCanvas(w, h);
      const g = c.getContext("2d");
      g.fillStyle = "#ff0000";
      g.fillRect(w / 4, h / 4, w / 2, h / 2);
      const blob = await c.convertToBlob({ type: "image/png" });
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let s = "";
      for (let i = 0; i < bytes.length; i += 0x8000)
        s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(s);
    },
    [width, height],
  );

async function choose(page, files) {
  const chooser = page.waitForEvent("filechooser");
  await page.locator(".sv-pick").click();
  await (await chooser).setFiles(files);
}

const posts = async () =>
  (await control.log())
    .filter((r) => r.method === "POST" && r.path === "/api/tools/solve")
    .map((r) => r.json);

const toast = (page, text) =>
  page.locator(".toast", { hasText: text }).waitFor();

test("a 4000×3000 PNG goes as a 1600×1200 JPEG with its transparent pixels white", async () => {
  const page = await openSolve();
  const png = Buffer.from(await makePng(page, 4000, 3000), "base64");
  await choose(page, [{ name: "big.png", mimeType: "image/png", buffer: png }]);
  await page.getByRole("img", { name: "Фото 1" }).waitFor();
  await page.getByRole("button", { name: "Решить", exact: true }).click();
  await page.getByRole("heading", { name: "Математика - решение" }).waitFor();
  const [body] = await posts();
  assert.equal(body.action, "solve");
  assert.equal(body.images.length, 1);
  assert.match(body.images[0], /^data:image\/jpeg;base64,/);
  const seen = await page.evaluate(async (url) => {
    const img = await createImageBitmap(await (await fetch(url)).blob());
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const corner = [...g.getImageData(0, 0, 1, 1).data];
    const middle = [...g.getImageData(800, 600, 1, 1).data];
    return { width: img.width, height: img.height, corner, middle };
  }, body.images[0]);
  assert.equal(seen.width, 1600);
  assert.equal(seen.height, 1200);
  for (const v of seen.corner.slice(0, 3))
    assert.ok(v > 245, `corner ${seen.corner} is white`);
  assert.ok(
    seen.middle[0] > 200 && seen.middle[1] < 60,
    `middle ${seen.middle} is red`,
  );
  // A successful solve forgets the photos.
  assert.equal(await page.getByRole("img", { name: /^Фото \d$/ }).count(), 0);
});

test("four images give three thumbnails, one more says the limit; a broken one adds none", async () => {
  const page = await openSolve();
  const png = Buffer.from(await makePng(page, 40, 30), "base64");
  const img = (n) => ({
    name: `p${n}.png`,
    mimeType: "image/png",
    buffer: png,
  });
  await choose(page, [
    {
      name: "broken.png",
      mimeType: "image/png",
      buffer: Buffer.from("not a picture"),
    },
    img(0),
  ]);
  await toast(page, "Не удалось прочитать фото - попробуйте JPG или PNG");
  assert.equal(await page.getByRole("img", { name: /^Фото \d$/ }).count(), 0);
  await choose(page, [img(1), img(2), img(3), img(4)]);
  await page.getByRole("img", { name: "Фото 3" }).waitFor();
  assert.equal(await page.getByRole("img", { name: /^Фото \d$/ }).count(), 3);
  // With three there is no pick button; a pasted image is taken over and refused.
  assert.equal(await page.locator(".sv-pick").count(), 0);
  await page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
    const data = new DataTransfer();
    data.items.add(new File([bytes], "", { type: "image/png" }));
    const field = document.querySelector(".solve-view textarea");
    field.focus();
    field.dispatchEvent(
      new ClipboardEvent("paste", {
        clipboardData: data,
        bubbles: true,
        cancelable: true,
      }),
    );
  }, png.toString("base64"));
  await toast(page, "Не больше трёх фото");
  await page.getByRole("button", { name: "Убрать фото" }).first().click();
  assert.equal(await page.getByRole("img", { name: /^Фото \d$/ }).count(), 2);
});

test("the text rule, the solve and check bodies, copying, and links by their scheme", async () => {
  const page = await openSolve();
  const field = page.getByRole("textbox", { name: /Условие текстом/ });
  const solve = page.getByRole("button", { name: "Решить", exact: true });
  await field.fill("2+2=");
  assert.equal(await solve.isDisabled(), true);
  const problem =
    "Реши x^2 - 5x + 6 = 0, [заметки](ftp://example.org/notes.txt)";
  await field.fill(problem);
  assert.equal(await solve.isDisabled(), false);
  await solve.click();
  await page.getByRole("heading", { name: "Математика - решение" }).waitFor();
  assert.deepEqual((await posts())[0], {
    action: "solve",
    images: [],
    text: problem,
    force: "auto",
  });

  // A link of another scheme opens nothing; a web link opens in the browser.
  assert.equal(
    await page.locator('.sv-result a[data-ext][href^="ftp:"]').count(),
    1,
  );
  await page.locator(".sv-result a", { hasText: "заметки" }).click();
  await page.locator(".sv-result a", { hasText: "справочнике" }).click();
  assert.deepEqual(await page.evaluate(() => window.__opened), [
    "https://example.org/formulas",
  ]);
  assert.equal(new URL(page.url()).origin, origin);

  await page.getByRole("button", { name: "Объясни проще" }).click();
  await page.getByText("Проще", { exact: true }).waitFor();
  const explained = (await posts())[1];
  assert.deepEqual(Object.keys(explained).sort(), ["action", "runId"]);
  assert.equal(explained.action, "simple");
  await page.getByRole("button", { name: "Копировать" }).click();
  await toast(page, "Решение скопировано");
  const [copied] = await page.evaluate(() => window.__copied);
  assert.match(
    copied,
    /^1\. Дискриминант[\s\S]*справочнике[^\n]*\n\nОтвет: \$x_1 = 2\$, \$x_2 = 3\$$/,
  );

  await page
    .getByRole("button", { name: "Проверить моё решение" })
    .last()
    .click();
  await page.getByText("Проверяем решение задачи:").waitFor();
  const check = page.getByRole("button", { name: "Проверить", exact: true });
  assert.equal(await check.isDisabled(), true);
  const png = Buffer.from(await makePng(page, 40, 30), "base64");
  await choose(page, [
    { name: "mine.png", mimeType: "image/png", buffer: png },
  ]);
  await page.getByRole("img", { name: "Фото 1" }).waitFor();
  await check.click();
  await page.getByRole("heading", { name: "Проверка решения" }).waitFor();
  const [first, simple, second] = await posts();
  assert.equal(second.action, "check");
  assert.equal(second.images.length, 1);
  const runs = await page.evaluate(async () => {
    const { token } = await (await fetch("/api/auth/token")).json();
    return (
      await fetch("/api/tools/solve", {
        headers: { Authorization: "Bearer " + token },
      })
    ).json();
  });
  const solved = runs.runs.find((r) => r.mode === "solve");
  assert.equal(second.runId, solved.id);
  assert.equal(simple.runId, solved.id);
  assert.equal(first.runId, undefined);
  await page.getByRole("heading", { name: "Недавние" }).waitFor();
});

test("a failed solve keeps the photos and shows the service's message", async () => {
  const page = await openSolve();
  await control.script({
    method: "POST",
    path: "/api/tools/solve",
    status: 503,
    body: { error: "Сервис перегружен" },
    times: 1,
  });
  const png = Buffer.from(await makePng(page, 40, 30), "base64");
  await choose(page, [{ name: "p.png", mimeType: "image/png", buffer: png }]);
  await page.getByRole("img", { name: "Фото 1" }).waitFor();
  await page.getByRole("button", { name: "Решить", exact: true }).click();
  await page
    .getByRole("alert")
    .filter({ hasText: "Сервис перегружен" })
    .waitFor();
  assert.equal(await page.getByRole("img", { name: "Фото 1" }).count(), 1);
});
