// The bridge, the local files and the service client in the desktop setting, with a fake shell.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeHost, removeFakeHost, type FakeHost } from "./testing/fakeHost";
import type { Transport } from "./service/api";

const ORIGIN = "https://app.localhost:8443";
const MIB = 1024 * 1024;

let fake: FakeHost;
let bridge: typeof import("./host/transport");
let api: typeof import("./service/api");
let desktop: typeof import("./desktop");
let transfers: typeof import("./service/transfers");
let files: typeof import("./files");
let toasts: string[];
const onToast = (e: Event) => toasts.push((e as CustomEvent<string>).detail);

// Files of the fake disk: path -> size (a folder is -1).
const disk: Record<string, number> = {
  "/home/u/film.mp4": 40 * MIB,
  "/home/u/photo.png": 3 * MIB,
  "/home/u/big.mov": 150 * MIB,
  "/home/u/huge.mkv": 250 * MIB,
  "/home/u/folder": -1,
  "C:\\Users\\u\\notes": 4,
};

beforeEach(async () => {
  vi.resetModules();
  fake = installFakeHost(
    {
      "plugin:fs|stat": ({ path }) => {
        const size = disk[path as string];
        if (size === undefined) throw "Не удалось открыть файл";
        return {
          size: Math.max(size, 0),
          isFile: size >= 0,
          isDirectory: size < 0,
          isSymlink: false,
          mtime: null,
        };
      },
      // The bytes themselves do not matter here; a few stand for the file.
      "plugin:fs|read_file": () => btoa("abc"),
    },
    ORIGIN,
  );
  bridge = await import("./host/transport");
  api = await import("./service/api");
  desktop = await import("./desktop");
  transfers = await import("./service/transfers");
  files = await import("./files");
  toasts = [];
  window.addEventListener("toast", onToast);
});

afterEach(() => {
  window.removeEventListener("toast", onToast);
  removeFakeHost();
});

function capture(): { sent: { url: string; init: RequestInit }[]; transport: Transport } {
  const sent: { url: string; init: RequestInit }[] = [];
  return {
    sent,
    transport: async (url, init) => {
      sent.push({ url, init });
      return Response.json({ url: "/api/media/f1/photo.png", name: "photo.png", type: "image/png", size: 3 });
    },
  };
}

it("the shell is found once at load and gives the service origin", () => {
  expect(bridge.inDesktop).toBe(true);
  expect(api.apiOrigin).toBe(ORIGIN);
  expect(api.WEB).toBe(ORIGIN);
});

describe("local files", () => {
  it("reads in order, lazily above 5 MB when asked, and refuses folders, unreadable and too large files", async () => {
    const paths = Object.keys(disk).concat("/home/u/gone.txt");
    const lazy = await files.readLocalFiles(paths, 200, { lazy: true });
    expect(lazy.map((f) => [f.name, f.type, f.data.length, f.path ?? null, f.size ?? null])).toEqual([
      ["film.mp4", "video/mp4", 0, "/home/u/film.mp4", 40 * MIB],
      ["photo.png", "image/png", 3, null, null],
      ["big.mov", "video/quicktime", 0, "/home/u/big.mov", 150 * MIB],
      ["notes", "text/plain", 3, null, null],
    ]);
    expect(toasts).toEqual([
      "«huge.mkv» больше 200 МБ - такой файл не загрузить",
      "«folder» - папка. Перетащите или выберите сами файлы",
      "Не удалось прочитать «gone.txt»",
    ]);
    const whole = await files.readLocalFiles(["/home/u/big.mov", "/home/u/huge.mkv"]);
    expect(whole.map((f) => [f.name, f.data.length, f.path])).toEqual([["big.mov", 3, undefined]]);
  });

  it("pickFiles asks the dialog with the mode's title and filter; a cancelled dialog gives nothing", async () => {
    fake.handlers["plugin:dialog|open"] = () => null;
    expect(await files.pickFiles("audio")).toEqual([]);
    const [ask] = fake.callsOf("plugin:dialog|open");
    expect(ask).toMatchObject({ title: "Запись встречи", multiple: false, filters: [{ name: "Аудио" }] });
    expect((ask.filters as { extensions: string[] }[])[0].extensions).toEqual([
      "mp3",
      "m4a",
      "wav",
      "ogg",
      "webm",
      "flac",
      "opus",
      "aac",
    ]);
    fake.handlers["plugin:dialog|open"] = () => ["/home/u/film.mp4", "/home/u/photo.png"];
    const picked = await files.pickFiles("any", { lazy: true });
    expect(fake.callsOf("plugin:dialog|open")[1]).toMatchObject({
      title: "Прикрепить файлы",
      multiple: true,
    });
    expect(picked.map((f) => f.name)).toEqual(["film.mp4", "photo.png"]);
  });

  it("files dropped on the window report dragging and arrive read", async () => {
    const dragging: boolean[] = [];
    const got: string[][] = [];
    const stop = await files.onFileDrop(
      (l) => got.push(l.map((f) => f.name)),
      (d) => dragging.push(d),
      { lazy: true },
    );
    fake.fire("drag-drop", { type: "enter", paths: [] });
    fake.fire("drag-drop", { type: "leave" });
    fake.fire("drag-drop", { type: "drop", paths: ["/home/u/folder"] });
    fake.fire("drag-drop", { type: "drop", paths: ["/home/u/film.mp4"] });
    await vi.waitFor(() => expect(got).toEqual([["film.mp4"]]));
    expect(dragging).toEqual([true, false, false, false]);
    expect(toasts).toEqual(["«folder» - папка. Перетащите или выберите сами файлы"]);
    stop();
  });

  it("a screen capture is named by the local time; a timed-out capture gives null without a toast", async () => {
    fake.handlers.screenshot_capture = () => null;
    expect(await files.screenshotCapture()).toBeNull();
    fake.handlers.screenshot_capture = () => "/home/u/photo.png";
    const shot = await files.screenshotCapture(() => new Date(2026, 2, 5, 9, 14));
    expect(shot).toMatchObject({ name: "snimok-05-03-2026-0914.png", type: "image/png" });
    expect(toasts).toEqual([]);
  });
});

