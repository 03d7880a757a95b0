#!/usr/bin/env node
// Runs the browser tests: makes the development CA, bundles the test harness of web/core, starts
// the stand-in with --test on a free port, and runs tests/e2e/*.e2e.mjs with node:test against it
// in Debian's chromium, one spec file at a time (they share the stand-in and its resets). The
// last line reads "N passed, M failed".
import { spawn } from "node:child_process";
import { X509Certificate, createHash } from "node:crypto";
import {
  existsSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  copyFileSync,
  rmSync,
  statSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { ensureDevCa, spawnStandin } from "../../tools/standin/spawn.mjs";
import { bundleScript } from "./bundle.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../..");

function spkiPin(certFile) {
  const cert = new X509Certificate(readFileSync(certFile));
  const der = cert.publicKey.export({ type: "spki", format: "der" });
  return createHash("sha256").update(der).digest("base64");
}

async function buildHarness(outDir) {
  await bundleScript(
    resolve(here, "harness/harness.ts"),
    join(outDir, "harness.js"),
  );
  copyFileSync(
    resolve(here, "harness/harness.html"),
    join(outDir, "harness.html"),
  );
  // The sites workbench; its style sheets come out of the bundle as sites.css.
  await bundleScript(
    resolve(here, "harness/sites.tsx"),
    join(outDir, "sites.js"),
  );
  copyFileSync(resolve(here, "harness/sites.html"), join(outDir, "sites.html"));
}

async function ensureDist() {
  if (existsSync(resolve(root, "web/dist/index.html"))) return;
  await new Promise((ok, fail) =>
    spawn("npx", ["vite", "build"], {
      cwd: resolve(root, "web"),
      stdio: "inherit",
    }).on("exit", (c) =>
      c === 0 ? ok() : fail(new Error("vite build failed")),
    ),
  );
}

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".wasm": "application/wasm",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff2": "font/woff2",
};

/**
 * web/dist alone on a loopback port of its own, as the desktop pages live on the page scheme: a
 * service path asked of this origin answers 404, as it does in the desktop window.
 */
async function servePages() {
  const { createServer } = await import("node:http");
  const { extname, normalize } = await import("node:path");
  const dist = resolve(root, "web/dist");
  const server = createServer((req, res) => {
    const path = normalize(
      decodeURIComponent(new URL(req.url, "http://x").pathname),
    );
    const file = join(dist, path === "/" ? "index.html" : path);
    if (
      !file.startsWith(dist + "/") ||
      !existsSync(file) ||
      !statSync(file).isFile()
    ) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      "Content-Type": TYPES[extname(file)] ?? "application/octet-stream",
    });
    res.end(readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return server;
}

async function main() {
  const caDir = ensureDevCa();
  await ensureDist();
  const files = mkdtempSync(join(tmpdir(), "qelt-e2e-"));
  await buildHarness(files);
  const standin = await spawnStandin(
    ["--port", "0", "--test", "--test-files", files],
    {
      env: { ...process.env, QELT_DEV_CA_DIR: caDir },
    },
  );
  const pages = await servePages();
  const only = process.argv.slice(2);
  const specs = (
    only.length
      ? only
      : readdirSync(here)
          .filter((f) => f.endsWith(".e2e.mjs"))
          .sort()
  ).map((f) => resolve(here, f));
  let out = "";
  const code = await new Promise((done) => {
    const child = spawn(
      process.execPath,
      ["--test", "--test-concurrency=1", "--test-reporter=tap", ...specs],
      {
        env: {
          ...process.env,
          QELT_E2E_ORIGIN: `https://app.localhost:${standin.port}`,
          QELT_E2E_PAGES: `http://127.0.0.1:${pages.address().port}`,
          QELT_E2E_SPKI: spkiPin(join(caDir, "server.pem")),
          QELT_E2E_CA: join(caDir, "ca.pem"),
        },
        stdio: ["ignore", "pipe", "inherit"],
      },
    );
    child.stdout.on("data", (d) => {
      out += d;
      process.stdout.write(d);
    });
    child.on("exit", (c) => done(c ?? 1));
  });
  await standin.stop();
  pages.close();
  rmSync(files, { recursive: true, force: true });
  const passed = Number(/^# pass (\d+)/m.exec(out)?.[1] ?? 0);
  const failed = Number(
    /^# fail (\d+)/m.exec(out)?.[1] ?? (code === 0 ? 0 : 1),
  );
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(code === 0 && failed === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  console.log("0 passed, 1 failed");
  process.exit(1);
});
