// The work tools in Chromium against the stand-in: projects, notes, scheduled tasks, meeting
// transcription and slides. What the pages sent is checked in the stand-in's request log.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { control, launchBrowser, newPage, origin, requests } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

const seedUser = ({ guest = false, email = "work@example.org" } = {}) =>
  control.request("POST", "/__standin/seed", { email, name: "Анна", guest });

/** The browser build signed in by the session cookie, with a rail group and then a tab opened. */
async function openTool(group, tab, who = {}) {
  const user = await seedUser(who);
  const page = await newPage(browser);
  await page.setViewportSize({ width: 1280, height: 900 });
  await page
    .context()
    .addCookies([{ name: "qelt_s", value: user.cookie, url: origin }]);
  await page.goto(origin + "/");
  await page
    .getByRole("navigation", { name: "Разделы" })
    .getByRole("button", { name: group })
    .click();
  if (tab) await page.getByRole("tab", { name: tab }).click();
  return { page, token: user.token };
}

/** The desktop build with the fake shell, signed in by token_get, with a tab of a rail group opened. */
async function openDesktopTool(group, tab, handlers = "") {
  const user = await seedUser();
  const page = await newPage(browser, { desktop: true });
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.addInitScript({
    content: `window.__fakeHost.handlers.token_get = () => ${JSON.stringify(user.token)}; ${handlers}`,
  });
  await page.goto(origin + "/");
  await page
    .getByRole("navigation", { name: "Разделы" })
    .getByRole("button", { name: group })
    .click();
  await page.getByRole("tab", { name: tab }).click();
  return page;
}

/** A request of the test itself, made in the page as its signed-in user. */
const asUser = (page, method, path, body) =>
  page.evaluate(
    async ([method, path, body]) => {
      const { token } = await (await fetch("/api/auth/token")).json();
      const headers = { Authorization: "Bearer " + token };
      if (body) headers["Content-Type"] = "application/json";
      const r = await fetch(path, {
        method,
        headers,
        body: body ? JSON.stringify(body) : undefined,
      });
      return r.json();
    },
    [method, path, body],
  );

/** Opens the rail group again after a reload, so a view loads what the test stored. */
async function reopen(page, group, tab) {
  await page.reload();
  await page
    .getByRole("navigation", { name: "Разделы" })
    .getByRole("button", { name: group })
    .click();
  if (tab) await page.getByRole("tab", { name: tab }).click();
}

const toast = (page) => page.getByRole("status");

async function answerAsk(page, text) {
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("textbox").fill(text);
  await dialog.getByRole("button", { name: "Создать" }).click();
}

