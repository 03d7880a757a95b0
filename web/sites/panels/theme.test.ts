import { accentTextFor, checkedTheme, fontLink, themeCss, themePreviewMessage } from "./theme";

describe("site theme", () => {
  test.each([
    ["#D4F36B", "#111111"],
    ["#2563EB", "#FFFFFF"],
    ["#FFFFFF", "#111111"],
    ["#999999", "#FFFFFF"],
  ])("accent %s takes text %s", (accent, text) => expect(accentTextFor(accent)).toBe(text));

  test("the CSS holds only the set values, fonts as stacks", () => {
    expect(themeCss({ fontHead: "Lora" })).toBe(':root{--font-head:"Lora", Georgia, serif}');
    expect(themeCss({ accent: "#D4F36B", accentText: "#111111", fontBody: "Inter" })).toBe(
      ':root{--c-accent:#D4F36B;--c-accent-text:#111111;--font-body:"Inter", system-ui, sans-serif}',
    );
    expect(themeCss({ fontBody: "Системный" })).toBe(
      ':root{--font-body:system-ui, -apple-system, "Segoe UI", Roboto, sans-serif}',
    );
    expect(themeCss({})).toBe(":root{}");
  });

  test("the font link names each chosen web font once", () => {
    expect(fontLink({ fontHead: "Lora" }, "https://f.test/css2")).toBe(
      "https://f.test/css2?family=Lora:wght@400;500;600;700&display=swap",
    );
    expect(fontLink({ fontHead: "Playfair Display", fontBody: "PT Sans" }, "https://f.test/css2")).toBe(
      "https://f.test/css2?family=Playfair+Display:wght@400;500;600;700&family=PT+Sans:wght@400;500;600;700&display=swap",
    );
    expect(fontLink({ fontHead: "Inter", fontBody: "Inter" }, "s")).toBe(
      "s?family=Inter:wght@400;500;600;700&display=swap",
    );
    expect(fontLink({ fontHead: "Системный", fontBody: "Системный" })).toBeNull();
    expect(fontLink({})).toBeNull();
  });

  test("values from the service that are not a colour or an offered font never reach the CSS or the link", () => {
    const saved = checkedTheme({
      preset: "nope",
      bg: "red;}body{x",
      surface: "#abcdef",
      text: "#12345",
      accent: "url(x)",
      fontHead: 'Lora"};body{x',
      fontBody: "Comic Sans",
    });
    expect(saved).toEqual({ surface: "#ABCDEF" });
    const css = themeCss({ bg: "red;}body{x", fontHead: "x&family=evil" } as never);
    expect(css).toBe(":root{}");
    expect(fontLink({ fontHead: "x&family=evil", fontBody: "Lora" })).toBe(
      "https://fonts.googleapis.com/css2?family=Lora:wght@400;500;600;700&display=swap",
    );
    expect(themePreviewMessage(null)).toEqual({ qeltVars: "", font: null });
  });
});
