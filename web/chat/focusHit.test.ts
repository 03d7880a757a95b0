import { afterEach, describe, expect, it } from "vitest";
import { focusMessage } from "./focusHit";

afterEach(() => {
  document.body.innerHTML = "";
  getSelection()?.removeAllRanges();
});

function page() {
  document.body.innerHTML =
    '<div data-msg="m1"><p>Первый</p></div><div data-msg="m2"><p>Про <b>Ёлку</b> и ель</p></div>';
  return document.querySelector('[data-msg="m2"]') as HTMLElement;
}

describe("focusMessage", () => {
  it("selects the first match, with «ё» read as «е», and marks the message", () => {
    const m = page();
    expect(focusMessage("m2", " елку ")).toBe(true);
    expect(getSelection()!.toString()).toBe("Ёлку");
    expect(m.classList.contains("msg-hit")).toBe(true);
  });

  it("a one-letter query marks the message without selecting; a missing message is reported", () => {
    page();
    expect(focusMessage("m2", "е")).toBe(true);
    expect(getSelection()!.toString()).toBe("");
    expect(focusMessage("m9", "ель")).toBe(false);
  });
});