describe("projects", () => {
  test("a guest sees «Нужен вход» with the signed-out text", async () => {
    const { page } = await openTool("Проекты", null, {
      guest: true,
      email: "guest@example.org",
    });
    await page.getByRole("heading", { name: "Нужен вход" }).waitFor();
    await page.getByText("Проекты доступны после входа по почте").waitFor();
    assert.deepEqual(page.errors, []);
  });

  test("a blank name sends nothing; a name with blanks is sent as typed and opens its page", async () => {
    const { page } = await openTool("Проекты", null);
    await page.getByRole("heading", { name: "Пока нет проектов" }).waitFor();
    await page.getByRole("button", { name: "Новый проект" }).click();
    await answerAsk(page, "   ");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    assert.equal((await requests("POST", "/api/projects")).length, 0);

    await page.getByRole("button", { name: "Новый проект" }).click();
    await answerAsk(page, "  Курс  ");
    await page.getByRole("heading", { name: "Курс" }).waitFor();
    await page.getByText("Файлы 0 из 40").waitFor();
    const sent = await requests("POST", "/api/projects");
    assert.equal(sent.length, 1);
    assert.equal(sent[0].body, JSON.stringify({ name: "  Курс  " }));

    await page.getByRole("button", { name: "Все проекты" }).click();
    await page
      .getByRole("button", { name: /Курс/ })
      .getByText("0 файлов · 0 чатов")
      .waitFor();
    assert.deepEqual(page.errors, []);
  });

  test("sizes in КБ, the instruction saved only when changed, three files with the second refused", async () => {
    const { page } = await openTool("Проекты", null);
    const { id } = await asUser(page, "POST", "/api/projects", {
      name: "Прайс",
    });
    await reopen(page, "Проекты");
    await page.getByRole("button", { name: /Прайс/ }).click();
    await page.getByText("Файлы 0 из 40").waitFor();

    // The instruction: leaving it unchanged sends nothing, a change is saved once.
    const field = page.getByPlaceholder(/Ты менеджер нашей студии/);
    await field.focus();
    await field.blur();
    await field.fill("Отвечай по прайсу");
    await field.blur();
    await toast(page).getByText("Инструкция сохранена").waitFor();
    await field.focus();
    await field.blur();
    const patches = await requests("PATCH", `/api/projects/${id}`);
    assert.deepEqual(
      patches.map((r) => r.json),
      [{ instructions: "Отвечай по прайсу" }],
    );

    // Three files picked, the second refused by a script: the first and third are stored.
    await control.request("DELETE", "/__standin/log");
    const files = [
      { name: "one.txt", mimeType: "text/plain", buffer: Buffer.alloc(1, 65) },
      { name: "two.txt", mimeType: "text/plain", buffer: Buffer.alloc(10, 66) },
      {
        name: "three.txt",
        mimeType: "text/plain",
        buffer: Buffer.alloc(1536, 67),
      },
    ];
    let uploads = 0;
    await page.route(`**/api/projects/${id}/files`, async (route) => {
      uploads += 1;
      if (uploads === 2)
        await control.script({
          method: "POST",
          path: `/api/projects/${id}/files`,
          status: 413,
          body: { error: "Файл слишком большой" },
        });
      await route.continue();
    });
    const chooser = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: "Добавить файлы" }).click();
    await (await chooser).setFiles(files);
    await page.getByText("Файлы 2 из 40").waitFor();
    await page
      .locator(".pj-file")
      .filter({ hasText: "one.txt" })
      .getByText("1 КБ")
      .waitFor();
    await page
      .locator(".pj-file")
      .filter({ hasText: "three.txt" })
      .getByText("2 КБ")
      .waitFor();
    await toast(page).getByText("two.txt: Файл слишком большой").waitFor();
    const sent = await requests("POST", `/api/projects/${id}/files`);
    assert.deepEqual(
      sent.map((r) => r.files?.[0]?.filename),
      ["one.txt", "two.txt", "three.txt"],
    );
    assert.deepEqual(
      sent.map((r) => r.status),
      [200, 413, 200],
    );
    assert.equal((await requests("GET", `/api/projects/${id}`)).length, 1);
    assert.deepEqual(page.errors, []);
  });
});

/** A user with one chat of bookmarked answers: the notes made from them, newest first. */
async function withNotes(answers) {
  const user = await seedUser();
  const messages = answers.flatMap((a) => [
    "Вопрос",
    { role: "assistant", content: a, model_id: "claude-sonnet-5.5" },
  ]);
  const seeded = await control.request("POST", "/__standin/seed", {
    email: "work@example.org",
    chats: [{ title: "Разговор", kind: "chat", messages }],
  });
  return {
    user,
    answerIds: seeded.chats[0].messages.filter((_, i) => i % 2 === 1),
  };
}

