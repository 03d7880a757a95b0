import { describe, expect, it } from "vitest";
import {
  assistantSeed,
  avatarGlyph,
  catalogQuery,
  chatsText,
  colorOfStyle,
  fileSizeText,
  filesText,
  isSafeImageSource,
  metaItems,
  parseCatalogPage,
  rowIdOf,
  statusText,
  votesOf,
  type AssistantRecord,
} from "./model";
import { roles, assistants } from "./data";
import { avatarChoice, savedText } from "./AssistantEditor";
import { formBody } from "./service";
import { sleep } from "../../core/service/clock";

const models = { "gpt-6.1": { name: "GPT-6.1" } };
const entry = (over: Partial<AssistantRecord>): AssistantRecord => ({
  id: "as_00000001",
  name: "Юрист",
  ...over,
});

describe("texts", () => {
  it.each([
    [1, "1 чат"],
    [21, "21 чат"],
    [22, "22 чата"],
    [11, "11 чатов"],
    [12, "12 чатов"],
    [112, "112 чатов"],
    [0, "0 чатов"],
    [1021, "1 021 чат"],
  ])("%i chats read «%s»", (n, text) => expect(chatsText(n)).toBe(text));

  it.each([
    [{ blocked: true, visibility: "private", status: "approved" }, "Заблокирован модератором"],
    [{ visibility: "private", status: "approved" }, "Только для вас"],
    [{ visibility: "link", status: "rejected" }, "По ссылке"],
    [{ visibility: "public", status: "approved" }, "В каталоге"],
    [{ visibility: "public", status: "rejected", mod_note: "реклама" }, "Не прошёл проверку: реклама"],
    [{ visibility: "public", status: "rejected" }, "Не прошёл проверку"],
    [{ visibility: "public", status: "pending" }, "На проверке"],
    [{}, "На проверке"],
  ] as const)("status %j reads «%s»", (fields, text) => expect(statusText(entry(fields))).toBe(text));

  it.each([
    [1_500_000, "1,5 МБ"],
    [1_000_001, "1,0 МБ"],
    [1_000_000, "1000 КБ"],
    [400, "1 КБ"],
    [0, "1 КБ"],
    [2_600, "3 КБ"],
  ])("%i bytes read %s", (size, text) => expect(fileSizeText(size)).toBe(text));

  it.each([
    [0, "без файлов"],
    [1, "1 файл в базе знаний"],
    [3, "3 файла в базе знаний"],
    [5, "5 файлов в базе знаний"],
    [11, "11 файлов в базе знаний"],
  ])("%i knowledge files read «%s»", (n, text) => expect(filesText(n)).toBe(text));

  it.each([
    [entry({ meta: ["Право", "21 чат"], category: "law", uses: 5 }), ["Право", "21 чат"]],
    [entry({ meta: [] }), []],
    [
      entry({ category: "law", author: "Мария", uses: 21, up: 3, down: 1, model_id: "gpt-6.1" }),
      ["Право и документы", "Мария", "21 чат", "75% нравится", "GPT-6.1"],
    ],
    [entry({ uses: 22, stats: { up: 1, down: 2 } }), ["22 чата", "33% нравится"]],
    [entry({ category: "nope", author: " ", uses: 112, up: 0, down: 0, model_id: "auto" }), ["112 чатов"]],
    [entry({ model_id: "gone-model" }), []],
  ])("meta line %#", (e, items) => expect(metaItems(e, models)).toEqual(items));

  it.each([
    [{ kind: "letter", v: "", color: "#D4F36B" }, "юрист", "Ю"],
    [{ kind: "letter", v: "q", color: "#D4F36B" }, "юрист", "Q"],
    [{ kind: "letter", v: "", color: "#D4F36B" }, "  ", "А"],
    [{ kind: "emoji", v: "", color: "#D4F36B" }, "юрист", "🙂"],
    [{ kind: "emoji", v: "📚", color: "#D4F36B" }, "юрист", "📚"],
  ] as const)("the avatar %j of «%s» draws %s", (avatar, name, glyph) =>
    expect(avatarGlyph(avatar, name)).toBe(glyph),
  );

  it("votes fall back to the statistics, then 0; only 1 and -1 count as one's own", () => {
    expect(votesOf(entry({ up: 2, stats: { up: 9, down: 4 }, mine: 1 }))).toEqual({
      up: 2,
      down: 4,
      mine: 1,
    });
    expect(votesOf(entry({ mine: 7 }))).toEqual({ up: 0, down: 0, mine: 0 });
  });
});

