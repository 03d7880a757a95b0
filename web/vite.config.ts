import { defineConfig } from "vitest/config";
import { createHash } from "node:crypto";
import { copyFileSync, mkdirSync, readFileSync, statSync, utimesSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Plugin } from "vite";
import pythonRuntime from "./code/pythonRuntime.json";

// The Python runtime's files go to dist/pyodide as the package has them, each checked against its
// committed hash first (a different package stops the build). They keep their times, so that the
// native build embeds them again only when they change.
function pythonRuntimeFiles(): Plugin {
  const from = resolve(__dirname, "node_modules/pyodide");
  return {
    name: "qelt-python-runtime",
    apply: "build",
    writeBundle(options) {
      const to = join(options.dir ?? resolve(__dirname, "dist"), "pyodide");
      mkdirSync(to, { recursive: true });
      for (const [name, hash] of Object.entries(pythonRuntime.files)) {
        const source = join(from, name);
        const digest = "sha384-" + createHash("sha384").update(readFileSync(source)).digest("base64");
        if (digest !== hash) throw new Error(`${source} is not the runtime file of code/pythonRuntime.json`);
        copyFileSync(source, join(to, name));
        const { atime, mtime } = statSync(source);
        utimesSync(join(to, name), atime, mtime);
      }
    },
  };
}

// Two pages; every script and style sheet lands under /assets/ with a content hash, and the Python
// runtime under /pyodide/.
export default defineConfig({
  root: __dirname,
  base: "/",
  esbuild: { jsx: "automatic" },
  plugins: [pythonRuntimeFiles()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    rollupOptions: {
      input: {
        main: resolve(__dirname, "index.html"),
        quick: resolve(__dirname, "quick.html"),
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**"],
    setupFiles: ["./vitest.setup.ts"],
    // Component tests drive whole screens through user input; under a fully parallel run on a busy
    // machine a few of them need more than the default five seconds.
    testTimeout: 15000,
  },
});