describe("notes", () => {
  async function openNotes(answers) {
    const { answerIds } = await withNotes(answers);
    const { page } = await openTool("Проекты", "Заметки");
    for (const messageId of answerIds)
      await asUser(page, "POST", "/api/notes", { messageId });
    await reopen(page, "Проекты", "Заметки");
    return page;
  }

  test("five quick keystrokes send one search, at least 200 ms after the last", async () => {
    const page = await openNotes(["Цены на аренду", "Погода в Сочи"]);
    await page.getByRole("heading", { name: "Погода в Сочи" }).waitFor();
    await control.request("DELETE", "/__standin/log");
    const field = page.getByRole("searchbox", { name: "Поиск по заметкам" });
    await field.pressSequentially("аренд", { delay: 30 });
    const typedAt = Date.now();
    await page
      .getByRole("list", { name: "Заметки" })
      .getByRole("button")
      .first()
      .getByText("Цены на аренду")
      .waitFor();
    await page.waitForTimeout(300);
    const searches = await requests("GET", /^\/api\/notes/);
    assert.equal(searches.length, 1);
    assert.equal(
      searches[0].path,
      "/api/notes?q=" + encodeURIComponent("аренд"),
    );
    assert.ok(
      searches[0].time >= typedAt + 190,
      `sent ${searches[0].time - typedAt} ms after the last key`,
    );
    // The selected note stays on the right though the search no longer lists it.
    await page.getByRole("heading", { name: "Погода в Сочи" }).waitFor();
    assert.equal(
      await page
        .getByRole("list", { name: "Заметки" })
        .getByRole("button")
        .count(),
      1,
    );
    assert.deepEqual(page.errors, []);
  });

  test("a code block shows its label and copy button on one row above the framed code", async () => {
    const page = await openNotes(["Скрипт\n\n```python\nprint('привет')\n```"]);
    await page.getByRole("heading", { name: "Скрипт" }).waitFor();
    const block = page.locator(".nt-text .code");
    const label = await block.locator(".code-h span").boundingBox();
    const copy = await block
      .getByRole("button", { name: "Копировать" })
      .boundingBox();
    const code = await block.locator("pre").boundingBox();
    // Side by side on one row: the label at the left, the button at the right, both over the code.
    assert.ok(
      label.x + label.width <= copy.x,
      `label ${JSON.stringify(label)}, button ${JSON.stringify(copy)}`,
    );
    assert.ok(
      Math.abs(label.y + label.height / 2 - (copy.y + copy.height / 2)) < 4,
    );
    assert.ok(
      copy.y + copy.height <= code.y + 1,
      `button ${JSON.stringify(copy)}, code ${JSON.stringify(code)}`,
    );
    const looks = await block.evaluate((el) => {
      const s = getComputedStyle(el);
      const pre = getComputedStyle(el.querySelector("pre"));
      return {
        border: s.borderTopStyle,
        font: pre.fontFamily,
        copyBorder: getComputedStyle(el.querySelector(".copy")).borderTopStyle,
      };
    });
    assert.equal(looks.border, "solid");
    assert.equal(looks.copyBorder, "none");
    assert.match(looks.font, /mono/i);

    // The button copies the code itself, and says so.
    await page
      .context()
      .grantPermissions(["clipboard-read", "clipboard-write"], { origin });
    await block.getByRole("button", { name: "Копировать" }).click();
    await block.getByRole("button", { name: "Скопировано" }).waitFor();
    assert.equal(
      await page.evaluate(() => navigator.clipboard.readText()),
      "print('привет')",
    );
    await block.getByRole("button", { name: "Копировать" }).waitFor();
    assert.deepEqual(page.errors, []);
  });

  test("a refused delete keeps the note; a confirmed one drops it; Word saves the cleaned title", async () => {
    const page = await openNotes(['Итоги Q3/Q4 "план"\n\n- пункт']);
    const title = page.getByRole("heading", { name: 'Итоги Q3/Q4 "план"' });
    await title.waitFor();
    page.on("dialog", (d) => void d.accept());

    const download = page.waitForEvent("download");
    await page.getByRole("button", { name: "Word" }).click();
    const file = await download;
    assert.equal(file.suggestedFilename(), "Итоги Q3 Q4  план.docx");
    const bytes = await (
      await import("node:fs/promises")
    ).readFile(await file.path());
    assert.equal(bytes.subarray(0, 2).toString(), "PK");

    await control.script({
      method: "DELETE",
      path: "/api/notes",
      status: 500,
      body: { error: "Сервис занят" },
    });
    await page.getByRole("button", { name: "Удалить заметку" }).click();
    await toast(page).getByText("Сервис занят").waitFor();
    await title.waitFor();
    assert.equal(
      await page
        .getByRole("list", { name: "Заметки" })
        .getByRole("button")
        .count(),
      1,
    );

    await page.getByRole("button", { name: "Удалить заметку" }).click();
    await page
      .getByRole("heading", { name: "Заметки", exact: true })
      .last()
      .waitFor();
    await page
      .getByText("Сохраняйте удачные ответы закладкой под ответом")
      .waitFor();
    assert.equal((await requests("DELETE", /^\/api\/notes\?id=/)).length, 2);
    assert.deepEqual(page.errors, []);
  });
});

