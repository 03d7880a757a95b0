// Bundles a test page's script of web/ with the front-end's own esbuild: into `outfile` when one is
// given, else returned as text; `format` "iife" makes a classic script (for an init script).
import { createRequire } from "node:module";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "../../web");
const webRequire = createRequire(resolve(web, "package.json"));

export async function bundleScript(entry, outfile, format = "esm") {
  const esbuild = webRequire("esbuild");
  const out = await esbuild.build({
    entryPoints: [entry],
    ...(outfile ? { outfile } : { write: false }),
    bundle: true,
    format,
    target: "es2022",
    jsx: "automatic",
    logLevel: "warning",
    absWorkingDir: web,
    nodePaths: [resolve(web, "node_modules")],
    // Screens that show formulas pull in the formula fonts; a test page does without them.
    loader: { ".woff2": "empty", ".woff": "empty", ".ttf": "empty" },
  });
  return outfile ? undefined : out.outputFiles[0].text;
}
