// The rules of a letter icon and of the search fields, the picture types, and the icon picture of a
// chat against the stand-in: fetched again on "qelt:site-icon", its old object URL released.
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { startChatStandin, type ChatStandin } from "../../core/testing/signedIn";
import { pictureType } from "../pictures";
import { clipTo, counterDigits, lengthCounter, readMetrika, SEO_DESCRIPTION_MAX, SEO_TITLE_MAX } from "./seo";
import {
  announceIconChange,
  clipLetters,
  homeScreenLabel,
  letterIcon,
  useSiteIcon,
  type IconSpec,
  type SiteIconPicture,
} from "./siteIcon";
import { iconFileType } from "./SiteIconPanel";

const letter: IconSpec = { kind: "letter", text: "Кф", bg: "#2563EB", fg: "#FFFFFF", shape: "circle" };

describe("letter icon", () => {
  test.each([
    [
      "the title's first character on the defaults",
      null,
      "Кофейня",
      {},
      { text: "К", bg: "#121212", fg: "#FFFFFF", shape: "round" },
    ],
    [
      "an emoji title: its whole first code point",
      null,
      "🍕 Пицца",
      {},
      { text: "🍕", bg: "#121212", fg: "#FFFFFF", shape: "round" },
    ],
    [
      "no title: «С»",
      null,
      "   ",
      { shape: "square" },
      { text: "С", bg: "#121212", fg: "#FFFFFF", shape: "square" },
    ],
    [
      "the current letter icon kept",
      letter,
      "Кофейня",
      { shape: "round" },
      { ...letter, shape: "round", kind: undefined },
    ],
    [
      "a picture icon: the title's letter, its colours",
      { ...letter, kind: "image" },
      "Бар",
      {},
      { text: "Б", bg: "#2563EB", fg: "#FFFFFF", shape: "circle" },
    ],
    [
      "#D4F36B gives dark letters",
      letter,
      "",
      { bg: "#D4F36B" },
      { text: "Кф", bg: "#D4F36B", fg: "#121212", shape: "circle" },
    ],
    [
      "#F5F0E8 gives dark letters",
      null,
      "Бар",
      { bg: "#F5F0E8" },
      { text: "Б", bg: "#F5F0E8", fg: "#121212", shape: "round" },
    ],
    [
      "#ffffff in small letters gives dark letters",
      null,
      "Бар",
      { bg: "#ffffff" },
      { text: "Б", bg: "#ffffff", fg: "#121212", shape: "round" },
    ],
    [
      "a dark colour gives white letters",
      { ...letter, fg: "#121212" },
      "",
      { bg: "#7C3AED" },
      { text: "Кф", bg: "#7C3AED", fg: "#FFFFFF", shape: "circle" },
    ],
    [
      "typed text trimmed and cut to two characters",
      null,
      "Бар",
      { text: " 🍕🍔x " },
      { text: "🍕🍔", bg: "#121212", fg: "#FFFFFF", shape: "round" },
    ],
  ])("%s", (_what, spec, title, change, expected) => {
    const { kind: _kind, ...want } = expected as IconSpec;
    expect(letterIcon(spec as IconSpec | null, title, change as Parameters<typeof letterIcon>[2])).toEqual(
      want,
    );
  });

  test("a blank text changes nothing", () => {
    expect(letterIcon(letter, "Кофейня", { text: "   " })).toBeNull();
  });

  test.each([
    ["Ab", "Ab"],
    ["Abc", "Ab"],
    ["👍🏽", "👍🏽"],
    ["😀😀😀", "😀😀"],
  ])("at most two characters: %s", (typed, kept) => expect(clipLetters(typed)).toBe(kept));

  test("the home screen cuts the title to 12 characters", () => {
    expect(homeScreenLabel("Кофейня у парка")).toBe("Кофейня у па");
    expect(homeScreenLabel("😀".repeat(14))).toBe("😀".repeat(12));
  });

  test.each([
    [{ name: "logo.svg", type: "text/plain" }, "image/svg+xml"],
    [{ name: "LOGO.PNG", type: "" }, "image/png"],
    [{ name: "photo", type: "image/webp" }, "image/webp"],
    [{ name: "notes.txt", type: "text/plain" }, ""],
    [{ name: "clip.mp4", type: "video/mp4" }, ""],
  ])("upload type of %o", (file, type) =>
    expect(iconFileType({ ...file, data: new Uint8Array() })).toBe(type),
  );
});