describe("scheduled tasks", () => {
  test("a new task with Вс then Сб is stored in that order with the editor's defaults", async () => {
    const { page } = await openTool("Проекты", "Задачи");
    await page.getByRole("heading", { name: "Пока нет задач" }).waitFor();
    await page.getByRole("button", { name: "Новая задача" }).click();
    await page.getByLabel("Название").fill("Утренняя сводка");
    await page.getByLabel("Запрос").fill("Собери новости");
    const days = page.getByRole("group", { name: "Дни недели" });
    await days.getByRole("button", { name: "Вс" }).click();
    await days.getByRole("button", { name: "Сб" }).click();
    await page.getByRole("button", { name: "Сохранить" }).click();
    await toast(page).getByText("Задача сохранена").waitFor();
    const [sent] = await requests("POST", "/api/tasks");
    assert.deepEqual(sent.json, {
      title: "Утренняя сводка",
      prompt: "Собери новости",
      days: "1234576",
      time: "09:00",
      model_id: "sonar",
      to_tg: false,
    });
    await page.getByText(/^Пн, Вт, Ср, Чт, Пт, Вс, Сб в 09:00 · /).waitFor();
    assert.equal(await page.getByRole("region", { name: "Задача" }).count(), 0);
    assert.deepEqual(page.errors, []);
  });

  test("a refused save keeps the editor; the switch, a run answered {} and a delete", async () => {
    const { page } = await openTool("Проекты", "Задачи");
    await page.getByRole("heading", { name: "Пока нет задач" }).waitFor();
    await page.getByRole("button", { name: "Новая задача" }).click();
    await page.getByLabel("Название").fill("Цены");
    await page.getByLabel("Запрос").fill("Сравни цены");
    await control.script({
      method: "POST",
      path: "/api/tasks",
      status: 500,
      body: { error: "Сервис занят" },
    });
    await page.getByRole("button", { name: "Сохранить" }).click();
    await toast(page).getByText("Сервис занят").waitFor();
    assert.equal(await page.getByLabel("Название").inputValue(), "Цены");
    await page.getByRole("button", { name: "Сохранить" }).click();
    await toast(page).getByText("Задача сохранена").waitFor();

    const { id } = await taskOf(page);
    await page.getByRole("switch", { name: "Задача «Цены» включена" }).click();
    await page
      .getByRole("switch", { name: "Задача «Цены» включена" })
      .and(page.locator(":not(:checked)"))
      .waitFor();
    const patches = await requests("PATCH", "/api/tasks");
    assert.deepEqual(
      patches.map((r) => r.json),
      [{ id, active: false }],
    );

    await control.script({
      method: "POST",
      path: "/api/tasks",
      status: 200,
      body: {},
    });
    await page.getByRole("button", { name: "Выполнить сейчас" }).click();
    await toast(page).getByText("Готово").waitFor();
    const runs = (await requests("POST", "/api/tasks")).filter(
      (r) => r.json?.run !== undefined,
    );
    assert.deepEqual(
      runs.map((r) => r.json),
      [{ run: id }],
    );

    page.on("dialog", (d) => void d.accept());
    await page.getByRole("button", { name: "Удалить", exact: true }).click();
    await page.getByRole("heading", { name: "Пока нет задач" }).waitFor();
    assert.equal((await requests("DELETE", `/api/tasks?id=${id}`)).length, 1);
    assert.deepEqual(page.errors, []);
  });
});

/** The one task of the signed-in user, as the service holds it. */
const taskOf = async (page) =>
  (await asUser(page, "GET", "/api/tasks")).tasks[0];

