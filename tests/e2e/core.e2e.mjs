// web/core in a real page against the stand-in: streams, the session check, the connection state
// and uploads, in browser mode and in desktop mode (fake shell).
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { control, launchBrowser, newPage, openHarness } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

/** Signs in through the page (code, cookie, token) and puts the token into the client. */
async function signIn(page, email = "e2e@example.org") {
  await page.evaluate(async (email) => {
    const { api } = window.qelt;
    const { devCode } = await api.api("/api/auth/code", { body: { email } });
    const reply = await api.serviceFetch(api.apiOrigin + "/api/auth/verify", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email, code: devCode }),
    });
    const cookie = /qelt_s=([^;]+)/.exec(
      reply.headers.get("set-cookie") || "",
    )?.[1];
    const got = await api.api(
      "/api/auth/token",
      cookie ? { method: "GET" } : {},
    );
    void cookie;
    await api.setToken(got.token);
  }, email);
}

describe("browser mode", () => {
  test("a chat stream in 1-byte pieces or split inside a character builds the same message", async () => {
    const page = await newPage(browser);
    await openHarness(page);
    await signIn(page);
    const lines = [
      {
        e: "chat",
        chatId: "c1",
        questionId: "q1",
        isNew: true,
        attachments: [],
      },
      { e: "start", id: "a1", model: "echo" },
      { e: "text", id: "a1", t: "Съешь же ещё этих мягких " },
      "{broken\n",
      { e: "text", id: "a1", t: "французских булок ✓" },
      { e: "done", id: "a1" },
      '{"e":"text","id":"a1","t":" хвост"}',
    ];
    const build = () =>
      page.evaluate(async () => {
        const { stream, reducer } = window.qelt;
        let list = [];
        await stream.streamChat(
          { text: "x" },
          (ev) => (list = reducer.applyStreamEvent(list, ev, "q1")),
        );
        return list.map((m) => ({ ...m, created_at: 0 }));
      });
    await control.script({ path: "/api/chat", lines });
    const whole = await build();
    assert.equal(whole.length, 1);
    assert.equal(
      whole[0].content,
      "Съешь же ещё этих мягких французских булок ✓",
    );
    assert.equal(whole[0].status, "done");
    await control.script({
      path: "/api/chat",
      lines,
      chunkBytes: 1,
      chunkDelayMs: 0,
    });
    assert.deepEqual(await build(), whole);
    await control.script({ path: "/api/chat", lines, splitUtf8: true });
    assert.deepEqual(await build(), whole);
    // The same answer through the per-frame updates the screens use.
    await control.script({ path: "/api/chat", lines, chunkBytes: 1, chunkDelayMs: 0 });
    const framed = await page.evaluate(async () => {
      const { stream, reducer } = window.qelt;
      let shown = [];
      const messages = new reducer.StreamedMessages([], (list) => (shown = list), "q1");
      await stream.streamChat({ text: "x" }, (ev) => messages.push(ev));
      messages.flush();
      return shown.map((m) => ({ ...m, created_at: 0 }));
    });
    assert.deepEqual(framed, whole);
    assert.deepEqual(page.errors, []);
  });

  test("the echo model's streamed answer equals the stored message", async () => {
    const page = await newPage(browser);
    await openHarness(page);
    await signIn(page);
    const { built, stored } = await page.evaluate(async () => {
      const { api, stream, reducer } = window.qelt;
      let list = [];
      let chatId = "";
      await stream.streamChat(
        { text: "покажи код и формулу", model: "auto", rid: stream.newRid() },
        (ev) => {
          if (ev.e === "chat") chatId = ev.chatId;
          list = reducer.applyStreamEvent(list, ev, "q");
        },
      );
      const detail = await api.api("/api/chats/" + encodeURIComponent(chatId));
      return { built: list[0], stored: detail.messages[1] };
    });
    assert.equal(built.content, stored.content);
    assert.match(built.content, /```js/);
    assert.match(built.content, /\$\$E = mc\^2\$\$/);
    assert.equal(built.params.auto, "echo-fast");
  });

  test("three 401s within a second make one GET /api/me; a null user then ends the session", async () => {
    const page = await newPage(browser);
    await openHarness(page);
    await signIn(page);
    await control.script({
      path: "/api/chats",
      status: 401,
      body: { error: "Нет доступа" },
      times: 3,
    });
    await control.script({
      path: "/api/me",
      status: 200,
      body: { user: null },
    });
    const result = await page.evaluate(async () => {
      const { api } = window.qelt;
      const ended = [];
      window.addEventListener("session-ended", (e) => ended.push(e.detail));
      const errors = [];
      for (let i = 0; i < 3; i++)
        errors.push(
          await api.api("/api/chats").catch((e) => [e.status, e.message]),
        );
      for (let i = 0; i < 50 && ended.length === 0; i++)
        await new Promise((r) => setTimeout(r, 20));
      return { errors, ended, hasToken: api.hasToken() };
    });
    assert.deepEqual(result.errors, [
      [401, "Нет доступа"],
      [401, "Нет доступа"],
      [401, "Нет доступа"],
    ]);
    assert.deepEqual(result.ended, [{ expired: true }]);
    assert.equal(result.hasToken, false);
    const meCalls = (await control.log()).filter((r) => r.path === "/api/me");
    assert.equal(meCalls.length, 1);
  });

  test("no connection: NoConnectionError and net-state false once; the first success fires true once; 504 is not offline", async () => {
    const page = await newPage(browser);
    await openHarness(page);
    const step = (fn) => page.evaluate(fn);
    await step(() => {
      window.netStates = [];
      window.addEventListener("net-state", (e) =>
        window.netStates.push(e.detail),
      );
    });
    await control.script({ path: "/api/*", drop: true, times: 0 });
    const offline = await step(async () => {
      const { api } = window.qelt;
      const a = await api.api("/api/health").catch((e) => [e.name, e.message]);
      const b = await api.api("/api/me").catch((e) => [e.name, e.message]);
      return { a, b, states: [...window.netStates], online: api.isOnline() };
    });
    assert.deepEqual(offline.a, [
      "NoConnectionError",
      "Нет связи с сервером - проверьте интернет",
    ]);
    assert.deepEqual(offline.b, offline.a);
    assert.deepEqual(offline.states, [false]);
    assert.equal(offline.online, false);
    await control.clearScripts();
    await control.script({ path: "/api/health", status: 504 });
    const back = await step(async () => {
      const { api } = window.qelt;
      const gateway = await api
        .api("/api/health")
        .catch((e) => [e.status, e.message]);
      const stillOffline = !api.isOnline();
      await api.api("/api/health");
      await api.api("/api/health");
      return { gateway, stillOffline, states: [...window.netStates] };
    });
    assert.deepEqual(back.gateway, [504, "Ошибка 504"]);
    assert.equal(back.stillOffline, true, "a 504 leaves the state as it was");
    assert.deepEqual(back.states, [false, true]);
  });

  test("uploads go as in-page form data and the page never reaches for a shell", async () => {
    const dir = mkdtempSync(join(tmpdir(), "qelt-e2e-files-"));
    const file = join(dir, "фото.png");
    writeFileSync(file, Buffer.alloc(3 * 1024 * 1024, 7));
    const page = await newPage(browser);
    // Counts every read of window.__qeltHost: the bridge reads it once at load, then never again.
    await page.context().addInitScript(() => {
      let reads = 0;
      Object.defineProperty(window, "__qeltHost", {
        get: () => {
          reads++;
          return undefined;
        },
        configurable: true,
      });
      window.hostReads = () => reads;
    });
    await openHarness(page);
    await signIn(page);
    page.once("filechooser", (chooser) => chooser.setFiles(file));
    const att = await page.evaluate(async () => {
      const { desktop, transfers, files } = window.qelt;
      const picked = await files.pickFiles("any", { lazy: true });
      const a = await transfers.upload(picked[0]);
      await desktop.openChatWindow("c1").catch(() => {});
      await desktop.logLine("x");
      await desktop.tokenStore("t");
      await desktop.setWorkProgress(2);
      return {
        a,
        picked: picked.map((f) => [
          f.name,
          f.type,
          f.data.length,
          f.path ?? null,
        ]),
        reads: window.hostReads(),
      };
    });
    rmSync(dir, { recursive: true, force: true });
    assert.deepEqual(att.picked, [
      ["фото.png", "image/png", 3 * 1024 * 1024, null],
    ]);
    assert.equal(att.a.size, 3 * 1024 * 1024);
    assert.equal(att.a.name, "фото.png");
    assert.equal(att.reads, 1);
    const upload = (await control.log()).find((r) => r.path === "/api/upload");
    assert.match(
      upload.headers["content-type"],
      /^multipart\/form-data; boundary=/,
    );
    assert.ok(upload.bodySize > 3 * 1024 * 1024);
  });
});

describe("desktop mode (fake shell)", () => {
  test("a 40 MB picked file goes to upload_file, a 3 MB one as in-page multipart through plugin:http", async () => {
    const page = await newPage(browser, { desktop: true });
    await openHarness(page);
    await signIn(page);
    const result = await page.evaluate(async () => {
      const MIB = 1024 * 1024;
      const fake = window.__fakeHost;
      const sizes = {
        "/home/u/film.mp4": 40 * MIB,
        "/home/u/photo.png": 3 * MIB,
      };
      fake.handlers["plugin:dialog|open"] = () => Object.keys(sizes);
      fake.handlers["plugin:fs|stat"] = ({ path }) => ({
        size: sizes[path],
        isFile: true,
        isDirectory: false,
      });
      fake.handlers["plugin:fs|read_file"] = ({ path }) =>
        btoa("\x07".repeat(sizes[path]));
      fake.handlers.upload_file = (args) => {
        fake.send(args.onProgress, { sent: 0, total: 40 * MIB });
        fake.send(args.onProgress, { sent: 40 * MIB, total: 40 * MIB });
        return {
          status: 200,
          body: JSON.stringify({
            url: "/api/media/big/film.mp4",
            name: "film.mp4",
            type: "video/mp4",
            size: 40 * MIB,
          }),
        };
      };
      const { host, transfers, files } = window.qelt;
      const picked = await files.pickFiles("any", { lazy: true });
      const progress = [];
      const big = await transfers.upload(picked[0], null, {
        onProgress: (s, t) => progress.push([s, t]),
      });
      const small = await transfers.upload(picked[1]);
      return {
        inDesktop: host.inDesktop,
        picked: picked.map((f) => [f.name, f.data.length, f.path ?? null]),
        big,
        small,
        progress,
        uploadCalls: fake.callsOf("upload_file"),
        httpFetches: fake
          .callsOf("plugin:http|fetch")
          .map((a) => [a.method, a.url]),
      };
    });
    const origin = process.env.QELT_E2E_ORIGIN;
    assert.equal(result.inDesktop, true);
    assert.deepEqual(result.picked, [
      ["film.mp4", 0, "/home/u/film.mp4"],
      ["photo.png", 3 * 1024 * 1024, null],
    ]);
    assert.equal(result.uploadCalls.length, 1);
    assert.equal(result.uploadCalls[0].path, "/home/u/film.mp4");
    assert.equal(result.uploadCalls[0].url, origin + "/api/upload");
    assert.match(result.uploadCalls[0].onProgress, /^__CHANNEL__:\d+$/);
    assert.deepEqual(result.progress, [
      [0, 40 * 1024 * 1024],
      [40 * 1024 * 1024, 40 * 1024 * 1024],
    ]);
    assert.equal(result.big.url, "/api/media/big/film.mp4");
    assert.ok(
      result.httpFetches.some(
        ([m, u]) => m === "POST" && u === origin + "/api/upload",
      ),
    );
    assert.equal(result.small.size, 3 * 1024 * 1024);
    const upload = (await control.log()).find((r) => r.path === "/api/upload");
    assert.match(
      upload.headers["content-type"],
      /^multipart\/form-data; boundary=/,
    );
    assert.match(upload.headers.authorization, /^Bearer t_/);
  });

  test("a stream through plugin:http and live following after a cut", async () => {
    const page = await newPage(browser, { desktop: true });
    await openHarness(page);
    await signIn(page);
    await control.request("POST", "/__standin/config", { pieceDelayMs: 100 });
    await control.script({ path: "/api/chat", cutAfterBytes: 200 });
    const r = await page.evaluate(async () => {
      const { api, stream, reducer } = window.qelt;
      let list = [];
      let cut = null;
      await stream
        .streamChat(
          { text: "длинный ответ ".repeat(6) },
          (ev) => (list = reducer.applyStreamEvent(list, ev, "q")),
        )
        .catch((e) => (cut = e.name));
      const id = list[0].id;
      const snapshots = [];
      const final = await stream.followLive(
        id,
        (ev) => ev.e === "snapshot" && snapshots.push(ev.content),
      );
      const stored = await api.api("/api/messages/" + id);
      return { cut, final, stored, snapshots: snapshots.length };
    });
    assert.equal(r.cut, "NoConnectionError");
    assert.equal(r.final.status, "done");
    assert.equal(r.final.content, r.stored.content);
    assert.equal(r.snapshots, 1);
  });
});
