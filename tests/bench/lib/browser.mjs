// Helpers of the benchmarks that run pages in Chromium: a free loopback port for Vite, and the
// browser found on PATH.
import { execFileSync } from "node:child_process";
import { createServer as createNetServer } from "node:net";

export function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createNetServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

export function chromiumPath() {
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("which", [name], { encoding: "utf8" }).trim();
    } catch {
      // try the next name
    }
  }
  return null;
}

/**
 * Serves web/ with Vite (TypeScript sources as the pages run them), opens a Chromium page, and
 * runs `measure(args)` in it. `entry` lists the lines of the module "/bench-entry.js" that the
 * measure imports (React, the components, the style sheets); `include` names further packages to
 * prepare for the browser (those written as CommonJS). Null when there is no Chromium.
 */
export async function runInPage({ web, entry, measure, args, include = [], viewport = { width: 1280, height: 800 } }) {
  const { pathToFileURL } = await import("node:url");
  const { join } = await import("node:path");
  const fromWeb = (path) => import(pathToFileURL(join(web, "node_modules", path)).href);
  const chromium = chromiumPath();
  if (!chromium) return null;
  const { createServer } = await fromWeb("vite/dist/node/index.js");
  const server = await createServer({
    root: web,
    configFile: false,
    logLevel: "error",
    esbuild: { jsx: "automatic" },
    plugins: [
      {
        name: "bench-entry",
        resolveId: (id) => (id === "/bench-entry.js" ? "\0bench-entry" : null),
        load: (id) => (id === "\0bench-entry" ? entry.join("\n") : null),
      },
    ],
    server: { host: "127.0.0.1", port: await freePort(), strictPort: true, hmr: false, watch: null },
    optimizeDeps: {
      noDiscovery: true,
      include: ["react", "react/jsx-dev-runtime", "react/jsx-runtime", "react-dom", "react-dom/client", ...include],
    },
  });
  await server.listen();
  const { chromium: launcher } = await fromWeb("playwright-core/index.mjs");
  const browser = await launcher.launch({
    executablePath: chromium,
    args: process.getuid?.() === 0 ? ["--no-sandbox"] : [],
  });
  try {
    const page = await browser.newPage({ viewport });
    const origin = server.resolvedUrls.local[0].replace(/\/$/, "");
    await page.goto(`${origin}/core/ui/navigation.ts`);
    return await page.evaluate(
      async ([source, a]) => new Function(`return (${source})`)()(a),
      [measure.toString(), args],
    );
  } finally {
    await browser.close();
    await server.close();
  }
}
