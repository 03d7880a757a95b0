// @vitest-environment node
// The tier rules on real files of the tree with one import planted in them.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { ESLint } from "eslint";

const web = resolve(__dirname, "..");
const eslint = new ESLint({ cwd: web });

/** The messages of the tier rules for `file` (relative to web/) with `planted` put first. */
async function tierProblems(file: string, planted: string): Promise<string[]> {
  let text = "";
  try {
    text = readFileSync(resolve(web, file), "utf8");
  } catch {
    // a file of a screen folder that does not exist yet: the planted line alone
  }
  const [result] = await eslint.lintText(planted + "\n" + text, { filePath: resolve(web, file) });
  return result.messages
    .filter((m) => m.ruleId?.startsWith("qelt/") || m.ruleId === "no-restricted-syntax")
    .map((m) => m.message);
}

describe("the tiers of the front-end", { timeout: 30_000 }, () => {
  it.each([
    [
      "core/state/state.ts",
      'import { ToastHost } from "../ui/toast";',
      'may not import the higher tier "ui"',
    ],
    [
      "core/host/transport.ts",
      'import { tokenGet } from "../desktop";',
      'may not import the higher tier "desktop"',
    ],
    [
      "core/service/api.ts",
      'import type { AppState } from "../state/state";',
      'may not import the higher tier "state"',
    ],
    ["core/ui/toast.tsx", 'import "../../chat/index";', "may not import the screen folder web/chat"],
    ["chat/index.ts", 'import { Player } from "../studio/player";', "web/chat may not import web/studio"],
    ["work/index.ts", 'import { Deck } from "../sites/deck";', "web/work may not import web/sites"],
    ["sites/index.ts", 'import { Ide } from "../code/ide";', "web/sites may not import web/code"],
    ["code/index.ts", 'import { Doc } from "../work/doc";', "web/code may not import web/work"],
    ["core/ui/boundary.tsx", 'import { installFakeHost } from "../testing/fakeHost";', "for tests only"],
    ["studio/director/DirectorView.tsx", 'import { directorSuite } from "./testing";', "for tests only"],
    [
      "code/runners.ts",
      'import { inlineSiteAssets } from "../sites/builder/preview";',
      "another screen folder is imported only through its index.ts",
    ],
    [
      "entry/main.tsx",
      'import { SiteBuilder } from "../sites/builder/SiteBuilder";',
      "another screen folder is imported only through its index.ts",
    ],
    [
      "core/state/pending.ts",
      'import { resetAppState } from "./session";',
      "import cycle: core/state/pending.ts",
    ],
  ])("%s with %s fails", async (file, planted, message) => {
    const problems = await tierProblems(file, planted);
    expect(problems.length).toBeGreaterThan(0);
    expect(problems.filter((p) => p.includes(message))).toHaveLength(1);
  });

  it.each([
    ["core/ui/toast.tsx", 'import { getAppState } from "../state/state";'],
    ["core/state/cache.ts", 'import { STORAGE_KEYS } from "../storageKeys";'],
    ["studio/index.ts", 'import { ChatView } from "../chat";'],
    ["code/index.ts", 'import { zipBytes } from "../sites";'],
    ["code/panes.tsx", 'import "../chat/chat.css";'],
    ["entry/main.tsx", 'import { CodeWorkspace } from "../code";'],
    ["core/state/state.test.ts", 'import { ToastHost } from "../ui/toast";'],
    ["studio/director/testing.ts", 'import { signedInSuite } from "../../core/testing/signedIn";'],
  ])("%s with %s passes", async (file, planted) => {
    expect(await tierProblems(file, planted)).toEqual([]);
  });

  it("puts every module of web/core in a tier", async () => {
    const problems = await tierProblems("core/helpers.ts", "export const x = 1;");
    expect(problems).toEqual(["web/core/helpers.ts is in no tier of web/core: move it into one"]);
  });

  it.each([
    [
      "work/kit/core.ts",
      'export { showToast } from "../../core/events";\nexport * from "../../core/files";',
      1,
    ],
    ["studio/parts.ts", 'import "./studio.css";\nexport { StudioView } from "./StudioView";', 1],
    ["work/kit/index.ts", 'export { showToast } from "../../core/events";', 0],
    ["work/kit/more.ts", 'export { showToast } from "../../core/events";\nexport const x = 1;', 0],
  ])("%s that re-exports: %i barrel", async (file, text, count) => {
    const problems = await tierProblems(file, text);
    expect(problems.filter((p) => p.includes("is a barrel"))).toHaveLength(count);
  });

  it.each([
    ["chat/Planted.ts", 1],
    ["core/events.ts", 0],
    ["core/host/transport.ts", 0],
  ])("a CustomEvent made in %s: %i", async (file, count) => {
    const problems = await tierProblems(
      file,
      'window.dispatchEvent(new CustomEvent("qelt:x", { detail: 1 }));',
    );
    expect(problems.filter((p) => p.includes("sendPageEvent/onPageEvent"))).toHaveLength(count);
  });
});
