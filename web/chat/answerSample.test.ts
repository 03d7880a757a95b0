import { describe, expect, it } from "vitest";
import { prepareAnswers } from "./answerSample";

describe("the sample answer laid out ahead", () => {
  it("is typeset and highlighted in the answers' classes, once, and leaves nothing in the page", async () => {
    const added: Element[] = [];
    const watch = new MutationObserver((records) => {
      for (const r of records) for (const n of r.addedNodes) if (n instanceof Element) added.push(n);
    });
    watch.observe(document.body, { childList: true });
    await Promise.all([prepareAnswers(), prepareAnswers()]);
    await prepareAnswers();
    watch.disconnect();

    expect(added).toHaveLength(1);
    const [box] = added;
    expect(box.className).toBe("md-sample");
    expect(box.hasAttribute("inert")).toBe(true);
    const md = box.querySelector(":scope > .md")!;
    expect(md.querySelectorAll(".katex").length).toBeGreaterThanOrEqual(3);
    expect(md.querySelector(".katex-display")).not.toBeNull();
    expect(md.querySelector("pre code .hljs-keyword")?.textContent).toBe("def");
    expect(md.querySelector("table")).not.toBeNull();
    expect(box.isConnected).toBe(false);
    expect(document.querySelector(".md-sample")).toBeNull();
  });
});
