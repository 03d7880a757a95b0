// The layering of the front-end, kept by lint. `web/core` is in tiers, lowest first, and a module
// imports only its own tier and the tiers below; the screen folders beside it import `web/core` and
// the screen folders named for them; the page entries import everything; nothing imports upwards and
// no import chain comes back to where it started.
import { existsSync, readFileSync, statSync } from "node:fs";
import { dirname, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "..");

const CORE_TIERS = [
  {
    name: "base",
    match: (p) => ["core/types.ts", "core/events.ts", "core/storageKeys.ts", "core/abort.ts"].includes(p),
  },
  { name: "host", match: (p) => p.startsWith("core/host/") },
  {
    name: "desktop",
    match: (p) => ["core/desktop.ts", "core/keys.ts", "core/files.ts", "core/guards.ts"].includes(p),
  },
  { name: "service", match: (p) => p.startsWith("core/service/") },
  { name: "state", match: (p) => p.startsWith("core/state/") },
  { name: "text and catalog", match: (p) => p.startsWith("core/text/") || p.startsWith("core/catalog/") },
  { name: "ui", match: (p) => p.startsWith("core/ui/") },
];

// Screen folders and what each may import besides web/core and itself.
const SCREENS = {
  chat: [],
  work: ["chat"],
  studio: ["chat"],
  sites: ["chat"],
  code: ["chat", "sites"],
  entry: ["chat", "work", "studio", "sites", "code"],
};

/** A folder's `testing.ts` holds the set-up its test files share; it counts as test code. */
const isTestSupport = (p) => /(^|\/)testing\.tsx?$/.test(p);
const isTest = (p) => /\.test\.tsx?$/.test(p) || isTestSupport(p);

/** Where a path (relative to web/, with "/") sits: a core tier, a screen folder, the test kit, or none. */
export function unitOf(p) {
  if (p.startsWith("core/testing/")) return { kind: "testing", name: "core/testing" };
  if (p.startsWith("core/")) {
    const rank = CORE_TIERS.findIndex((t) => t.match(p));
    return rank < 0 ? { kind: "untiered", name: p } : { kind: "core", rank, name: CORE_TIERS[rank].name };
  }
  const top = p.split("/")[0];
  if (top in SCREENS && p.includes("/")) return { kind: "screen", name: top };
  return null;
}

const tierList = CORE_TIERS.map((t) => t.name).join(", ");

/** Why `from` may not import `to`, or null when it may. */
function refusal(fromPath, from, toPath, to) {
  if (isTestSupport(toPath) && !isTest(fromPath)) return "a folder's testing.ts is for tests only";
  if (to.kind === "testing") {
    return from.kind === "testing" || isTest(fromPath) ? null : "core/testing is for tests only";
  }
  if (from.kind === "testing" || isTest(fromPath)) return null;
  if (to.kind === "untiered") return null; // reported at the file itself
  if (from.kind === "core") {
    if (to.kind === "screen") return `web/core may not import the screen folder web/${to.name}`;
    if (to.rank > from.rank) {
      return `the core tier "${from.name}" may not import the higher tier "${to.name}" (tiers, lowest first: ${tierList})`;
    }
    return null;
  }
  if (from.kind === "screen" && to.kind === "screen" && to.name !== from.name) {
    if (!SCREENS[from.name].includes(to.name)) {
      return `web/${from.name} may not import web/${to.name} (it may import web/core${SCREENS[from.name].map((s) => ", web/" + s).join("")})`;
    }
    // A style sheet exports nothing, so it is taken where it lies.
    if (toPath !== `${to.name}/index.ts` && !toPath.endsWith(".css")) {
      return `another screen folder is imported only through its index.ts: export the part from web/${to.name}/index.ts and import "${to.name}" there`;
    }
  }
  return null;
}

// ---- module graph ------------------------------------------------------------------------------

const EXTENSIONS = ["", ".ts", ".tsx", "/index.ts", "/index.tsx"];

function resolveFile(fromFile, spec) {
  const base = resolve(dirname(fromFile), spec);
  for (const ext of EXTENSIONS) {
    const candidate = base + ext;
    if (existsSync(candidate) && statSync(candidate).isFile()) return candidate;
  }
  return null;
}

