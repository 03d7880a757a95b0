// The first answer with formulas and code after start held the page for 90-170 ms in its first
// frames: its first layout loads the formula and code fonts and resolves their styles. A while after
// the chat screen has shown, a small answer of those kinds is laid out once, unseen, so that the
// first real answer finds them ready. The formula library loads first: the sample is typeset.
import { afterFrame } from "../core/service/clock";
import { loadMath, renderMarkdown } from "../core/text/markdown";

// Headings, emphasis, a citation, lists, a table, highlighted code, inline and display formulas.
const SAMPLE = [
  "## План",
  "",
  "Текст с **жирным**, *курсивом*, `кодом`, ссылкой [1] и формулой $E = mc^2$.",
  "",
  "1. пункт",
  "2. пункт с [адресом](https://example.org)",
  "",
  "```python",
  "def square(x):",
  "    return x ** 2",
  "```",
  "",
  "| a | b |",
  "| --- | --- |",
  String.raw`| 1 | $\sqrt{2}$ |`,
  "",
  String.raw`$$\int_0^1 x^2\,dx = \frac{1}{3}$$`,
].join("\n");

let prepared: Promise<void> | null = null;

/** Lays the sample out once per page; after a failed load of the formula library, a later call tries again. */
export function prepareAnswers(): Promise<void> {
  prepared ??= loadMath().then(layOutSample, (err: unknown) => {
    prepared = null;
    throw err;
  });
  return prepared;
}

async function layOutSample(): Promise<void> {
  const box = document.createElement("div");
  box.className = "md-sample";
  // Neither reached by Tab nor read out: its links and buttons are only there to be laid out.
  box.setAttribute("inert", "");
  const md = document.createElement("div");
  md.className = "md";
  md.innerHTML = renderMarkdown(SAMPLE, [{ url: "https://example.org" }]);
  box.append(md);
  document.body.append(box);
  try {
    // Laid out in this task; the fonts it asked for load, and the frame after them is drawn.
    box.getBoundingClientRect();
    await document.fonts?.ready;
    await new Promise<void>((done) => afterFrame(done));
  } finally {
    box.remove();
  }
}
