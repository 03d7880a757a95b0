import type * as CatalogModule from "./index";

vi.mock("../service/api", () => ({ api: vi.fn() }));
vi.mock("../state/cache", () => ({ cacheGet: vi.fn(), cacheSet: vi.fn() }));
vi.mock("../state/pending", () => ({ setNoticeModels: vi.fn() }));

// Each test gets a fresh catalogue: appended models live for the page's life.
async function load() {
  vi.resetModules();
  vi.resetAllMocks();
  const catalog: typeof CatalogModule = await import("./index");
  const { api } = await import("../service/api");
  const cache = await import("../state/cache");
  return {
    catalog,
    api: vi.mocked(api),
    cacheGet: vi.mocked(cache.cacheGet),
    cacheSet: vi.mocked(cache.cacheSet),
  };
}

function recordUpdates() {
  const seen: string[][] = [];
  const on = (e: Event) => seen.push((e as CustomEvent<string[]>).detail);
  window.addEventListener("catalog-updated", on);
  return { seen, stop: () => window.removeEventListener("catalog-updated", on) };
}

const serviceModel = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  name: `Model ${id}`,
  kind: "text",
  bucket: "fast",
  weight: 1,
  letter: "N",
  color: "#123456",
  caps: ["text"],
  ...extra,
});