const SPECIFIER =
  /(?:^|[^\w.])(?:import|export)\s*(?:type\s+)?(?:[\w*{}\s,$]+?\s+from\s*)?["'](\.{1,2}\/[^"']+)["']|import\(\s*["'](\.{1,2}\/[^"']+)["']\s*\)/g;

/** The relative imports of a source text. */
function specifiersOf(text) {
  const found = [];
  for (const m of text.matchAll(SPECIFIER)) found.push(m[1] ?? m[2]);
  return found;
}

const graphCache = new Map(); // file -> { mtime, deps }

function depsOf(file) {
  const mtime = statSync(file).mtimeMs;
  const cached = graphCache.get(file);
  if (cached && cached.mtime === mtime) return cached.deps;
  const deps = specifiersOf(readFileSync(file, "utf8"))
    .map((s) => resolveFile(file, s))
    .filter((f) => f !== null);
  graphCache.set(file, { mtime, deps });
  return deps;
}

/** A chain of files from `start` back to `target`, or null. */
function pathBack(start, target) {
  const seen = new Set();
  const stack = [[start, [start]]];
  while (stack.length) {
    const [file, chain] = stack.pop();
    if (file === target) return chain;
    if (seen.has(file)) continue;
    seen.add(file);
    for (const next of depsOf(file)) if (!seen.has(next)) stack.push([next, [...chain, next]]);
  }
  return null;
}

// ---- rules -------------------------------------------------------------------------------------

function sources(context, check) {
  const visit = (node) => {
    const src = node.source;
    if (src && src.type === "Literal" && typeof src.value === "string") check(node, src.value);
  };
  return {
    ImportDeclaration: visit,
    ExportNamedDeclaration: visit,
    ExportAllDeclaration: visit,
    ImportExpression: visit,
  };
}

const webPath = (file) => relative(web, file).split(sep).join("/");

const tiers = {
  meta: { type: "problem", schema: [] },
  create(context) {
    const file = context.filename;
    const fromPath = webPath(file);
    const from = unitOf(fromPath);
    if (!from) return {};
    return {
      Program(node) {
        if (from.kind === "untiered" && !isTest(fromPath)) {
          context.report({ node, message: `web/${fromPath} is in no tier of web/core: move it into one` });
        }
      },
      ...sources(context, (node, spec) => {
        if (!spec.startsWith(".")) return;
        const toPath = webPath(resolveFile(file, spec) ?? resolve(dirname(file), spec));
        const to = unitOf(toPath);
        if (!to) return;
        const why = refusal(fromPath, from, toPath, to);
        if (why) context.report({ node, message: `"${spec}": ${why}` });
      }),
    };
  },
};

const noCycle = {
  meta: { type: "problem", schema: [] },
  create(context) {
    const file = context.filename;
    if (isTest(file) || !unitOf(webPath(file))) return {};
    return sources(context, (node, spec) => {
      if (!spec.startsWith(".")) return;
      const target = resolveFile(file, spec);
      if (!target) return;
      const chain = pathBack(target, file);
      if (chain) {
        const shown = [file, ...chain].map((f) => webPath(f)).join(" -> ");
        context.report({ node, message: `import cycle: ${shown}` });
      }
    });
  },
};

// A file that only passes on what other modules export hides where a name lives and pulls in
// every module it names. Only a folder's index.ts gathers the parts the folder shows outside.
const reExports = (s) =>
  (s.type === "ExportNamedDeclaration" && s.source) || s.type === "ExportAllDeclaration";

const noBarrel = {
  meta: { type: "problem", schema: [] },
  create(context) {
    const file = webPath(context.filename);
    if (/(^|\/)index\.tsx?$/.test(file) || isTest(file)) return {};
    return {
      Program(node) {
        const body = node.body.filter((s) => s.type !== "ImportDeclaration" || s.specifiers.length > 0);
        if (body.length > 0 && body.every(reExports)) {
          context.report({
            node,
            message:
              "A file that only re-exports is a barrel: import each name from the module that defines it " +
              "(only a folder's index.ts gathers its public parts)",
          });
        }
      },
    };
  },
};

export default { rules: { tiers, "no-cycle": noCycle, "no-barrel": noBarrel } };
