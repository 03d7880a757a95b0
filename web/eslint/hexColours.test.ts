// @vitest-environment node
// The hex-colour check: what it counts as a colour, which files it holds to the rule, and the tree
// as it stands.
import { DATA_FILES, hexColoursIn, hexColoursOfTree, isChecked, TOKENS } from "./hexColours.js";

describe("hexColoursIn", () => {
  test.each([
    ["a declaration", ".a {\n  color: #fff;\n}", ["2:10 #fff"]],
    ["a fallback", ".a { border: 1px solid var(--border, #e1e1da); }", ["1:38 #e1e1da"]],
    ["eight digits", "  background: #2a2d2e66;", ["1:15 #2a2d2e66"]],
    ["a string of a component", 'style={{ color: "#E8D44D" }}', ["1:18 #E8D44D"]],
    ["a template", "`outline:2px solid #7C3AED`", ["1:20 #7C3AED"]],
    ["a gradient", "linear-gradient(160deg,#3b4a7a, #1d2340)", ["1:24 #3b4a7a", "1:33 #1d2340"]],
  ])("finds %s", (_name, text, found) => {
    expect(hexColoursIn(text)).toEqual(found);
  });

  test.each([
    ["an id selector", "#root {\n  margin: 0;\n}"],
    ["an id in a selector list", "#fade, .b {"],
    ["a fragment of an address", 'href="/help#add"'],
    ["a word after a hash", "// see #abcdefg and #cafe-bar"],
    ["a number", "const n = 0xfff;"],
  ])("passes %s", (_name, text) => {
    expect(hexColoursIn(text)).toEqual([]);
  });
});

describe("isChecked", () => {
  test.each([
    ["studio/studio.css", true],
    ["code/editorSetup.ts", true],
    ["sites/home/SitesHome.tsx", true],
    [TOKENS, false],
    ["core/catalog/data/text.ts", false],
    ["sites/panels/theme.ts", false],
    ["sites/themeEditor.ts", true],
    ["code/labels.test.ts", false],
    ["index.html", false],
  ])("%s: %s", (path, checked) => {
    expect(isChecked(path)).toBe(checked);
  });

  test("every data file names what its colours are", () => {
    for (const [path, why] of Object.entries(DATA_FILES)) {
      expect(why.length, path).toBeGreaterThan(20);
    }
  });
});

test("no style sheet or component of the tree writes a hex colour of its own", () => {
  expect(hexColoursOfTree()).toEqual([]);
});
