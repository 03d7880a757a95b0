// Colours come from the design tokens: a style sheet or a component that writes a hex colour of its
// own drifts from the themes and from the contrast the tokens were measured for. This check lists
// every hex colour in web/ outside core/ui/tokens.css and the data files below; `node
// eslint/hexColours.js` (scripts/lint.sh runs it) fails when it finds one.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import process from "node:process";
import { fileURLToPath } from "node:url";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "..");

/** The one style sheet that defines colours. */
export const TOKENS = "core/ui/tokens.css";

/**
 * Files whose colours are data, not the program's look: each names what the colours are. A path
 * ending in "/" stands for the whole folder.
 */
export const DATA_FILES = {
  "core/catalog/": "the catalogue: each model's own colour, and the colour of a model without one",
  "sites/panels/theme.ts": "the site themes a person picks for a site, and the ink chosen on a site's accent",
  "sites/publish/siteIcon.ts": "the colours of a site's own icon, written into the site",
  "sites/builder/pageScripts.ts":
    "the editing outline drawn inside a site's own page, where the tokens do not reach",
  "work/assistants/data.ts": "the built-in assistants, each with its colour",
  "work/assistants/model.ts": "the colours a person picks for an assistant, stored with it",
  "work/slides/slides.ts": "the slide themes written into a presentation",
  "studio/video/BrandStylePanel.tsx": "the default caption colours of a brand style, burned into the video",
  "studio/studioKit.ts": "the studio's accents, picked against the catalogue's colours by their channels",
  "studio/forms/maskPaint.ts": "the pixels of a mask sent to the model: white keeps, black repaints",
  "work/solve/solve.ts": "the white page under a photo sent to the model",
};

const HEX = /#(?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{3,4})(?![0-9a-zA-Z_-])/g;
const CHECKED = /\.(css|ts|tsx)$/;
const SKIPPED_DIRS = new Set(["node_modules", "dist", "test-results"]);

/** Whether the file at `path` (relative to web/, with "/") is held to the rule. */
export function isChecked(path) {
  if (!CHECKED.test(path) || path === TOKENS) return false;
  if (/\.test\.tsx?$/.test(path) || path.endsWith(".d.ts")) return false;
  if (path.startsWith("eslint/")) return false;
  return !Object.keys(DATA_FILES).some((d) => (d.endsWith("/") ? path.startsWith(d) : path === d));
}

/**
 * The hex colours in a file's text as "line:column #hex". CSS ids in selectors (`#root`) are not
 * colours: a hex is only counted after a colon, a comma, an opening bracket, a space or a quote,
 * and never before an opening brace.
 */
export function hexColoursIn(text) {
  const found = [];
  const lines = text.split("\n");
  lines.forEach((line, i) => {
    for (const m of line.matchAll(HEX)) {
      const before = line.slice(0, m.index);
      const after = line.slice(m.index + m[0].length);
      if (!/[\s:,("'`=]$/.test(before) && before !== "") continue;
      if (/^\s*\{/.test(after) || /^\s*,[^;]*\{\s*$/.test(after)) continue;
      found.push(`${i + 1}:${m.index + 1} ${m[0]}`);
    }
  });
  return found;
}

function* files(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.isDirectory()) {
      if (!SKIPPED_DIRS.has(entry.name)) yield* files(join(dir, entry.name));
    } else yield join(dir, entry.name);
  }
}

/** Every hex colour of the tree outside the tokens and the data files, as "path:line:column #hex". */
export function hexColoursOfTree(root = web) {
  const out = [];
  for (const file of files(root)) {
    const path = relative(root, file).split(sep).join("/");
    if (!isChecked(path)) continue;
    for (const hit of hexColoursIn(readFileSync(file, "utf8"))) out.push(`${path}:${hit}`);
  }
  return out;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const found = hexColoursOfTree();
  if (found.length > 0) {
    process.stderr.write(
      `A hex colour outside ${TOKENS}: use a token of ${TOKENS} (add one there if none fits).\n` +
        found.join("\n") +
        "\n",
    );
    process.exit(1);
  }
}
