// The picture form's rules, the mask painter's arithmetic and snapshots, the characters' prompt
// line and pictures with their cache (against the stand-in), and the media library's names, links
// and queries.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { modelsById } from "../../core/catalog";
import type { LocalFile } from "../../core/files";
import type { Attachment } from "../../core/types";
import { startChatStandin, type ChatStandin } from "../../core/testing/signedIn";
import {
  forgetHeroes,
  heroPictures,
  heroPromptLine,
  loadHeroes,
  savedRefs,
  voiceOfValue,
  voiceValue,
  type Hero,
} from "../heroes/heroes";
import {
  NO_ROOM_TEXT,
  attachmentsForModel,
  imageMedia,
  imageRefusal,
  optionsForModel,
  picturesToTake,
  tileRatio,
  withHero,
  withUploaded,
} from "./imageKit";
import { libraryDate, libraryFileName, libraryPath, librarySize, toolLink } from "../library/library";
import { UndoStack, displayScale, packMask, strokeWidth, unpackMask } from "./maskPaint";

const anya: Hero = {
  id: "h1",
  name: "Аня",
  kind: "person",
  refs: ["/s.png", "/p1.jpg", "/p2.jpg"],
  sheet: "/s.png",
  look: "",
  note: "",
  voice: null,
};
const att = (url: string, type = "image/png"): Attachment => ({ url, name: url, type, size: 0 });
const file = (name: string, type: string): LocalFile => ({ name, type, data: new Uint8Array([1]) });
const model = (id: string) => modelsById[id]!;

describe("characters", () => {
  test.each([
    [{ name: "Аня", look: "", note: "" }, "«Аня» - тот же герой, что на фото-референсах."],
    [
      { name: "Аня", look: "рыжая, веснушки", note: "" },
      "«Аня» - тот же герой, что на фото-референсах: рыжая, веснушки.",
    ],
    [{ name: "Кот", look: "", note: "в плаще" }, "«Кот» - тот же герой, что на фото-референсах. в плаще."],
    [
      { name: "Кот", look: "рыжий", note: "в плаще" },
      "«Кот» - тот же герой, что на фото-референсах: рыжий. в плаще.",
    ],
  ])("the prompt line of %o", (hero, line) => {
    expect(heroPromptLine(hero)).toBe(line);
  });

  test.each([
    [anya, 4, ["/s.png", "/p1.jpg", "/p2.jpg"]],
    [{ ...anya, refs: ["/p1.jpg", "/s.png"] }, 2, ["/s.png", "/p1.jpg"]],
    [{ ...anya, sheet: null, refs: ["/p1.jpg", "/p2.jpg"] }, 1, ["/p1.jpg"]],
    [anya, 0, []],
    [anya, -1, []],
  ])("the pictures of %o, at most %i", (hero, n, urls) => {
    const pictures = heroPictures(hero, n);
    expect(pictures.map((p) => p.url)).toEqual(urls);
    pictures.forEach((p, i) =>
      expect(p).toEqual({ url: urls[i], name: `Аня-${i + 1}.jpg`, type: "image/jpeg", size: 0 }),
    );
  });

  test("a person with three photos and a sheet keeps the sheet and the first two; voices read back", () => {
    expect(savedRefs("/s.png", ["/a", "/b", "/c"])).toEqual(["/s.png", "/a", "/b"]);
    expect(savedRefs(null, ["/a", "/b", "/c"])).toEqual(["/a", "/b", "/c"]);
    for (const v of [null, { my: "v1" }, { model: "gemini-tts", voice: "Kore|2" }] as const) {
      expect(voiceOfValue(voiceValue(v))).toEqual(v);
    }
  });
});

describe("the character cache", () => {
  let s: ChatStandin;
  beforeAll(async () => (s = await startChatStandin()));
  afterAll(() => s.stop());

  test("fresh for a minute, reloaded when forced, empty after a failure", async () => {
    await s.signIn();
    forgetHeroes();
    let now = 1_000_000;
    const clock = () => now;
    const gets = async () =>
      (await s.log()).filter((r) => r.method === "GET" && r.path === "/api/heroes").length;
    expect(await loadHeroes(false, clock)).toEqual([]);
    now += 59_000;
    await loadHeroes(false, clock);
    expect(await gets()).toBe(1);
    await loadHeroes(true, clock);
    expect(await gets()).toBe(2);
    now += 60_000;
    await s.script({ path: "/api/heroes", status: 500, body: { error: "сбой" } });
    expect(await loadHeroes(false, clock)).toEqual([]);
    expect(await gets()).toBe(3);
  });
});

