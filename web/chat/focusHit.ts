// Bringing a message found by search into view: the chat screen takes the pending search hit of
// its chat and scrolls to the message, which is marked for a moment.
export const HIT_MARK_MS = 2_500;

/** Scrolls the message to the middle of the list and marks it; false when it is not on the page. */
export function focusMessage(messageId: string): boolean {
  const el = [...document.querySelectorAll<HTMLElement>("[data-msg]")].find(
    (e) => e.dataset.msg === messageId,
  );
  if (!el) return false;
  el.scrollIntoView?.({ block: "center" });
  el.classList.add("msg-hit");
  setTimeout(() => el.classList.remove("msg-hit"), HIT_MARK_MS);
  return true;
}