describe("uploads", () => {
  it("a 40 MB lazy file goes to upload_file with progress; a 3 MB one goes as in-page form data", async () => {
    const t = capture();
    api.configureClient({ transport: t.transport, now: () => 1_700_000_000_000 });
    await api.setToken("tok");
    fake.handlers.upload_file = (args) => {
      fake.send(args.onProgress, { sent: 0, total: 40 * MIB });
      fake.send(args.onProgress, { sent: 40 * MIB, total: 40 * MIB });
      return {
        status: 200,
        body: JSON.stringify({ url: "/api/media/f1/film.mp4", name: "film.mp4", type: "video/mp4", size: 1 }),
      };
    };
    const [film, photo] = await files.readLocalFiles(["/home/u/film.mp4", "/home/u/photo.png"], 200, {
      lazy: true,
    });
    const progress: [number, number][] = [];
    const att = await transfers.upload(
      film,
      { chatId: "c 1" },
      { onProgress: (s, n) => progress.push([s, n]) },
    );
    expect(att.url).toBe("/api/media/f1/film.mp4");
    const [call] = fake.callsOf("upload_file");
    expect(call).toMatchObject({
      url: ORIGIN + "/api/upload",
      token: "tok",
      path: "/home/u/film.mp4",
      contentType: "video/mp4",
      form: { name: "film.mp4", fields: { site: "1", chatId: "c 1" } },
    });
    expect(call.id).toMatch(/^up-1700000000000-[0-9a-z]+$/);
    expect(progress).toEqual([
      [0, 40 * MIB],
      [40 * MIB, 40 * MIB],
    ]);

    await transfers.upload(photo);
    expect(fake.callsOf("upload_file")).toHaveLength(1);
    expect(t.sent).toHaveLength(1);
    expect(t.sent[0].url).toBe(ORIGIN + "/api/upload");
    const form = t.sent[0].init.body as FormData;
    expect(form).toBeInstanceOf(FormData);
    expect((form.get("file") as File).name).toBe("photo.png");
    expect(t.sent[0].init.headers).toEqual({ Authorization: "Bearer tok" });
  });

  it("a native upload's failure is the reply's error or «Ошибка <status>»; a 401 checks the session", async () => {
    const t = capture();
    api.configureClient({ transport: t.transport });
    await api.setToken("tok");
    const [film] = await files.readLocalFiles(["/home/u/film.mp4"], 200, { lazy: true });
    fake.handlers.upload_file = () => ({ status: 413, body: '{"error":"Файл слишком большой"}' });
    await expect(transfers.upload(film)).rejects.toThrow("Файл слишком большой");
    fake.handlers.upload_file = () => ({ status: 401, body: "" });
    await expect(transfers.upload(film)).rejects.toThrow("Ошибка 401");
    await vi.waitFor(() => expect(t.sent.map((s) => s.url)).toEqual([ORIGIN + "/api/me"]));
    fake.handlers.upload_file = () => Promise.reject("cancelled");
    await expect(transfers.upload(film)).rejects.toThrow("cancelled");
  });

  it("two uploads in the same millisecond get different ids", () => {
    api.configureClient({ now: () => 5 });
    expect(transfers.newUploadId()).not.toBe(transfers.newUploadId());
  });
});