describe("image form", () => {
  test("count, aspect and resolution follow the model; the mask goes", () => {
    const o = optionsForModel(
      { count: 3, negative: "", aspect: "21:9", resolution: "4K", mask: "data:" },
      model("qwen-image-3-pro"),
    );
    expect(o).toEqual({ count: 2, negative: "", aspect: "21:9", resolution: "1K" });
    expect(optionsForModel(o, model("remove-bg"))).toEqual({ count: 1, negative: "" });
  });

  test.each([
    ["ideogram-edit", 1],
    ["nano-banana", 3],
    ["grok-imagine-image-2", 0],
  ])("three references on %s keep %i", (id, kept) => {
    expect(attachmentsForModel([att("/a"), att("/b"), att("/c")], model(id))).toHaveLength(kept);
  });

  test("dropped files: a PDF is refused, five pictures give four, a text model refuses, a photo model takes one", () => {
    const five = [1, 2, 3, 4, 5].map((n) => file(`${n}.png`, "image/png"));
    expect(picturesToTake([file("cv.pdf", "application/pdf")], model("nano-banana"), 0)).toEqual({
      refusal: "Нужна картинка: JPG, PNG или WebP",
    });
    expect(picturesToTake(five, model("nano-banana"), 0)).toEqual({ take: five.slice(0, 4) });
    expect(picturesToTake(five, model("nano-banana"), 3)).toEqual({ take: five.slice(0, 1) });
    expect(picturesToTake(five, model("grok-imagine-image-2"), 0)).toEqual({
      refusal: "Grok Imagine Image 2 рисует только по тексту - выберите модель с референсами",
    });
    expect(picturesToTake(five, model("remove-bg"), 0)).toEqual({ take: five.slice(0, 1) });
    expect(withUploaded([att("/a")], [att("/b")], model("remove-bg"))).toEqual([att("/b")]);
    expect(
      withUploaded([att("/a"), att("/b"), att("/c")], [att("/d"), att("/e")], model("nano-banana")),
    ).toHaveLength(4);
  });

  test("a character with a sheet and two photos adds one picture beside three others, and its line once", () => {
    const three = [att("/x"), att("/y"), att("/z")];
    const once = withHero(three, "на пляже", anya);
    expect(once.atts.map((a) => a.url)).toEqual(["/x", "/y", "/z", "/s.png"]);
    expect(once.prompt).toBe("«Аня» - тот же герой, что на фото-референсах.\nна пляже");
    const twice = withHero(once.atts, once.prompt, anya);
    expect(twice.prompt).toBe(once.prompt);
    expect(twice.atts.map((a) => a.url)).toEqual(["/x", "/y", "/z", "/s.png"]);
    const full = withHero([...three, att("/w")], "", anya);
    expect(full.noRoom).toBe(true);
    expect(NO_ROOM_TEXT).toMatch(/^Места для фото больше нет/);
  });

  test.each([
    ["remove-bg", "", [], undefined, "Загрузите фото"],
    ["ideogram-edit", "лодка", [att("/p")], undefined, "Выделите область, которую нужно заменить"],
    ["ideogram-edit", " ", [att("/p")], "data:", "Опишите картинку"],
    ["ideogram-edit", "лодка", [att("/p")], "data:", null],
    ["remove-bg", "", [att("/p")], undefined, null],
    ["nano-banana", "  ", [], undefined, "Опишите картинку"],
  ])("%s with prompt %j is refused with %s", (id, prompt, atts, mask, refusal) => {
    expect(imageRefusal({ busy: false, prompt, atts, mask, model: model(id) })).toBe(refusal);
  });

  test("the option record leaves out an empty negative and no mask; tiles take the aspect", () => {
    expect(imageMedia({ count: 2, negative: "  ", aspect: "1:1" })).toEqual({ count: 2, aspect: "1:1" });
    expect(imageMedia({ count: 1, negative: " пальцы ", mask: "data:m" })).toEqual({
      count: 1,
      negative: "пальцы",
      mask: "data:m",
    });
    expect([tileRatio("16:9"), tileRatio("0:1"), tileRatio(undefined)]).toEqual(["16 / 9", "1 / 1", "1 / 1"]);
  });
});

