import { invoke } from "../host/transport";
import { ops } from "../host/ops";
import { applyTheme, type Theme } from "./theme";

vi.mock("../host/transport", () => ({
  inDesktop: false,
  invoke: vi.fn(async () => null),
  listenEvent: vi.fn(),
}));

// The window's theme as the native side was asked to set it.
const setTheme = {
  calls: () =>
    vi
      .mocked(invoke)
      .mock.calls.filter((c) => c[0] === ops.window.setTheme)
      .map((c) => c[1]),
};

let systemDark = false;
beforeEach(() => {
  vi.mocked(invoke).mockClear();
  vi.stubGlobal("matchMedia", (query: string) => ({
    matches: query === "(prefers-color-scheme: dark)" && systemDark,
  }));
});
afterEach(() => vi.unstubAllGlobals());

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("applyTheme", () => {
  it.each<[Theme, boolean, string]>([
    ["dark", false, "dark"],
    ["light", true, "light"],
    ["system", true, "dark"],
    ["system", false, "light"],
  ])("%s with the system dark=%s marks data-theme=%s", (theme, dark, mark) => {
    systemDark = dark;
    applyTheme(theme, false);
    expect(document.documentElement.dataset.theme).toBe(mark);
  });

  it("sets the window's theme in the desktop shell and lets it follow the system for 'system'", async () => {
    systemDark = true;
    applyTheme("system", true);
    applyTheme("light", true);
    await vi.waitFor(() => expect(setTheme.calls()).toEqual([{ theme: null }, { theme: "light" }]));
  });

  it("leaves the window alone in a browser and ignores a failing window theme", async () => {
    applyTheme("dark", false);
    await flush();
    expect(setTheme.calls()).toEqual([]);
    vi.mocked(invoke).mockRejectedValueOnce(new Error("no window"));
    expect(() => applyTheme("dark", true)).not.toThrow();
    await flush();
  });
});
