// The gate between the preview's requests to open outside addresses and the system browser.
import { LEAD_NOTE_GAP_MS, OPEN_GAP_MS, OpenGate, openQuestion, POINTER_WINDOW_MS } from "./openGate";

function gate({ answer = false, activated = undefined as boolean | undefined } = {}) {
  let now = 10_000;
  const opened: string[] = [];
  const asked: string[] = [];
  const g = new OpenGate({
    now: () => now,
    open: (url) => opened.push(url),
    ask: async (q) => (asked.push(q), answer),
    activated: () => activated,
  });
  return { g, opened, asked, tick: (ms: number) => (now += ms) };
}

describe("OpenGate", () => {
  test("twenty requests without a press open nothing and ask once, refused", async () => {
    const { g, opened, asked } = gate();
    const results = await Promise.all(
      Array.from({ length: 20 }, (_, n) => g.request("https://a.example/" + n)),
    );
    expect(results.every((r) => r === false)).toBe(true);
    expect(opened).toEqual([]);
    expect(asked).toEqual(["Сайт просит открыть a.example. Открыть в браузере?"]);
  });

  test("a press opens one address at once; the next within the gap is dropped, after it asks", async () => {
    const { g, opened, asked, tick } = gate({ answer: true });
    g.pointer();
    tick(POINTER_WINDOW_MS - 100);
    expect(await g.request(" https://a.example/x ")).toBe(true);
    expect(await g.request("https://b.example/")).toBe(false);
    g.pointer();
    expect(await g.request("https://b.example/")).toBe(false);
    tick(OPEN_GAP_MS);
    // The press was spent before the gap ran out: this one asks.
    tick(POINTER_WINDOW_MS);
    expect(await g.request("mailto:a@b.example")).toBe(true);
    expect(opened).toEqual(["https://a.example/x", "mailto:a@b.example"]);
    expect(asked).toEqual(["Сайт просит открыть mailto:a@b.example. Открыть в браузере?"]);
  });

  test.each([
    ["a stale press", { activated: undefined }, POINTER_WINDOW_MS + 1],
    ["a press note without the window's activation", { activated: false }, 0],
  ])("%s asks", async (_name, opts, wait) => {
    const { g, opened, asked, tick } = gate(opts);
    g.pointer();
    tick(wait);
    expect(await g.request("https://a.example/")).toBe(false);
    expect(opened).toEqual([]);
    expect(asked).toHaveLength(1);
  });

  test("addresses that are not http, https, mailto or tel are neither opened nor asked about", async () => {
    const { g, opened, asked } = gate({ answer: true });
    g.pointer();
    for (const url of [
      "javascript:alert(1)",
      "file:///etc/passwd",
      "https://a.example/\u0000x",
      "about:blank",
    ])
      expect(await g.request(url)).toBe(false);
    expect([opened, asked]).toEqual([[], []]);
  });

  test("lead notes are thinned to one per gap", () => {
    const { g, tick } = gate();
    const shown = [
      g.leadNote(),
      g.leadNote(),
      (tick(LEAD_NOTE_GAP_MS - 1), g.leadNote()),
      (tick(1), g.leadNote()),
    ];
    expect(shown).toEqual([true, false, false, true]);
  });

  test("the question names the host of a web address and the whole of a mail or phone one", () => {
    expect(openQuestion("https://user:pw@shop.example:8443/a?b")).toBe(
      "Сайт просит открыть shop.example:8443. Открыть в браузере?",
    );
    expect(openQuestion("tel:+79990000000")).toBe(
      "Сайт просит открыть tel:+79990000000. Открыть в браузере?",
    );
  });
});