describe("search fields", () => {
  test.each([
    ["a1b2-c3 ", "123"],
    ["98765432", "98765432"],
    ["счётчик", ""],
  ])("the counter number of %j keeps the digits", (typed, kept) => expect(counterDigits(typed)).toBe(kept));

  test("the counters are full at 70 and 200, and longer text stops there", () => {
    const long = "я".repeat(250);
    expect(lengthCounter(clipTo(long, SEO_TITLE_MAX), SEO_TITLE_MAX)).toBe("70/70");
    expect(lengthCounter(clipTo(long, SEO_DESCRIPTION_MAX), SEO_DESCRIPTION_MAX)).toBe("200/200");
    expect(lengthCounter("", SEO_TITLE_MAX)).toBe("0/70");
    // Characters, not the units of the string: an emoji or a rare letter is one, never cut in half.
    const wide = "☕🍰".repeat(50);
    expect(lengthCounter("Кофе ☕🍰", SEO_TITLE_MAX)).toBe("7/70");
    expect(clipTo(wide, SEO_TITLE_MAX)).toBe("☕🍰".repeat(35));
    expect(lengthCounter(clipTo("𝔸".repeat(80), SEO_TITLE_MAX), SEO_TITLE_MAX)).toBe("70/70");
  });

  test.each([
    [12345, "12345"],
    ["123abc", "123"],
    [-1, ""],
    [null, ""],
  ])("a stored counter %j reads as %j", (stored, read) => expect(readMetrika(stored)).toBe(read));
});

test.each([
  [[0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a], "image/png"],
  [[0xff, 0xd8, 0xff, 0xe0], "image/jpeg"],
  [[0x47, 0x49, 0x46, 0x38, 0x39, 0x61], "image/gif"],
  [[...new TextEncoder().encode("RIFF\0\0\0\0WEBPVP8 ")], "image/webp"],
  [[...new TextEncoder().encode('\uFEFF  <svg xmlns="http://www.w3.org/2000/svg"/>')], "image/svg+xml"],
  [[...new TextEncoder().encode('{"error":"x"}')], ""],
])("picture type of %j", (bytes, type) => expect(pictureType(Uint8Array.from(bytes))).toBe(type));

describe("icon picture", () => {
  let s: ChatStandin;
  beforeAll(async () => {
    s = await startChatStandin();
  });
  afterAll(() => s.stop());
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  test("fetched with the token, again on every icon change; a replaced or closed picture is released", async () => {
    await s.signIn();
    const seeded = (await s.control("POST", "/__standin/seed", {
      email: "anna@example.org",
      chats: [{ title: "Кафе", messages: [{ role: "user", content: "Кафе" }] }],
    })) as { chats: Array<{ id: string }> };
    const chatId = seeded.chats[0].id;
    let made = 0;
    const create = vi.fn((_blob: Blob) => "blob:icon-" + ++made);
    const revoke = vi.fn();
    Object.assign(URL, { createObjectURL: create, revokeObjectURL: revoke });
    const seen: SiteIconPicture[] = [];
    function Probe() {
      seen.push(useSiteIcon(chatId));
      return null;
    }
    const view = render(<Probe />);
    await waitFor(() => expect(seen.at(-1)?.url).toBe("blob:icon-1"));
    expect(create.mock.calls[0][0].type).toBe("image/png");

    await s.script({ path: "/api/sites/icon", method: "GET", status: 500, body: { error: "Сбой" } });
    act(() => announceIconChange());
    await waitFor(() => expect(seen.at(-1)).toMatchObject({ url: null, failed: true, version: 1 }));
    expect(revoke).toHaveBeenCalledWith("blob:icon-1");

    act(() => announceIconChange());
    await waitFor(() => expect(seen.at(-1)).toMatchObject({ url: "blob:icon-2", failed: false, version: 2 }));
    const gets = (await s.log()).filter((r) => r.method === "GET" && r.path.startsWith("/api/sites/icon?"));
    expect(gets.map((r) => [r.path, r.status])).toEqual(
      [0, 1, 2].map((v, i) => [`/api/sites/icon?chatId=${chatId}&v=${v}`, [200, 500, 200][i]]),
    );
    const headers = gets.map((r) => (r as unknown as { headers: Record<string, string> }).headers);
    expect(headers.every((h) => /^Bearer \S+/.test(h.authorization))).toBe(true);
    view.unmount();
    expect(revoke).toHaveBeenLastCalledWith("blob:icon-2");
  });
});
