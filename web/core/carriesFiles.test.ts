// Whether a drag over the composer carries files, as a browser gives them and as the desktop view
// gives a native drag of files (addresses only): those drops the view must not type into the text.
import { carriesFiles } from "./files";

function transfer(types: string[], data: Record<string, string> = {}, files = 0): DataTransfer {
  return {
    types,
    files: { length: files },
    getData: (type: string) => data[type] ?? "",
  } as unknown as DataTransfer;
}

test.each([
  ["no transfer", null, false],
  ["files of a browser drop", transfer([], {}, 2), true],
  ["the Files type while the drag moves", transfer(["Files"]), true],
  [
    "file addresses of a native drop",
    transfer(["text/uri-list"], { "text/uri-list": "file:///tmp/a.txt\r\n" }),
    true,
  ],
  [
    "a comment line before them",
    transfer(["text/uri-list"], { "text/uri-list": "# list\nFILE:///tmp/b.png" }),
    true,
  ],
  [
    "a web link",
    transfer(["text/uri-list", "text/plain"], { "text/uri-list": "https://example.com/" }),
    false,
  ],
  ["plain text", transfer(["text/plain"], { "text/plain": "file:///not/a/list" }), false],
])("%s", (_name, data, expected) => {
  expect(carriesFiles(data)).toBe(expected);
});