describe("mask painting", () => {
  test("a 4,000 × 3,000 photo in 1,280 × 800 shows at 0.176; a size of 48 paints 192 px", () => {
    expect(displayScale(4000, 3000, 1280, 800)).toBeCloseTo(0.176, 3);
    expect(displayScale(400, 300, 1280, 800)).toBe(1);
    expect(strokeWidth(48, 4000, 3000)).toBe(192);
  });

  test("snapshots keep one bit a pixel and come back black and white", () => {
    const rgba = new Uint8ClampedArray([
      0, 0, 0, 255, 255, 255, 255, 255, 127, 127, 127, 255, 200, 200, 200, 255,
    ]);
    const bits = packMask(rgba, 4);
    expect(bits).toEqual(new Uint8Array([0b101]));
    expect(Array.from(unpackMask(bits, 4))).toEqual([
      0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255,
    ]);
  });

  test("twenty-one steps keep the last twenty; a byte cap drops the oldest first", () => {
    const stack = new UndoStack();
    for (let i = 0; i < 21; i++) stack.push(new Uint8Array([i]));
    expect(stack.size).toBe(20);
    const seen: number[] = [];
    for (let s = stack.pop(); s; s = stack.pop()) seen.push(s[0]);
    expect(seen).toEqual(Array.from({ length: 20 }, (_, i) => 20 - i));

    const capped = new UndoStack(20, 3_000_000);
    for (let i = 0; i < 5; i++) capped.push(new Uint8Array(1_500_000).fill(i));
    expect(capped.size).toBe(2);
    expect(capped.byteLength).toBe(3_000_000);
    expect(capped.pop()![0]).toBe(4);
  });
});

describe("media library", () => {
  test.each([
    [{ title: "Кот", url: "/api/media/f/cat.PNG?x=1", type: "image" }, "Кот.png"],
    [{ title: "кот.PNG", url: "/api/media/f/cat.png", type: "image" }, "кот.PNG"],
    [{ title: "Песня", url: "/api/media/f/song", type: "audio" }, "Песня.mp3"],
    [{ title: "Отчёт.docx", url: "/api/media/f/abc", type: "file" }, "Отчёт.docx"],
    [{ title: "", chatTitle: "Чат: про/котов?", url: "/v", type: "video" }, "Чат про котов.mp4"],
    [{ title: 'a<b>|"c"\n\td', url: "/f", type: "file" }, "a b c d.bin"],
    [{ title: "???", url: "/x.webp", type: "image" }, "Квелт.webp"],
    [{ title: "я".repeat(90), url: "/x.png", type: "image" }, "я".repeat(80) + ".png"],
  ] as const)("%o is saved as %s", (item, name) => {
    expect(libraryFileName(item)).toBe(name);
  });

  test.each([
    ["https://app.localhost/video?tab=dub&job=j-42", { tab: "dub", job: "j-42" }],
    ["/video?tab=clips&tab=dub", { tab: "clips" }],
    ["/video?tab=clips&job=", { tab: "clips" }],
    ["/video?tab=dub&job=%2E%2E%2Fadmin", null],
    ["/video?tab=Dub&job=1", null],
    ["/video?job=1", null],
    [undefined, null],
  ])("the link %s opens %o", (href, link) => {
    expect(toolLink(href)).toEqual(link);
  });

  test("queries, sizes and dates", () => {
    expect(libraryPath("", null)).toBe("/api/library");
    expect(libraryPath("video", null)).toBe("/api/library?type=video");
    expect(libraryPath("", "a&b=c")).toBe("/api/library?before=a%26b%3Dc");
    expect([librarySize(300), librarySize(1_572_864), librarySize(1023 * 1024)]).toEqual([
      "1 КБ",
      "1,5 МБ",
      "1023 КБ",
    ]);
    const now = new Date(2026, 5, 10);
    expect(libraryDate(new Date(2026, 2, 5).getTime(), now)).toBe("5 мар.");
    expect(libraryDate(new Date(2025, 2, 5).getTime(), now)).toBe("5 мар. 2025");
  });
});
