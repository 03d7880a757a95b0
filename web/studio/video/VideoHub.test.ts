// The video hub's focus on the shell's job and the key of its tool pages.
import { cleanup } from "@testing-library/react";
import { afterEach, describe, expect, test } from "vitest";
import { focusOf, pageKey } from "./VideoHub";

describe("the video hub", () => {
  afterEach(cleanup);

  test.each([
    ["clips", "j-12", { tab: "clips", id: "j-12" }],
    ["clips", "../../api/me", null],
    ["dub", "", null],
    ["create", "j-12", null],
  ] as const)("the shell's job for %s: %j", (tab, job, focus) => {
    expect(focusOf(tab, job)).toEqual(focus);
  });

  test("a tool page is keyed by its tab and its focused job", () => {
    expect(pageKey("clips", { tab: "clips", id: "j1" })).toBe("clips:j1");
    expect(pageKey("dub", { tab: "clips", id: "j1" })).toBe("dub:new");
    expect(pageKey("director", null)).toBe("director:new");
  });
});