describe("meeting transcription", () => {
  test("a picked recording goes once with both options; a press meanwhile sends nothing; save and the summary", async () => {
    const { page } = await openTool("Ещё", "Расшифровка");
    // The first reply is held back a little and its summary fails.
    await control.script({
      method: "POST",
      path: "/api/transcribe",
      delayMs: 600,
      summaryError: "Модель занята",
    });
    const chooser = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: "Выбрать запись" }).click();
    await (
      await chooser
    ).setFiles([
      {
        name: "встреча.final.m4a",
        mimeType: "audio/mp4",
        buffer: Buffer.alloc(3000, 7),
      },
    ]);
    const busy = page.getByRole("button", {
      name: "Расшифровываем «встреча.final.m4a»…",
    });
    await busy.waitFor();
    assert.ok(await busy.isDisabled());
    await busy.evaluate((b) => b.click());
    await toast(page).getByText("Итоги не получились: Модель занята").waitFor();
    const result = page.getByRole("region", { name: "Стенограмма" });
    await result.getByText("3000 байт.").waitFor();
    await result.getByText("1 мин").waitFor();
    assert.equal(
      await result.getByRole("button", { name: "Итоги в чате" }).count(),
      0,
    );
    const sent = await requests("POST", "/api/transcribe");
    assert.equal(sent.length, 1);
    assert.deepEqual(sent[0].fields, { speakers: "1", summary: "1" });
    assert.deepEqual(sent[0].files, [
      { field: "file", filename: "встреча.final.m4a", size: 3000 },
    ]);

    const download = page.waitForEvent("download");
    await result.getByRole("button", { name: "Сохранить" }).click();
    const file = await download;
    assert.equal(file.suggestedFilename(), "встреча.final.txt");
    const text = await (
      await import("node:fs/promises")
    ).readFile(await file.path(), "utf8");
    assert.match(
      text,
      /^Расшифровка «встреча\.final\.m4a»: 3000 байт\.\nСпикер 1: /,
    );

    // Without a split by speaker and with a summary made: the chat opens from the result.
    await page.getByLabel("Разделить по участникам").uncheck();
    const again = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: "Выбрать запись" }).click();
    await (
      await again
    ).setFiles([
      {
        name: "звонок.mp3",
        mimeType: "audio/mpeg",
        buffer: Buffer.alloc(10, 1),
      },
    ]);
    await result.getByRole("button", { name: "Итоги в чате" }).click();
    await page.getByText(/Итоги встречи «звонок\.mp3»/).waitFor();
    assert.deepEqual((await requests("POST", "/api/transcribe"))[1].fields, {
      speakers: "0",
      summary: "1",
    });
    assert.deepEqual(page.errors, []);
  });

  test("in the desktop shell a drop starts its first recording; a drop without one says what is needed", async () => {
    const page = await openDesktopTool(
      "Ещё",
      "Расшифровка",
      `window.__fakeHost.handlers["plugin:fs|stat"] = () => ({ size: 4, isFile: true, isDirectory: false, isSymlink: false, mtime: null });
       window.__fakeHost.handlers["plugin:fs|read_file"] = () => btoa("RIFF");`,
    );
    await page
      .getByText(
        "Выберите или перетащите запись: mp3, m4a, wav, ogg, webm, flac",
      )
      .waitFor();
    await page.evaluate(() =>
      window.__fakeHost.fire("drag-drop", {
        type: "enter",
        paths: ["/home/anna/план.txt"],
      }),
    );
    await page.getByText("Отпустите - начнём расшифровку").waitFor();
    await page.evaluate(() =>
      window.__fakeHost.fire("drag-drop", {
        type: "drop",
        paths: ["/home/anna/план.txt"],
      }),
    );
    await toast(page)
      .getByText("Нужна запись: mp3, m4a, wav, ogg, webm, flac, opus или aac")
      .waitFor();

    await control.script({
      method: "POST",
      path: "/api/transcribe",
      delayMs: 400,
    });
    await page.evaluate(() =>
      window.__fakeHost.fire("drag-drop", {
        type: "drop",
        paths: ["/home/anna/план.txt", "/home/anna/Запись.MP3"],
      }),
    );
    await page
      .getByRole("button", { name: "Расшифровываем «Запись.MP3»…" })
      .waitFor();
    await page
      .getByRole("region", { name: "Стенограмма" })
      .getByText("Запись.MP3", { exact: true })
      .waitFor();
    const sent = await requests("POST", "/api/transcribe");
    assert.deepEqual(
      sent.map((r) => r.files[0].filename),
      ["Запись.MP3"],
    );
    assert.deepEqual(page.errors, []);
  });
});