describe("downloads", () => {
  it.each([
    [ORIGIN + "/api/media/x.png", true],
    ["https://localhost/api/x", true],
    ["https://app.localhost/x", true],
    ["https://localhost:9999/x", false],
    ["https://u@app.localhost/x", false],
    ["http://app.localhost/x", false],
    ["https://app.localhost.evil.example/x", false],
    ["https://other.localhost/x", false],
    [ORIGIN + "@evil.example/x", false],
  ])("%s is a service URL: %s", (url, expected) => {
    expect(api.isServiceUrl(url)).toBe(expected);
  });

  it("saveFile hands a service path to download_save as an absolute address; another host goes by the save dialog", async () => {
    await api.setToken("tok");
    fake.handlers.download_save = () => "/home/u/Загрузки/x.png";
    expect(await transfers.saveFile("/api/media/x.png", "x.png")).toBe(true);
    expect(fake.callsOf("download_save")[0]).toMatchObject({
      url: ORIGIN + "/api/media/x.png",
      token: "tok",
      name: "x.png",
    });
    fake.handlers.download_save = () => null;
    expect(await transfers.saveFile("/api/media/x.png", "x.png")).toBe(false);

    const fetched: string[] = [];
    api.configureClient({
      pageFetch: async (url) => {
        fetched.push(url);
        return new Response(new Uint8Array([1, 2, 3]));
      },
    });
    fake.handlers["plugin:dialog|save"] = () => "/home/u/cat.jpg";
    expect(await transfers.saveFile("https://cdn.example/cat.jpg", "cat.jpg")).toBe(true);
    expect(fetched).toEqual(["https://cdn.example/cat.jpg"]);
    expect(fake.callsOf("plugin:dialog|save")[0]).toMatchObject({
      title: "Сохранить",
      defaultPath: "cat.jpg",
    });
    expect(fake.callsOf("plugin:fs|write_file")[0]).toEqual({
      path: "/home/u/cat.jpg",
      data: btoa("\x01\x02\x03"),
      append: false,
    });
    expect(fake.callsOf("download_save")).toHaveLength(2);
  });

  it("writeFile sends a large file in appended pieces, in order, each under the host's message limit", async () => {
    const { writeFile, WRITE_PIECE_BYTES } = await import("./host/fs");
    const data = new Uint8Array(2 * WRITE_PIECE_BYTES + 5).map((_, i) => i % 251);
    await writeFile("/home/u/big.bin", data);
    const calls = fake.callsOf("plugin:fs|write_file") as { data: string; append: boolean }[];
    expect(calls.map((c) => c.append)).toEqual([false, true, true]);
    const joined = Buffer.concat(calls.map((c) => Buffer.from(c.data, "base64")));
    expect(joined.equals(Buffer.from(data))).toBe(true);
    expect(Math.max(...calls.map((c) => c.data.length))).toBeLessThan(8 * 1024 * 1024);
  });

  it("openBytesFile writes a cleaned qelt- name into the temporary folder and opens it", async () => {
    api.configureClient({ now: () => 42 });
    fake.handlers["plugin:path|temp_dir"] = () => "/tmp/qelt-u";
    fake.handlers["plugin:path|join"] = ({ paths }) => (paths as string[]).join("/");
    await transfers.openBytesFile(new Uint8Array([7]), 'a/b:c*"d".txt');
    expect(fake.callsOf("plugin:opener|open_path")).toEqual([{ path: "/tmp/qelt-u/qelt-42-a b c  d .txt" }]);
  });
});

