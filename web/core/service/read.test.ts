import {
  ReadError,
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
    let caught: unknown;
    try {
      readReply(reply, job);
    } catch (e) {
      caught = e;
    }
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
