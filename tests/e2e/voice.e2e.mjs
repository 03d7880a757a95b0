// Dictation in a real Chromium with its fake microphone (a steady tone): a slip of the finger sends
// nothing, a real recording goes to /api/transcribe as multipart with the dictation mark.
// The recorder runs on a page of the stand-in's origin that this test serves itself (the bundle of
// voice-page.ts), so requests go to the stand-in as the pages' own requests do.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { bundleScript } from "./bundle.mjs";
import { findChromium, origin } from "./lib.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const webRequire = createRequire(resolve(here, "../../web/package.json"));
const { chromium } = webRequire("playwright-core");


let browser;
let script;
before(async () => {
  script = await bundleScript(resolve(here, "voice-page.ts"));
  browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: [
      "--disable-gpu",
      "--no-first-run",
      "--use-fake-device-for-media-stream",
      "--use-fake-ui-for-media-stream",
      `--ignore-certificate-errors-spki-list=${process.env.QELT_E2E_SPKI}`,
    ],
  });
});
after(() => browser?.close());

/** A signed-in guest page with the recorder on `window.voice`, and the transcription requests it sends. */
async function voicePage() {
  const context = await browser.newContext({ locale: "ru-RU" });
  await context.grantPermissions(["microphone"], { origin });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e));
  const sent = [];
  page.on("request", (r) => {
    if (new URL(r.url()).pathname === "/api/transcribe") sent.push(r);
  });
  await page.route(origin + "/__voice.html", (route) =>
    route.fulfill({
      contentType: "text/html; charset=utf-8",
      body: `<!doctype html><html lang="ru"><head><meta charset="utf-8"><title>voice</title></head><body>
<script type="module">${script.replace(/<\/script/gi, "<\\/script")}</script></body></html>`,
    }),
  );
  await page.goto(origin + "/__voice.html");
  await page.waitForFunction(() => document.title === "voice ready");
  await page.evaluate(async () => {
    const { api } = window.voice;
    await api.api("/api/billing/checkout", { method: "POST" });
    const { token } = await api.api("/api/auth/token");
    await api.setToken(token);
  });
  return { page, sent, errors, close: () => context.close() };
}

/** Records for `ms` milliseconds and returns the recorder's text. */
function dictate(page, ms) {
  return page.evaluate(async (ms) => {
    const recorder = new window.voice.VoiceRecorder();
    await recorder.start();
    if (!recorder.recording) throw new Error("the recorder did not start");
    await new Promise((r) => setTimeout(r, ms));
    return recorder.stop();
  }, ms);
}

test("a 300 ms press sends nothing and gives an empty text", async () => {
  const { page, sent, errors, close } = await voicePage();
  try {
    assert.equal(await dictate(page, 300), "");
    await page.waitForTimeout(200);
    assert.equal(sent.length, 0);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test("a 2 s recording goes to /api/transcribe as multipart voice.webm with dictation=1", async () => {
  const { page, sent, errors, close } = await voicePage();
  try {
    const text = await dictate(page, 2000);
    assert.equal(sent.length, 1);
    const request = sent[0];
    assert.equal(request.method(), "POST");
    const type = request.headers()["content-type"];
    assert.match(type, /^multipart\/form-data; boundary=/);
    const body = request.postDataBuffer().toString("latin1");
    const field = (name) =>
      new RegExp(
        `Content-Disposition: form-data; name="${name}"\\r\\n\\r\\n([^\\r]*)\\r\\n`,
      ).exec(body)?.[1];
    assert.equal(field("dictation"), "1");
    assert.equal(field("speakers"), "0");
    assert.equal(field("summary"), "0");
    assert.match(
      body,
      /Content-Disposition: form-data; name="file"; filename="voice\.webm"\r\nContent-Type: audio\/webm\r\n/,
    );
    const bytes = Number(/: (\d+) байт\.$/.exec(text)?.[1]);
    assert.ok(text.startsWith("Расшифровка «voice.webm»"), text);
    assert.ok(bytes >= 2000, `recorded ${bytes} bytes`);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
