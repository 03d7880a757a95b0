import {
  ReadError,
  bool,
  checked,
  dict,
  isNumber,
  filled,
  idText,
  isFilled,
  isText,
  maybeText,
  obj,
  textOrNull,
  toNumber,
  type Reader,
  count,
  list,
  nullable,
  oneOf,
  optional,
  readReply,
  shape,
  someText,
  str,
  num,
  text,
} from "./read";

/** What `read` throws, or undefined. */
function failureOf(read: () => unknown): unknown {
  try {
    read();
  } catch (e) {
    return e;
  }
  return undefined;
}

const job = shape({
  id: str,
  status: oneOf("queued", "running", "done", "error"),
  progress: optional(num, 0),
  url: nullable(str),
  clips: list(shape({ id: str, seconds: num })),
});

describe("strict readers", () => {
  it("returns a reply of the right shape typed, with fallbacks for missing fields", () => {
    const reply = { id: "j1", status: "running", clips: [{ id: "c1", seconds: 4, extra: true }], more: 1 };
    expect(readReply(reply, job)).toEqual({
      id: "j1",
      status: "running",
      progress: 0,
      url: null,
      clips: [{ id: "c1", seconds: 4 }],
    });
  });

  it.each<[string, unknown, string]>([
    ["a missing text", { status: "done", clips: [] }, "id"],
    ["a text that is not one of the values", { id: "j", status: "lost", clips: [] }, "status"],
    ["a number that is text", { id: "j", status: "done", progress: "50", clips: [] }, "progress"],
    [
      "a bad list item",
      {
        id: "j",
        status: "done",
        clips: [
          { id: "c", seconds: 1 },
          { id: 7, seconds: 1 },
        ],
      },
      "clips[1].id",
    ],
    ["no list", { id: "j", status: "done", clips: {} }, "clips"],
  ])("names the field of %s", (_name, reply, path) => {
    const caught = failureOf(() => readReply(reply, job));
    expect(caught).toBeInstanceOf(ReadError);
    expect((caught as ReadError).path).toBe(path);
    expect((caught as ReadError).message).toContain(`«${path}»`);
  });

  it("refuses a reply that is no object, and NaN as a number", () => {
    expect(() => readReply([], job)).toThrow(ReadError);
    expect(() => readReply(NaN, num)).toThrow(ReadError);
  });
});

describe("lenient readers", () => {
  it.each<[unknown, string, string | null, number]>([
    ["a", "a", "a", 0],
    ["", "", null, 0],
    [5, "", null, 5],
    [Infinity, "", null, 0],
    [null, "", null, 0],
  ])("%j", (v, asText, asSome, asCount) => {
    expect(text(v)).toBe(asText);
    expect(someText(v)).toBe(asSome);
    expect(count(v)).toBe(asCount);
  });
});

describe("each strict reader", () => {
  const job = shape({ id: idText, tags: dict(str), done: optional(bool, false) });
  // Each row: the reader, a malformed value, the path its error names and what it says it expected.
  it.each<[string, Reader<unknown>, unknown, string, string]>([
    ["str", str, 5, "", "текст"],
    ["num", num, "5", "", "число"],
    ["num", num, Infinity, "", "число"],
    ["bool", bool, "true", "", "да/нет"],
    ["obj", obj, [], "", "объект"],
    ["obj", obj, null, "", "объект"],
    ["filled", filled, "", "", "непустой текст"],
    ["idText", idText, null, "", "непустой текст"],
    ["oneOf", oneOf("a", "b"), "c", "", "a | b"],
    ["list", list(num), { 0: 1 }, "", "список"],
    ["list", list(num), [1, "2"], "[1]", "число"],
    ["dict", dict(num), { a: 1, b: "2" }, "b", "число"],
    ["optional", optional(num, 0), "7", "", "число"],
    ["nullable", nullable(str), 7, "", "текст"],
    ["shape", job, { id: 3, tags: { a: 1 } }, "tags.a", "текст"],
    ["shape", job, { id: "j", tags: {}, done: "no" }, "done", "да/нет"],
    ["shape", job, { tags: {} }, "id", "непустой текст"],
    ["checked", checked({ id: str }), { id: 1, other: 2 }, "id", "текст"],
  ])("%s refuses %j at «%s»", (_name, read, value, path, expected) => {
    const caught = failureOf(() => readReply(value, read));
    expect(caught).toBeInstanceOf(ReadError);
    expect((caught as ReadError).path).toBe(path);
    expect((caught as ReadError).message).toContain("ожидалось " + expected);
  });

  it("reads what is well formed, ids sent as numbers as texts", () => {
    expect(readReply({ id: 12, tags: { a: "x" } }, job)).toEqual({ id: "12", tags: { a: "x" }, done: false });
    expect(readReply(null, optional(list(num), []))).toEqual([]);
    // A checked record keeps the fields it was not asked about.
    expect(readReply({ id: "a", other: [2] }, checked({ id: str }))).toEqual({ id: "a", other: [2] });
  });
});

describe("the other lenient readers", () => {
  it.each<[unknown, string | undefined, string | null, boolean, boolean, number]>([
    ["a", "a", "a", true, true, 0],
    ["", "", "", true, false, 0],
    ["12", "12", "12", true, true, 12],
    [12, undefined, null, false, false, 12],
    [null, undefined, null, false, false, 0],
    [undefined, undefined, null, false, false, 0],
    ["x1", "x1", "x1", true, true, 0],
  ])("%j", (v, maybe, orNull, text_, filled_, asNumber) => {
    expect(maybeText(v)).toBe(maybe);
    expect(textOrNull(v)).toBe(orNull);
    expect(isText(v)).toBe(text_);
    expect(isFilled(v)).toBe(filled_);
    expect(toNumber(v)).toBe(asNumber);
    expect(isNumber(v)).toBe(typeof v === "number");
  });
});