describe("the catalogue query", () => {
  it.each([
    [{ q: "", category: null, sort: "popular" }, "/api/assistants/catalog", "/assistants"],
    [
      { q: "  договор  ", category: null, sort: "popular" },
      "/api/assistants/catalog?q=договор",
      "/assistants?q=договор",
    ],
    [
      { q: " ", category: "law", sort: "new" },
      "/api/assistants/catalog?category=law&sort=new",
      "/assistants?c=law&sort=new",
    ],
    [
      { q: "я".repeat(100), category: null, sort: "rating" },
      `/api/assistants/catalog?q=${"я".repeat(80)}&sort=rating`,
      null,
    ],
  ] as const)("%j", (filter, api, web) => {
    const got = catalogQuery(filter);
    expect(decodeURIComponent(got.api)).toBe(api);
    if (web) expect(decodeURIComponent(got.web)).toBe(web);
  });
});

describe("addresses", () => {
  it.each([
    ["/assistants/as_abc12345", "as_abc12345"],
    ["https://app.localhost/assistants/as_abc12345/", "as_abc12345"],
    ["/assistants/as_abc12345?from=list", "as_abc12345"],
    ["/assistants/as_ABC12345", null],
    ["/assistants/as_abc", null],
    ["javascript:alert(1)//assistants/as_abc12345", null],
    ["//evil.example/assistants/as_abc12345", null],
    ["/assistants/as_abc12345/../../x", null],
    ["/x/assistants/as_abc12345", null],
    [null, null],
  ])("the row address %s gives %s", (href, id) => expect(rowIdOf(href)).toBe(id));

  it.each([
    ["https://cdn.example/a.png", true],
    ["http://cdn.example/a.png", true],
    ["/api/media/f1/a.png", true],
    ["//evil.example/a.png", false],
    ["/\\evil.example/a.png", false],
    ["javascript:alert(1)", false],
    ["data:image/png;base64,AAAA", false],
    ["a.png", false],
    ["", false],
  ])("the image source %s is safe: %s", (src, ok) => expect(isSafeImageSource(src)).toBe(ok));

  it.each([
    ["width:36px;background: #B9C3FF", "#B9C3FF"],
    ["background-color:#ffc27a;color:#000000", "#ffc27a"],
    ["color:#123456", "#D4F36B"],
    ["background:#12345", "#D4F36B"],
    [null, "#D4F36B"],
  ])("the colour of «%s» is %s", (style, color) => expect(colorOfStyle(style)).toBe(color));
});

describe("the web catalogue page", () => {
  const page = `<!doctype html><html><head><script>window.__ran = 1</script></head><body>
    <a class="ac-row" href="/assistants/as_00000012">
      <span class="asst-av" style="background:#B9C3FF"> Ю </span>
      <span class="ac-txt"><b>Юрист по аренде</b><small>Проверяет договор</small></span>
      <span class="ac-meta"><span>Право и документы</span><span> </span><span>21 чат</span><em>реклама</em><i><span>вложенный</span></i></span>
    </a>
    <a class="ac-row" href="https://app.localhost/assistants/as_00000013">
      <span class="asst-av" style="background:#9FD8FF"><img src="/api/media/x.png" onerror="window.__ran = 2"></span>
      <span class="ac-txt"><small>без имени</small></span>
    </a>
    <a class="ac-row" href="/assistants/as_00000014"><span class="asst-av">📚</span><span class="ac-txt"><b>Английский</b></span></a>
    <a class="ac-row" href="/assistants/as_00000015"><span class="asst-av"><img src="javascript:alert(1)"></span><span class="ac-txt"><b>Плохая картинка</b></span></a>
    <a class="ac-row" href="javascript:window.__ran=3//assistants/as_00000016"><span class="ac-txt"><b>Подложная</b></span></a>
    <div class="ac-row"><a href="/assistants/as_00000017">не ссылка-строка</a></div>
    <img src="nowhere.png" onerror="window.__ran = 4">
  </body></html>`;

  it("reads rows with safe ids, images and texts, and runs nothing of the page", async () => {
    const entries = parseCatalogPage(page);
    expect(entries).toEqual([
      {
        id: "as_00000012",
        name: "Юрист по аренде",
        description: "Проверяет договор",
        avatar: { kind: "letter", v: "Ю", color: "#B9C3FF" },
        meta: ["Право и документы", "21 чат"],
      },
      {
        id: "as_00000013",
        name: "Ассистент",
        description: "без имени",
        avatar: { kind: "image", v: "/api/media/x.png", color: "#9FD8FF" },
        meta: [],
      },
      {
        id: "as_00000014",
        name: "Английский",
        description: "",
        avatar: { kind: "emoji", v: "📚", color: "#D4F36B" },
        meta: [],
      },
      {
        id: "as_00000015",
        name: "Плохая картинка",
        description: "",
        avatar: { kind: "letter", v: "П", color: "#D4F36B" },
        meta: [],
      },
    ]);
    await sleep(50);
    expect((window as { __ran?: number }).__ran).toBeUndefined();
  });
});

