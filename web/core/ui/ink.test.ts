// The ink on a data colour: every pick reads at 4.5:1 or better.
import { FALLBACK_COLOR, modelCatalog } from "../catalog";
import { contrastRatio, inkOn, luminance } from "./ink";

const DARK = 0;

test.each([
  ["#ffffff", 1],
  ["#000", 0],
  ["#17181b", 0.0091],
])("the luminance of %s", (colour, l) => {
  expect(luminance(colour)).toBeCloseTo(l, 3);
});

test.each(["red", "#12345", "var(--x)", ""])("%s is not a hex colour", (colour) => {
  expect(luminance(colour)).toBeNull();
});

test.each([
  // Light and middle colours take the dark ink (white read 1.68 on the yellow and 4.31 on the green).
  ["#F6C026", "dark"],
  ["#0E8A6B", "dark"],
  ["#D4F36B", "dark"],
  ["#F0612E", "dark"],
  ["#E8D44D", "dark"],
  ["#10A37F", "dark"],
  ["#4F5BD5", "light"],
  // White is kept wherever it reads, though black would read a little more.
  ["#E2167E", "light"],
  ["#1D2340", "light"],
  ["#000000", "light"],
])("text on %s takes the %s ink", (colour, ink) => {
  const picked = inkOn(colour);
  expect(picked).toBe(`var(--ink-on-colour-${ink})`);
  const inkLum = ink === "dark" ? DARK : 1;
  expect(contrastRatio(luminance(colour)!, inkLum)).toBeGreaterThanOrEqual(4.5);
});

test("every model's letter reads at 4.5:1 on its colour", () => {
  const low = [...modelCatalog.models.map((m) => m.color), FALLBACK_COLOR]
    .filter((c) => luminance(c) !== null)
    .map((c) => {
      const inkLum = inkOn(c).endsWith("dark)") ? DARK : 1;
      return [c, contrastRatio(luminance(c)!, inkLum)] as const;
    })
    .filter(([, ratio]) => ratio < 4.5);
  expect(low).toEqual([]);
  expect(modelCatalog.models.length).toBeGreaterThan(20);
});

test("a colour that is not hex keeps the white ink", () => {
  expect(inkOn(undefined)).toBe("var(--ink-on-colour-light)");
  expect(inkOn("rebeccapurple")).toBe("var(--ink-on-colour-light)");
});
