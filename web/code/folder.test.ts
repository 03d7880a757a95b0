// The folder link in the desktop shell (a fake page interface whose file operations act on a real
// temporary folder, and whose service requests reach the stand-in): the scan's order and limits,
// the path rules, the write-back that never leaves the folder or goes through a link, and the
// repository import with the stand-in's scripted archive.
import {
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
  lstatSync,
  symlinkSync,
  writeFileSync,
  existsSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, removeFakeHost, type FakeHost } from "../core/testing/fakeHost";
import { startChatStandin, type ChatStandin } from "../core/testing/signedIn";
import type * as FolderModule from "./folder";

let s: ChatStandin;
let host: FakeHost;
let folder: typeof FolderModule;
let dir: string;

/** The platform's file operations on the real disk, as the native service answers them. */
const fsHandlers = {
  "plugin:fs|read_dir": ({ path }: Record<string, unknown>) =>
    readdirSync(String(path), { withFileTypes: true }).map((e) => {
      const full = join(String(path), e.name);
      const target = existsSync(full) ? statSync(full) : null;
      return {
        name: e.name,
        isDirectory: target?.isDirectory() ?? false,
        isFile: target?.isFile() ?? false,
        isSymlink: e.isSymbolicLink(),
      };
    }),
  "plugin:fs|stat": ({ path }: Record<string, unknown>) => {
    const info = statSync(String(path));
    return {
      size: info.size,
      isFile: info.isFile(),
      isDirectory: info.isDirectory(),
      isSymlink: lstatSync(String(path)).isSymbolicLink(),
      mtime: info.mtimeMs,
    };
  },
  "plugin:fs|read_text_file": ({ path }: Record<string, unknown>) => readFileSync(String(path), "utf8"),
  "plugin:fs|mkdir": ({ path }: Record<string, unknown>) => (
    mkdirSync(String(path), { recursive: true }),
    null
  ),
  "plugin:fs|write_text_file": ({ path, text }: Record<string, unknown>) => (
    writeFileSync(String(path), String(text)),
    null
  ),
};

function put(rel: string, text: string) {
  const full = join(dir, rel);
  mkdirSync(dirname(full), { recursive: true });
  writeFileSync(full, text);
}

beforeAll(async () => {
  s = await startChatStandin();
});
afterAll(() => s.stop());
beforeEach(async () => {
  const token = await s.signIn();
  dir = mkdtempSync(join(tmpdir(), "qelt-folder-"));
  vi.resetModules();
  host = installFakeHost({ token_get: () => token, ...fsHandlers }, s.origin, { pageFetch: fetch });
  folder = await import("./folder");
  await (await import("../core/service/api")).loadToken();
});
afterEach(() => {
  removeFakeHost();
  rmSync(dir, { recursive: true, force: true });
});

describe("the folder scan", () => {
  it("reads 300 code files depth-first in name order, skipping dependencies and large files", async () => {
    for (let i = 0; i < 500; i++) put(`src/m${String(i).padStart(3, "0")}.js`, `export const n = ${i};`);
    put("a.py", "print(1)");
    put("node_modules/lib/index.js", "module.exports = 1;");
    put("big.ts", "x".repeat(250_000));
    put("logo.png", "png");
    put("package-lock.json", "{}");
    put("Makefile", "all:");
    const files = await folder.scanProjectFolder(dir);
    expect(files).toHaveLength(300);
    expect(files.slice(0, 4).map((f) => f.path)).toEqual(["a.py", "Makefile", "src/m000.js", "src/m001.js"]);
    expect(files.at(-1)!.path).toBe("src/m297.js");
    expect(files.some((f) => f.path.includes("node_modules") || f.path === "big.ts")).toBe(false);
    expect(files[0].text).toBe("print(1)");
  });

  it("does not follow links and fails on a folder it cannot list", async () => {
    const outside = mkdtempSync(join(tmpdir(), "qelt-outside-"));
    writeFileSync(join(outside, "secret.js"), "secret");
    symlinkSync(outside, join(dir, "linked"));
    symlinkSync(join(outside, "secret.js"), join(dir, "s.js"));
    put("ok.js", "1");
    expect((await folder.scanProjectFolder(dir)).map((f) => f.path)).toEqual(["ok.js"]);
    rmSync(outside, { recursive: true });
    expect(await folder.importFolder(join(dir, "missing"))).toMatch(/^Не удалось прочитать папку: /);
  });

  it("imports a folder through the service and reports the count", async () => {
    put("app.js", "let a = 1;");
    put("lib/util.ts", "export {};");
    const result = await folder.importFolder(dir + "/");
    if (typeof result === "string") throw new Error(result);
    expect(result.message).toBe(dir.split("/").pop() + ": 2 файлов");
    expect(result.attachments.every((a) => a.project)).toBe(true);
    expect(result.folder!.disk).toEqual({ "app.js": "let a = 1;", "lib/util.ts": "export {};" });
    const body = (await s.log()).find((r) => r.path === "/api/code/import")!.json!;
    expect(body.files).toEqual([
      { path: "app.js", text: "let a = 1;" },
      { path: "lib/util.ts", text: "export {};" },
    ]);
    rmSync(join(dir, "app.js"));
    rmSync(join(dir, "lib"), { recursive: true });
    put("photo.jpg", "jpg");
    expect(await folder.importFolder(dir)).toBe("В папке не нашлось файлов с кодом");
  });
});