describe("chat seeds", () => {
  const record = entry({
    model_id: "gpt-6.1",
    starters: ["Первый", "Второй", "Третий"],
    avatar: { kind: "letter", v: "Ю", color: "#B9C3FF" },
    search: true,
  });

  it("a pressed starter goes first, the others follow in order", () => {
    expect(assistantSeed(record, models, "Третий").asst?.starters).toEqual(["Третий", "Первый", "Второй"]);
    expect(assistantSeed(record, models).asst?.starters).toEqual(["Первый", "Второй", "Третий"]);
  });

  it.each([
    ["gpt-6.1", "gpt-6.1", "gpt-6.1"],
    ["auto", "auto", "auto"],
    ["gone-model", "auto", "gone-model"],
    [undefined, "auto", "auto"],
  ])("model_id %s starts on %s", (model_id, model, kept) => {
    const seed = assistantSeed({ id: "as_00000001", name: "Ю", model_id }, models);
    expect(seed.model).toBe(model);
    expect(seed.asst).toMatchObject({ model_id: kept, search: false, starters: [] });
  });
});

describe("the editor's rules", () => {
  const file = (type: string, size: number) => ({ name: "a", type, data: new Uint8Array(0), size });

  it.each([
    [[file("image/png", 3 * 1024 * 1024)], "Картинка больше 2 МБ"],
    [[file("image/png", 2_097_152)], null],
    [[file("application/pdf", 10), file("image/webp", 10)], null],
    [[file("image/svg+xml", 10)], "Подойдёт картинка PNG, JPG, WebP или GIF до 2 МБ"],
    [[], "Подойдёт картинка PNG, JPG, WebP или GIF до 2 МБ"],
  ])("avatar choice %#", (files, refused) => {
    const got = avatarChoice(files);
    if (refused) expect(got).toBe(refused);
    else expect(typeof got).toBe("object");
  });

  it.each([
    ["pending", "public", "Сохранено и отправлено на проверку"],
    ["rejected", "public", "Сохранено, но в каталог не принят - см. замечания"],
    ["rejected", "link", "Сохранено"],
    ["approved", "public", "Сохранено"],
    [undefined, "private", "Сохранено"],
  ] as const)("a save with status %s on %s reads «%s»", (status, visibility, text) =>
    expect(savedText(status, visibility)).toBe(text),
  );

  it("sends starters trimmed, without the blank ones", () => {
    const body = formBody({
      name: "Ю",
      avatar: { kind: "letter", v: "", color: "#D4F36B" },
      description: "",
      instructions: "",
      starters: ["  ", "Привет ", ""],
      model_id: "auto",
      search: false,
      category: "other",
      visibility: "private",
    });
    expect(body.starters).toEqual(["Привет"]);
  });
});

describe("the data", () => {
  it("has eight roles with thirty templates, placeholders in each, and seven built-in assistants", () => {
    expect(roles.map((r) => r.items.length)).toEqual([4, 4, 4, 4, 4, 3, 3, 4]);
    for (const t of roles.flatMap((r) => r.items)) expect(t.prompt).toMatch(/\[[^\]]+\]/);
    expect(roles[0].title).toBe("Юрист");
    expect(assistants.map((a) => a.id)).toEqual([
      "wb-card",
      "reviews",
      "smm",
      "legal",
      "photo-doc",
      "meeting",
      "translator",
    ]);
  });
});
