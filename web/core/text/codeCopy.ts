// The "Копировать" button that renderMarkdown draws over each code block. Rendered Markdown is
// static HTML, so every view that shows it hands its clicks here: the code is copied and the button
// says so for a moment, or a toast says the clipboard refused.
import { showToast } from "../events";
import { pageClock, type Clock } from "../service/clock";

/** How long a copy button reads "Скопировано". */
export const CODE_COPIED_MS = 1_500;

/**
 * Copies the code of the block whose copy button `target` is in. False when the click was not on a
 * copy button, so the caller goes on with its own handling.
 */
export function copyCodeBlock(target: Element, clock: Clock = pageClock): boolean {
  const button = target.closest<HTMLButtonElement>("[data-copy]");
  if (!button) return false;
  const code = button.closest(".code")?.querySelector("code")?.textContent ?? "";
  void navigator.clipboard.writeText(code).then(
    () => {
      button.textContent = "Скопировано";
      clock.after(CODE_COPIED_MS, () => (button.textContent = "Копировать"));
    },
    () => showToast("Не удалось скопировать"),
  );
  return true;
}