describe("commands", () => {
  it("the token lives in the shell's store", async () => {
    fake.handlers.token_get = () => "stored";
    expect(await api.loadToken()).toBe("stored");
    await api.setToken(null);
    await api.setToken("new");
    expect(fake.calls.filter((c) => c.name.startsWith("token_")).map((c) => [c.name, c.args])).toEqual([
      ["token_get", {}],
      ["token_clear", {}],
      ["token_set", { token: "new" }],
    ]);
  });

  it("errors reach the caller as the command's text; ignored commands never reject", async () => {
    fake.handlers.open_site_preview = () => Promise.reject("Этот адрес нельзя открыть в окне");
    await expect(desktop.openSitePreview("s", "https://x", "t")).rejects.toThrow(
      "Этот адрес нельзя открыть в окне",
    );
    fake.handlers.log_line = () => Promise.reject(new Error("no"));
    await expect(desktop.logLine("x")).resolves.toBeUndefined();
    fake.handlers.auth_callback_take = () => Promise.reject("boom");
    expect(await desktop.authCallbackTake()).toBeNull();
  });

  it("notifyOpen falls back to the notification service and asks for permission first", async () => {
    fake.handlers.notify_open = () => Promise.reject("no toast here");
    fake.handlers["plugin:notification|is_permission_granted"] = () => false;
    fake.handlers["plugin:notification|request_permission"] = () => "granted";
    await desktop.notifyOpen("Ответ готов", "текст", { action: "open-chat", arg: "c1" });
    expect(fake.callsOf("notify_open")[0]).toEqual({
      title: "Ответ готов",
      body: "текст",
      action: "open-chat",
      arg: "c1",
    });
    expect(fake.callsOf("plugin:notification|notify")).toEqual([{ title: "Ответ готов", body: "текст" }]);
  });

  it("a native menu passes the chosen id; a dismissed one calls nothing", async () => {
    const picked: string[] = [];
    fake.handlers["plugin:menu|popup"] = () => "pin";
    await desktop.showNativeMenu(["-", { id: "pin", text: "Закрепить", danger: true }], (id) =>
      picked.push(id),
    );
    expect(fake.callsOf("plugin:menu|popup")[0]).toEqual({ items: ["-", { id: "pin", text: "Закрепить" }] });
    fake.handlers["plugin:menu|popup"] = () => null;
    await desktop.showNativeMenu([{ id: "del", text: "Удалить" }], (id) => picked.push(id));
    expect(picked).toEqual(["pin"]);
  });

  it("deferUnsubscribe called before the subscription exists still ends it", async () => {
    const got: unknown[] = [];
    const stop = bridge.deferUnsubscribe(desktop.onAppAction((p) => got.push(p)));
    stop();
    await new Promise((r) => setTimeout(r, 0));
    fake.fire("app-action", { action: "b", arg: null });
    expect(got).toEqual([]);
    const live = bridge.deferUnsubscribe(desktop.onAppAction((p) => got.push(p)));
    await new Promise((r) => setTimeout(r, 0));
    fake.fire("app-action", { action: "c", arg: null });
    live();
    fake.fire("app-action", { action: "d", arg: null });
    expect(got).toEqual([{ action: "c", arg: null }]);
  });

  it("requests leave through the platform's HTTP service, and Set-Cookie stays readable", async () => {
    const chunks = [btoa('{"ok":'), btoa("true}")];
    fake.handlers["plugin:http|fetch"] = () => ({ rid: 7 });
    fake.handlers["plugin:http|fetch_send"] = () => ({
      status: 200,
      statusText: "OK",
      url: ORIGIN + "/api/auth/verify",
      headers: [
        ["content-type", "application/json"],
        ["set-cookie", "qelt_s=abc; Path=/"],
        ["set-cookie", "other=1"],
      ],
    });
    fake.handlers["plugin:http|fetch_read_body"] = (args) => {
      for (const data of chunks) fake.send(args.onChunk, { data });
      fake.send(args.onChunk, { end: true });
      return null;
    };
    const reply = await api.serviceFetch(ORIGIN + "/api/auth/verify", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: '{"email":"a@b.ru"}',
    });
    expect(reply.headers.getSetCookie()).toEqual(["qelt_s=abc; Path=/", "other=1"]);
    expect(await reply.json()).toEqual({ ok: true });
    expect(fake.callsOf("plugin:http|fetch")[0]).toEqual({
      method: "POST",
      url: ORIGIN + "/api/auth/verify",
      headers: [["content-type", "application/json"]],
      body: btoa('{"email":"a@b.ru"}'),
      maxRedirections: 0,
    });
  });
});