describe("slides", () => {
  test("the button from three characters; the default request; the outline; the file under its cleaned title", async () => {
    const { page } = await openTool("Ещё", "Слайды");
    const go = page.getByRole("button", { name: "Сделать презентацию" });
    const topic = page.getByLabel("Тема");
    await topic.fill(" Ит ");
    assert.ok(await go.isDisabled());
    await topic.fill("Итоги Q3/Q4");
    await go.click();
    const card = page.getByRole("region", { name: "Готовая презентация" });
    await card.getByRole("heading", { name: "Итоги Q3/Q4" }).waitFor();
    await card.getByText("8 слайдов · с заметками докладчика").waitFor();
    await card.getByText("Титульный", { exact: true }).waitFor();
    const [sent] = await requests("POST", "/api/tools/slides");
    const expected = {
      topic: "Итоги Q3/Q4",
      details: "",
      count: 8,
      style: "business",
      theme: "light",
      model: "claude-sonnet-5.5",
    };
    assert.deepEqual(sent.json, expected);

    const download = page.waitForEvent("download");
    await card.getByRole("button", { name: "Сохранить .pptx" }).click();
    const file = await download;
    assert.equal(file.suggestedFilename(), "Итоги Q3 Q4.pptx");
    const bytes = await (
      await import("node:fs/promises")
    ).readFile(await file.path());
    const reply = await asUser(page, "POST", "/api/tools/slides", expected);
    assert.ok(
      bytes.equals(Buffer.from(reply.file, "base64")),
      "the saved file is the decoded reply",
    );
    await toast(page).getByText("Презентация сохранена").waitFor();
    assert.deepEqual(page.errors, []);
  });

  test("in the desktop shell a cancelled save shows no toast; a saved one writes the bytes and says so", async () => {
    const page = await openDesktopTool(
      "Ещё",
      "Слайды",
      `window.__fakeHost.handlers["plugin:dialog|save"] = () => null;
       window.__toasts = []; addEventListener("toast", (e) => window.__toasts.push(e.detail));`,
    );
    await page.getByLabel("Тема").fill("План");
    await page.getByRole("button", { name: "Сделать презентацию" }).click();
    const save = page.getByRole("button", { name: "Сохранить .pptx" });
    await save.click();
    await page.waitForFunction(
      () => window.__fakeHost.callsOf("plugin:dialog|save").length === 1,
    );
    await page.evaluate(() => {
      window.__fakeHost.handlers["plugin:dialog|save"] = () =>
        "/home/anna/План.pptx";
    });
    await save.click();
    await toast(page).getByText("Презентация сохранена").waitFor();
    const calls = await page.evaluate(() => ({
      dialogs: window.__fakeHost.callsOf("plugin:dialog|save"),
      writes: window.__fakeHost.callsOf("plugin:fs|write_file"),
      toasts: window.__toasts,
    }));
    assert.deepEqual(
      calls.dialogs.map((d) => d.defaultPath),
      ["План.pptx", "План.pptx"],
    );
    assert.deepEqual(
      calls.toasts,
      ["Презентация сохранена"],
      "the cancelled save said nothing",
    );
    assert.equal(calls.writes.length, 1, "only the saved dialog wrote a file");
    assert.equal(calls.writes[0].path, "/home/anna/План.pptx");
    assert.equal(
      Buffer.from(calls.writes[0].data, "base64").subarray(0, 2).toString(),
      "PK",
    );
    assert.deepEqual(page.errors, []);
  });
});
