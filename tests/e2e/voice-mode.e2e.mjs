// Voice mode in a real Chromium whose fake microphone plays a recording of "speech" (a voiced,
// syllable-shaped tone) then silence, over and over: each phrase goes to /api/voice/turn as a
// 16 kHz mono WAV under one session, and speech while the reply plays stops the reply.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { control, launchBrowser, origin } from "./lib.mjs";
import { pcmWav } from "../../tools/standin/lib/model.mjs";

/** A 48 kHz mono WAV: `speechMs` of a voiced tone in syllables of 250 ms, then silence. */
function speechThenSilence(speechMs, silenceMs) {
  const rate = 48000;
  const voiced = Math.round((speechMs / 1000) * rate);
  return pcmWav(
    rate,
    Math.round(((speechMs + silenceMs) / 1000) * rate),
    (i) => {
      if (i >= voiced) return 0;
      const t = i / rate;
      const syllable = 0.6 + 0.4 * Math.abs(Math.sin(Math.PI * 4 * t));
      const pitch = 140 + 30 * Math.sin(2 * Math.PI * 1.3 * t);
      let v = 0;
      for (let h = 1; h <= 6; h++)
        v += Math.sin(2 * Math.PI * pitch * h * t) / h;
      return 0.55 * syllable * v;
    },
  );
}

let browser;
let dir;
before(async () => {
  dir = mkdtempSync(join(tmpdir(), "qelt-voice-"));
  const wav = join(dir, "speech.wav");
  writeFileSync(wav, speechThenSilence(1500, 2500));
  browser = await launchBrowser([
    "--autoplay-policy=no-user-gesture-required",
    "--use-fake-device-for-media-stream",
    "--use-fake-ui-for-media-stream",
    `--use-file-for-fake-audio-capture=${wav}`,
  ]);
});
after(async () => {
  await browser?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const turns = async () =>
  (await control.log()).filter((r) => r.path === "/api/voice/turn");

async function waitFor(check, what, ms = 30_000) {
  const until = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

test("phrases go as 16 kHz WAV under one session; speech during the reply stops it", async () => {
  await control.reset();
  const user = await control.request("POST", "/__standin/seed", {
    email: "voice@example.org",
    name: "Анна",
  });
  // The first reply is long, so that the next phrase comes while it still plays.
  await control.script({
    method: "POST",
    path: "/api/voice/turn",
    audioMs: 6000,
    pieceDelayMs: 100,
  });
  const context = await browser.newContext({ locale: "ru-RU" });
  await context.grantPermissions(["microphone"], { origin });
  await context.addCookies([
    { name: "qelt_s", value: user.cookie, url: origin },
  ]);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e));
  try {
    await page.goto(origin + "/");
    await page
      .getByRole("navigation", { name: "Разделы" })
      .getByRole("button", { name: "Голос" })
      .click();
    const mode = page.getByRole("dialog", { name: "Голосовой режим" });
    await mode.waitFor();
    // Every phase the screen shows, with the time it began.
    await page.evaluate(() => {
      const root = document.querySelector(".voice-mode");
      window.__phases = [{ phase: root.dataset.phase, at: performance.now() }];
      new MutationObserver(() =>
        window.__phases.push({
          phase: root.dataset.phase,
          at: performance.now(),
        }),
      ).observe(root, { attributes: true, attributeFilter: ["data-phase"] });
    });

    const [first, second] = await waitFor(async () => {
      const sent = await turns();
      return sent.length >= 2 && sent;
    }, "two turns");
    for (const turn of [first, second]) {
      const wav = Buffer.from(turn.json.audio, "base64");
      assert.equal(
        wav.toString("latin1", 0, 4) + wav.toString("latin1", 8, 12),
        "RIFFWAVE",
      );
      assert.deepEqual(
        [wav.readUInt16LE(22), wav.readUInt32LE(24), wav.readUInt16LE(34)],
        [1, 16000, 16],
      );
      assert.ok(
        wav.readUInt32LE(40) > 32000,
        `a phrase of ${wav.readUInt32LE(40)} bytes`,
      );
      assert.equal(turn.json.voice, "coral");
    }
    assert.match(first.json.session, /^[0-9a-z]{1,12}$/);
    assert.equal(second.json.session, first.json.session);

    // The six-second reply began to play and was cut short by the next phrase.
    const phases = await page.evaluate(() => window.__phases);
    const speaking = phases.findIndex((p) => p.phase === "speaking");
    assert.ok(speaking > 0, JSON.stringify(phases));
    const next = phases[speaking + 1];
    assert.equal(next?.phase, "listening", JSON.stringify(phases));
    assert.ok(
      next.at - phases[speaking].at < 5000,
      `the reply stopped after ${next.at - phases[speaking].at} ms`,
    );

    await page.keyboard.press("Escape");
    await mode.waitFor({ state: "detached" });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
