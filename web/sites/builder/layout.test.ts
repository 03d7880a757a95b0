import { DEFAULT_LAYOUT, LAYOUT_KEY, readLayout, writeLayout } from "./layout";
import { pastedPhotoName } from "./photos";

afterEach(() => localStorage.clear());

test.each([
  ["not json", "{chat:", DEFAULT_LAYOUT],
  ["not an object", "5", DEFAULT_LAYOUT],
  ["partial", '{"aside":500}', { chat: 360, aside: 500, chatHidden: false }],
  [
    "out of range",
    '{"chat":9000,"aside":10,"chatHidden":"yes"}',
    { chat: 640, aside: 300, chatHidden: false },
  ],
])("a %s layout value merges over the defaults", (_, stored, expected) => {
  localStorage.setItem(LAYOUT_KEY, stored);
  expect(readLayout()).toEqual(expected);
});

test("a written layout is read back", () => {
  writeLayout({ chat: 420, aside: 333, chatHidden: true });
  expect(readLayout()).toEqual({ chat: 420, aside: 333, chatHidden: true });
});

test.each([
  ["image.png", "image/png", 2, "foto-1700-2.png"],
  ["", "image/jpeg", 1, "foto-1700-1.jpg"],
  // A nameless file read from the clipboard is already called "image.jpg".
  ["image.jpg", "image/jpeg", 2, "foto-1700-2.jpg"],
  ["image.jpg", "image/png", 1, "image.jpg"],
  ["", "", 3, "foto-1700-3.png"],
  ["", "image/webp", 1, "foto-1700-1.webp"],
  ["logo.svg", "image/svg+xml", 1, "logo.svg"],
  ["", "image/svg+xml", 2, "foto-1700-2.svg"],
  ["image.png", "image/SVG+xml", 1, "foto-1700-1.svg"],
])("a pasted picture %j of %s at %d is uploaded as %s", (name, type, at, expected) => {
  expect(pastedPhotoName(name, type, 1700, at)).toBe(expected);
});