describe("path rules", () => {
  it.each([
    ["../x.js", false, null],
    ["/abs.js", false, null],
    ["\\abs.js", false, null],
    ["C:x.js", false, null],
    ["a//b.js", false, ["a", "b.js"]],
    ["./c.js", false, ["c.js"]],
    ["a\\.\\b.js", false, ["a", "b.js"]],
    ["a/../b.js", false, null],
    ["name.", false, null],
    ["name ", false, null],
    ["q?.js", false, null],
    ["tab\t.js", false, null],
    ["nul\0.js", false, null],
    ["./", false, null],
    ["con.txt", false, ["con.txt"]],
    ["con.txt", true, null],
    ["src/LPT1", true, null],
    ["com10.js", true, ["com10.js"]],
    ["Aux", true, null],
  ])("%j (windows %s)", (path, windows, expected) => {
    expect(folder.safeRelativePath(path, windows)).toEqual(expected);
  });
});

describe("write-back", () => {
  it("writes only safe paths inside the folder and creates sub-folders", async () => {
    const written = await folder.writeBackToFolder(dir, [
      ["../x.js", "1"],
      ["/abs.js", "2"],
      ["C:x.js", "3"],
      ["a//b.js", "4"],
      ["./c.js", "5"],
      ["sub/new.js", "6"],
    ]);
    expect(written).toEqual(["a//b.js", "./c.js", "sub/new.js"]);
    expect(readdirSync(dir).sort()).toEqual(["a", "c.js", "sub"]);
    expect(readFileSync(join(dir, "a/b.js"), "utf8")).toBe("4");
    expect(readFileSync(join(dir, "sub/new.js"), "utf8")).toBe("6");
    expect(existsSync(join(dir, "../x.js"))).toBe(false);
  });

  it("never writes through a link that points outside", async () => {
    const outside = mkdtempSync(join(tmpdir(), "qelt-outside-"));
    writeFileSync(join(outside, "t.js"), "old");
    symlinkSync(outside, join(dir, "out"));
    symlinkSync(join(outside, "t.js"), join(dir, "t.js"));
    // A link to nothing yet: writing through it would create the file outside.
    symlinkSync(join(outside, "gone.js"), join(dir, "gone.js"));
    mkdirSync(join(dir, "sub"));
    symlinkSync(join(outside, "nowhere"), join(dir, "sub", "deep"));
    const written = await folder.writeBackToFolder(dir, [
      ["out/t.js", "new"],
      ["out/deep/n.js", "new"],
      ["t.js", "new"],
      ["gone.js", "new"],
      ["sub/deep/n.js", "new"],
      ["ok.js", "fine"],
      ["sub/fresh/n.js", "fine"],
    ]);
    expect(written).toEqual(["ok.js", "sub/fresh/n.js"]);
    expect(readdirSync(outside)).toEqual(["t.js"]);
    expect(readFileSync(join(outside, "t.js"), "utf8")).toBe("old");
    rmSync(outside, { recursive: true });
  });

  it("stops at a failed write and keeps the earlier files", async () => {
    host.handlers["plugin:fs|write_text_file"] = ({ path, text }) => {
      if (String(path).endsWith("b.js")) throw new Error("Нет места на диске");
      writeFileSync(String(path), String(text));
      return null;
    };
    await expect(
      folder.writeBackToFolder(dir, [
        ["a.js", "1"],
        ["b.js", "2"],
        ["c.js", "3"],
      ]),
    ).rejects.toThrow("Нет места на диске");
    expect(readdirSync(dir)).toEqual(["a.js"]);
  });

  it("asks with at most 15 paths and the count of new files", () => {
    const paths = Array.from({ length: 16 }, (_, i) => `f${i}.js`);
    const q = folder.writeBackQuestion("/home/u/shop/", paths, 2);
    const lines = q.split("\n");
    expect(lines[0]).toBe("Записать в папку «shop» 16 файлов (новых: 2)?");
    expect(lines.filter((l) => l.startsWith("• "))).toHaveLength(15);
    expect(lines.slice(-3)).toEqual(["…", "", "Текущие версии на диске будут заменены."]);
    expect(folder.writeBackQuestion("C:\\code\\app", ["a.js"], 0).split("\n")[0]).toBe(
      "Записать в папку «app» 1 файл?",
    );
  });
});

describe("repository import", () => {
  const repo = {
    owner: "anna",
    name: "shop",
    token: "ghp_secret",
    files: [
      { path: "index.js", text: "console.log(1)" },
      { path: "node_modules/x/i.js", text: "" },
      { path: "README.md", text: "# shop" },
    ],
  };

  it("sends the trimmed address and token and labels the result without host and slash", async () => {
    await s.script({ method: "POST", path: "/api/code/import", repo });
    const result = await folder.importRepository("  https://github.com/anna/shop/ ", " ghp_secret ");
    expect(result.message).toBe("anna/shop: 2 файлов, пропущено 1 (сборка, зависимости, не код)");
    expect(result.attachments.map((a) => a.name)).toEqual(["index.js", "README.md"]);
    const body = (await s.log()).find((r) => r.path === "/api/code/import")!.json;
    expect(body).toEqual({ url: "https://github.com/anna/shop/", token: "ghp_secret" });
  });

  it("sends no token for a blank field and says the service's refusal", async () => {
    await s.script({ method: "POST", path: "/api/code/import", repo });
    await expect(folder.importRepository("github.com/anna/shop", "   ")).rejects.toThrow(/токен/);
    expect((await s.log()).find((r) => r.path === "/api/code/import")!.json).toEqual({
      url: "github.com/anna/shop",
    });
    await expect(folder.importRepository("http://127.0.0.1:1/anna/shop", null)).rejects.toThrow(
      "Нужна ссылка на репозиторий GitHub",
    );
  });
});
