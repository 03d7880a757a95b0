// The "Копировать" button that renderMarkdown draws over each code block. Rendered Markdown is
// static HTML, so every view that shows it hands its clicks here: the code is copied and the button
// says so for a moment, or a toast says the clipboard refused. An answer still streaming replaces
// its HTML under the button, so the "copied" mark is kept per container (by the block's position)
// and written again after each render.
import { showToast } from "../events";
import { pageClock, type Clock } from "../service/clock";

/** How long a copy button reads "Скопировано". */
export const CODE_COPIED_MS = 1_500;

const COPY = "Копировать";
const COPIED = "Скопировано";

/** Per container of rendered Markdown: which copy button reads "Скопировано", and its timer. */
const marks = new WeakMap<Element, { index: number; cancel: () => void }>();

function writeMarks(container: Element) {
  const index = marks.get(container)?.index;
  container.querySelectorAll<HTMLButtonElement>("[data-copy]").forEach((button, i) => {
    const text = i === index ? COPIED : COPY;
    if (button.textContent !== text) button.textContent = text;
  });
}

/**
 * Copies the code of the block whose copy button `target` is in, inside `container` (the element
 * the rendered HTML is written into). False when the click was not on a copy button, so the caller
 * goes on with its own handling.
 */
export function copyCodeBlock(target: Element, container: Element, clock: Clock = pageClock): boolean {
  const button = target.closest<HTMLButtonElement>("[data-copy]");
  if (!button || !container.contains(button)) return false;
  const index = [...container.querySelectorAll("[data-copy]")].indexOf(button);
  const code = button.closest(".code")?.querySelector("code")?.textContent ?? "";
  void navigator.clipboard.writeText(code).then(
    () => {
      marks.get(container)?.cancel();
      const cancel = clock.after(CODE_COPIED_MS, () => {
        marks.delete(container);
        writeMarks(container);
      });
      marks.set(container, { index, cancel });
      writeMarks(container);
    },
    () => showToast("Не удалось скопировать"),
  );
  return true;
}

/** After the container's HTML was written again: the button just used keeps saying "Скопировано". */
export function keepCopyMark(container: Element | null) {
  if (container && marks.has(container)) writeMarks(container);
}
