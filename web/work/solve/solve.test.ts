// The photo solver's rules: the size photos are shrunk to, which photos of a batch are taken, the
// main button's rule and the texts shown and copied.
import { describe, expect, it } from "vitest";
import type { LocalFile } from "../../core/files";
import { sleep } from "../../core/service/clock";
import {
  PhotoBatches,
  addPhotos,
  canSend,
  copyText,
  NOT_A_PHOTO_TEXT,
  plainCut,
  recentLine,
  resultHeading,
  scaledSize,
  TOO_MANY_TEXT,
  UNREADABLE_TEXT,
  type Run,
} from "./solve";

const file = (name: string, type = "image/png"): LocalFile => ({ name, type, data: new Uint8Array([1]) });
const encode = async (f: LocalFile) => {
  if (f.name.startsWith("broken")) throw new Error("cannot decode");
  return "data:image/jpeg;base64," + f.name;
};

describe("photo scaling", () => {
  it.each([
    [4000, 3000, 1600, 1200],
    [3000, 4000, 1200, 1600],
    [800, 600, 800, 600],
    [1600, 1600, 1600, 1600],
    [1601, 1, 1600, 1],
    [5000, 3, 1600, 1],
    [3333, 2222, 1600, 1067],
  ])("%i×%i is drawn at %i×%i", (w, h, ew, eh) => {
    expect(scaledSize(w, h)).toEqual({ width: ew, height: eh });
  });
});

describe("a batch of photos", () => {
  it.each<[string, string[], LocalFile[], { photos: string[] } | { toast: string }]>([
    [
      "four chosen at once give three",
      [],
      [file("a"), file("b"), file("c"), file("d")],
      { photos: ["a", "b", "c"] },
    ],
    ["with two present, two chosen add one", ["x", "y"], [file("a"), file("b")], { photos: ["x", "y", "a"] }],
    ["a fourth is refused", ["x", "y", "z"], [file("a")], { toast: TOO_MANY_TEXT }],
    ["no picture at all", [], [file("a.pdf", "application/pdf")], { toast: NOT_A_PHOTO_TEXT }],
    [
      "other files are left out, letter case ignored",
      [],
      [file("n.txt", "text/plain"), file("a", "IMAGE/JPEG")],
      { photos: ["a"] },
    ],
    [
      "one undecodable photo keeps the whole batch out",
      ["x"],
      [file("a"), file("broken", "image/heic")],
      { toast: UNREADABLE_TEXT },
    ],
  ])("%s", async (_name, have, files, expected) => {
    const prefixed = have.map((h) => "data:image/jpeg;base64," + h);
    const outcome = await addPhotos(prefixed, files, encode);
    expect(outcome).toEqual(
      "photos" in expected ? { photos: expected.photos.map((p) => "data:image/jpeg;base64," + p) } : expected,
    );
  });
});

describe("the main button", () => {
  it.each<[Parameters<typeof canSend>, boolean]>([
    [["solve", 0, "x+1=", false], false],
    [["solve", 0, "x+1=2", false], true],
    [["solve", 0, "   x+1   ", false], false],
    [["solve", 1, "", false], true],
    [["check", 0, "длинный комментарий", false], false],
    [["check", 1, "", false], true],
    [["solve", 1, "x+1=2", true], false],
  ])("canSend%j is %s", (args, expected) => {
    expect(canSend(...args)).toBe(expected);
  });
});

describe("texts of a run", () => {
  const run: Run = { id: "r1", mode: "solve", subject: "physics", solution: "Шаги", answer: "$v = 5$ м/с" };

  it("copies the solution and, when there is one, a blank line and the answer", () => {
    expect(copyText(run)).toBe("Шаги\n\nОтвет: $v = 5$ м/с");
    expect(copyText({ ...run, answer: null })).toBe("Шаги");
  });

  it.each<[Run, string]>([
    [run, "Физика - решение"],
    [{ ...run, subject: "astrology" }, "Задача - решение"],
    [{ ...run, mode: "check" }, "Проверка решения"],
  ])("heading of %j", (r, heading) => expect(resultHeading(r)).toBe(heading));

  it("cuts without dollars and adds … only when longer", () => {
    expect(plainCut("$x^2$ = 4", 120)).toBe("x^2 = 4");
    expect(plainCut("а".repeat(201), 200)).toBe("а".repeat(200) + "…");
    expect(plainCut("а".repeat(200), 200)).toBe("а".repeat(200));
  });

  it("the recent line names the kind, the answer and the day", () => {
    const created = new Date(2026, 0, 5, 12).getTime();
    expect(recentLine({ ...run, created_at: created })).toBe("Физика · ответ: v = 5 м/с · 5 янв.");
    expect(recentLine({ id: "r2", mode: "check", created_at: created })).toBe("Проверка · 5 янв.");
  });
});

describe("photo batches", () => {
  const file = (name: string): LocalFile => ({ name, type: "image/png", data: new Uint8Array([1]) });

  it("two batches that overlap both land, in the order they came, within the limit", async () => {
    const shown: string[][] = [];
    const toasts: string[] = [];
    // The first batch takes longer to encode than the second.
    const encode = (f: LocalFile) => sleep(f.name.startsWith("slow") ? 30 : 1).then(() => "data:" + f.name);
    const batches = new PhotoBatches(
      (p) => shown.push(p),
      (t) => toasts.push(t),
      encode,
    );
    const first = batches.add([file("slow-1.png")]);
    const second = batches.add([file("fast-2.png"), file("fast-3.png"), file("fast-4.png")]);
    await Promise.all([first, second]);
    expect(shown.at(-1)).toEqual(["data:slow-1.png", "data:fast-2.png", "data:fast-3.png"]);
    await batches.add([file("fast-5.png")]);
    expect(toasts).toHaveLength(1);
    batches.set([]);
    expect(shown.at(-1)).toEqual([]);
  });
});
