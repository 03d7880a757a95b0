// A code project linked to a local folder, in chromium with the fake desktop shell: its folder
// pick and file operations act on a real temporary folder. The folder is read into the project,
// a saved edit is written back with Ctrl+S, and the model's change is accepted and written.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import {
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
  lstatSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { control, launchBrowser, newPage, origin } from "./lib.mjs";

let browser;
let dir;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

/** The platform's file operations on the real disk. */
const fsOps = {
  "plugin:fs|read_dir": ({ path }) =>
    readdirSync(path, { withFileTypes: true }).map((e) => ({
      name: e.name,
      isDirectory: e.isDirectory(),
      isFile: e.isFile(),
      isSymlink: e.isSymbolicLink(),
    })),
  "plugin:fs|stat": ({ path }) => {
    const info = statSync(path);
    return {
      size: info.size,
      isFile: info.isFile(),
      isDirectory: info.isDirectory(),
      isSymlink: lstatSync(path).isSymbolicLink(),
      mtime: info.mtimeMs,
    };
  },
  "plugin:fs|read_text_file": ({ path }) => readFileSync(path, "utf8"),
  "plugin:fs|mkdir": ({ path }) => (mkdirSync(path, { recursive: true }), null),
  "plugin:fs|write_text_file": ({ path, text }) => (
    writeFileSync(path, text),
    null
  ),
};

async function linkedPage() {
  dir = mkdtempSync(join(tmpdir(), "qelt-e2e-"));
  writeFileSync(join(dir, "app.js"), "let a = 1;");
  mkdirSync(join(dir, "lib"));
  writeFileSync(join(dir, "lib", "util.js"), "export const u = 1;");
  mkdirSync(join(dir, "node_modules"));
  writeFileSync(join(dir, "node_modules", "dep.js"), "");
  const user = await control.request("POST", "/__standin/seed", {
    email: "anna@example.org",
    chats: [],
  });
  const page = await newPage(browser, { desktop: true });
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.exposeFunction("__diskOp", (name, args) => {
    const op = fsOps[name];
    if (!op) throw new Error("no operation " + name);
    return op(args);
  });
  await page.addInitScript({
    content: `window.__fakeHost.handlers.token_get = () => ${JSON.stringify(user.token)};
      window.__fakeHost.handlers.project_folder_pick = () => ${JSON.stringify(dir)};
      window.__fakeHost.handlers["plugin:dialog|ask"] = (args) => { window.__asked = args.message; return true; };
      for (const name of ${JSON.stringify(Object.keys(fsOps))})
        window.__fakeHost.handlers[name] = (args) => window.__diskOp(name, args);`,
  });
  await page.goto(origin + "/");
  await page
    .getByRole("navigation", { name: "Разделы" })
    .getByRole("button", { name: "Код" })
    .click();
  await page
    .getByRole("heading", { name: "Квелт Код", exact: true })
    .first()
    .waitFor();
  return page;
}

const toast = (page, text) =>
  page.locator(".toast", { hasText: text }).waitFor();

describe("a project linked to a folder", () => {
  test("reads the folder, writes a saved edit back and writes the model's change after asking", async () => {
    const page = await linkedPage();
    try {
      await page
        .locator(".ide-welcome")
        .getByRole("button", { name: "Открыть папку" })
        .click();
      await toast(page, dir.split("/").pop() + ": 2 файлов");
      assert.equal(
        await page.getByRole("textbox", { name: "Сообщение" }).inputValue(),
        "Изучи проект: как он устроен, что за что отвечает и что улучшить в первую очередь.",
      );
      const [sent] = (await control.log()).filter(
        (r) => r.path === "/api/code/import",
      );
      assert.deepEqual(
        sent.json.files.map((f) => f.path),
        ["app.js", "lib/util.js"],
      );
      await page
        .locator(".ide-status-folder", { hasText: dir.split("/").pop() })
        .waitFor();

      // The model changes app.js: the status bar offers it, as it differs from the disk.
      const message = page.getByRole("textbox", { name: "Сообщение" });
      await message.fill("Поправь app.js");
      await page.keyboard.press("Enter");
      const offer = (n) =>
        page.getByRole("button", {
          name: "Записать изменения в папку (" + n + ")",
        });
      await offer(1).waitFor({ timeout: 15000 });

      // Two changed files: one accepted and written after the question, then the other from the status bar.
      await message.fill("Поправь app.js и lib/util.js");
      await page.keyboard.press("Enter");
      await page
        .getByRole("heading", { name: "Изменения от модели: v2 → v3" })
        .waitFor({ timeout: 15000 });
      await offer(2).waitFor();
      await page
        .getByRole("button", { name: "Принять и записать в папку" })
        .click();
      await offer(1).waitFor();
      assert.match(
        await page.evaluate(() => window.__asked),
        /^Записать в папку «.+» 1 файл\?\n\n• app\.js\n\nТекущие версии на диске будут заменены\.$/,
      );
      const model =
        "let a = 1;\n// Поправь app.js\n// Поправь app.js и lib/util.js";
      assert.equal(readFileSync(join(dir, "app.js"), "utf8"), model);
      await offer(1).click();
      await offer(1).waitFor({ state: "detached" });
      await toast(page, "Записано в папку: 1");
      assert.equal(
        readFileSync(join(dir, "lib", "util.js"), "utf8"),
        "export const u = 1;\n// Поправь app.js и lib/util.js",
      );

      // A saved edit goes to the disk at once.
      await page.locator(".cm-content").click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("\nlet b = 2;");
      await page.keyboard.press("Control+s");
      await toast(page, "Сохранено в папку и для модели: app.js");
      assert.equal(
        readFileSync(join(dir, "app.js"), "utf8"),
        model + "\nlet b = 2;",
      );
      await page.locator(".ide-status-write").waitFor({ state: "detached" });
      assert.deepEqual(page.errors, []);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