describe("built-in catalogue", () => {
  test("holds 176 models in kind order with the bucket split and every field", async () => {
    const { catalog } = await load();
    const models = catalog.modelCatalog.models;
    expect(models).toHaveLength(176);
    const runs: [string, number][] = [];
    for (const m of models) {
      const last = runs[runs.length - 1];
      if (last && last[0] === m.kind) last[1]++;
      else runs.push([m.kind, 1]);
    }
    expect(runs).toEqual([
      ["text", 120],
      ["image", 26],
      ["video", 20],
      ["music", 3],
      ["voice", 7],
    ]);
    const text = catalog.modelsOfKind("text");
    expect(["fast", "top", "premium"].map((b) => text.filter((m) => m.bucket === b).length)).toEqual([
      59, 49, 12,
    ]);
    expect(new Set(models.map((m) => m.id)).size).toBe(176);
    expect(models.slice(0, 3).map((m) => m.id)).toEqual(["gpt-6.1", "gpt-6-mini", "gpt-6.1-thinking"]);
    expect(models[175].id).toBe("elevenlabs-v2");
    const flags = ["audio", "audioToggle", "refs", "i2v", "instrumental", "seed", "negative", "advanced"];
    for (const m of models) {
      expect(m.color, m.id).toMatch(/^#[0-9A-Fa-f]{6}$/);
      expect(m.letter.length, m.id).toBeGreaterThan(0);
      expect(m.letter.length, m.id).toBeLessThanOrEqual(2);
      expect(typeof m.weight).toBe("number");
      if (m.kind === "text") {
        expect(m.media, m.id).toBeUndefined();
        continue;
      }
      expect(m.bucket).toBe("media");
      for (const f of flags) expect(typeof m.media![f as "audio"], `${m.id}.${f}`).toBe("boolean");
      expect(Object.keys(m.media!.prices).length, m.id).toBeGreaterThan(0);
      expect(m.media!.skin.c1).toMatch(/^#[0-9A-Fa-f]{6}$/);
    }
    expect(catalog.modelsById["gpt-6.1"]).toMatchObject({
      name: "GPT-6.1",
      vendor: "OpenAI",
      letter: "G",
      color: "#10A37F",
      caps: ["text", "code", "vision", "files"],
      popular: true,
      bucket: "top",
    });
  });

  test("has the 8 topics in order, each listing built-in models", async () => {
    const { catalog } = await load();
    const topics = catalog.modelCatalog.topics;
    expect(topics.map((t) => [t.key, t.title, t.models.length])).toEqual([
      ["text", "Тексты и чат", 17],
      ["code", "Код", 12],
      ["search", "Поиск в интернете", 6],
      ["reasoning", "Сложные задачи", 9],
      ["image", "Картинки", 16],
      ["video", "Видео", 14],
      ["music", "Музыка", 2],
      ["voice", "Озвучка", 4],
    ]);
    for (const t of topics) {
      expect(t.examples.length, t.key).toBeGreaterThanOrEqual(2);
      expect(t.examples.length, t.key).toBeLessThanOrEqual(4);
      for (const { id, best } of t.models) {
        expect(catalog.modelsById[id], `${t.key}: ${id}`).toBeDefined();
        expect(best).not.toBe("");
      }
    }
    expect(topics.slice(0, 4).map((t) => t.examples[0])).toEqual([
      "Напиши вежливый отказ клиенту, который просит скидку 50%",
      "Напиши функцию на TypeScript, которая форматирует сумму в рубли: 149429 → «149 429 ₽»",
      "Что нового в ИИ за последнюю неделю? Коротко, со ссылками",
      "Реши задачу по шагам и проверь ответ:",
    ]);
  });

  test("veo-3.1-lite offers every duration with every resolution", async () => {
    const { catalog } = await load();
    const veo = catalog.modelsById["veo-3.1-lite"]!;
    expect(Object.keys(veo.media!.prices)).toEqual([
      "8|720p||",
      "8|1080p||",
      "8|4K||",
      "6|720p||",
      "6|1080p||",
      "6|4K||",
      "4|720p||",
      "4|1080p||",
      "4|4K||",
    ]);
    expect(Object.keys(catalog.modelsById["ideogram-edit"]!.media!.prices)).toEqual([
      "|Баланс|1|",
      "|Быстро|1|",
      "|Качество|1|",
    ]);
  });
});

describe("syncCatalog", () => {
  test("appends a new model, ignores a built-in id and a media model without media, and caches", async () => {
    const { catalog, api, cacheGet, cacheSet } = await load();
    cacheGet.mockResolvedValue(undefined);
    api.mockResolvedValue({
      models: [
        serviceModel("fresh-1", { popular: 1 }),
        serviceModel("gpt-6.1", { name: "Changed" }),
        serviceModel("pic-1", { kind: "image" }),
      ],
    });
    const updates = recordUpdates();
    await catalog.syncCatalog();
    updates.stop();

    expect(api).toHaveBeenCalledWith("/api/app/catalog");
    expect(catalog.modelCatalog.models).toHaveLength(177);
    expect(catalog.modelCatalog.models[176]).toMatchObject({
      id: "fresh-1",
      blurb: "",
      vendor: "",
      popular: true,
    });
    expect(catalog.modelsById["gpt-6.1"]!.name).toBe("GPT-6.1");
    expect(catalog.modelsById["pic-1"]).toBeUndefined();
    expect(updates.seen).toEqual([["fresh-1"]]);
    expect(cacheSet).toHaveBeenCalledTimes(1);
    expect(cacheSet.mock.calls[0][0]).toBe("app_catalog");
    expect((cacheSet.mock.calls[0][1] as { id: string }[]).map((m) => m.id)).toEqual(["fresh-1"]);
  });

  test("appends the cached models first and reports all appended ids on each append", async () => {
    const { catalog, api, cacheGet, cacheSet } = await load();
    cacheGet.mockResolvedValue([serviceModel("old-1")]);
    api.mockResolvedValue({ models: [serviceModel("old-1"), serviceModel("new-2")] });
    const updates = recordUpdates();
    await catalog.syncCatalog();
    updates.stop();
    expect(updates.seen).toEqual([["old-1"], ["old-1", "new-2"]]);
    expect((cacheSet.mock.calls[0][1] as { id: string }[]).map((m) => m.id)).toEqual(["old-1", "new-2"]);
    expect(
      catalog
        .modelsOfKind("text")
        .slice(-2)
        .map((m) => m.id),
    ).toEqual(["old-1", "new-2"]);
  });

  test.each([
    ["an empty list", () => Promise.resolve({ models: [] })],
    ["no list", () => Promise.resolve({ models: "x" })],
    ["an unreachable service", () => Promise.reject(new Error("offline"))],
  ])("leaves catalogue and cache alone on %s", async (_, reply) => {
    const { catalog, api, cacheGet, cacheSet } = await load();
    cacheGet.mockRejectedValue(new Error("unreadable"));
    api.mockImplementation(reply);
    await expect(catalog.syncCatalog()).resolves.toBeUndefined();
    expect(catalog.modelCatalog.models).toHaveLength(176);
    expect(cacheSet).not.toHaveBeenCalled();
  });

  test("keeps a service colour only when it is #RRGGBB", async () => {
    const { catalog } = await load();
    catalog.appendModels([
      serviceModel("c-ok", { color: "#A1b2C3" }),
      serviceModel("c-bad", { color: "red; background-image: url(https://x)" }),
      serviceModel("c-skin", {
        kind: "video",
        media: { skin: { c1: "url(x)", c2: "#00FF00", cta: "Go" } },
      }),
    ]);
    expect(catalog.modelsById["c-ok"]!.color).toBe("#A1b2C3");
    expect(catalog.modelsById["c-bad"]!.color).toBe(catalog.FALLBACK_COLOR);
    expect(catalog.modelsById["c-skin"]!.media!.skin).toMatchObject({
      c1: catalog.FALLBACK_COLOR,
      c2: "#00FF00",
      cta: "Go",
    });
  });

  test("rejects entries that miss a required field and ids inherited from objects", async () => {
    const { catalog } = await load();
    const bad = [
      null,
      "x",
      serviceModel("b1", { weight: "1" }),
      serviceModel("b2", { caps: "text" }),
      serviceModel("b3", { kind: "film" }),
      serviceModel("b4", { letter: undefined }),
    ];
    expect(catalog.appendModels(bad)).toBe(0);
    expect(catalog.appendModels({ models: [] })).toBe(0);
    expect(catalog.appendModels([serviceModel("constructor"), serviceModel("toString")])).toBe(2);
  });
});

describe("option keys and actions", () => {
  test("optionKey falls back to the first duration and resolution", async () => {
    const { catalog } = await load();
    const veo = catalog.modelsById["veo-3.1-lite"]!;
    const kling = catalog.modelsById["kling-4"]!;
    const image = {
      ...catalog.modelsById["seedream-5"]!,
      media: { ...catalog.modelsById["seedream-5"]!.media! },
    };
    expect(catalog.optionKey(veo, {})).toBe("8|720p||");
    expect(catalog.optionKey(veo, { duration: 4, resolution: "4K" })).toBe("4|4K||");
    expect(catalog.optionKey(kling, {})).toBe("5|720p||a");
    expect(catalog.optionKey(kling, { audio: false })).toBe("5|720p||n");
    expect(catalog.optionKey(image, { count: 3, resolution: "2K" })).toBe("|2K|3|");
    expect(catalog.optionKey(catalog.modelsById["remove-bg"]!)).toBe("||1|");
    expect(catalog.optionKey(catalog.modelsById["suno"]!)).toBe("|||");
  });

  test("availableActions follows the source's resolution and sound", async () => {
    const { catalog } = await load();
    const veo = catalog.modelsById["veo-3.1-lite"]!;
    const suno = catalog.modelsById["suno"]!;
    const ids = (list: { id: string }[]) => list.map((a) => a.id);
    expect(ids(catalog.availableActions(veo, { task: "t1", res: "720p", sound: true }))).toEqual([
      "extend",
      "4k",
    ]);
    expect(ids(catalog.availableActions(veo, { task: "t1", res: "4K" }))).toEqual(["extend"]);
    expect(ids(catalog.availableActions(veo, { res: "720p" }))).toEqual([]);
    expect(ids(catalog.availableActions(suno, { task: "t2" }))).toEqual([]);
    expect(catalog.availableActions(suno, { task: "t2", audio: "/api/media/a.mp3" })).toHaveLength(6);
    expect(ids(catalog.availableActions(catalog.modelsById["gpt-6.1"]!, { task: "t" }))).toEqual([]);
  });

  test("actionKeyExists defaults to the first length and the last target", async () => {
    const { catalog } = await load();
    const [extend, upscale] = catalog.modelsById["grok-imagine"]!.media!.actions!;
    expect(catalog.actionKeyExists(extend, { res: "720p", sound: false })).toBe(true);
    expect(catalog.actionKeyExists(extend, { res: "720p" }, 8)).toBe(false);
    expect(catalog.actionKeyExists(upscale, { res: "480p" })).toBe(true);
    expect(catalog.actionKeyExists(upscale, { res: "720p" }, undefined, "720p")).toBe(false);
    expect(catalog.actionKeyExists(upscale, { res: "480p" }, undefined, "4K")).toBe(false);
  });
});
