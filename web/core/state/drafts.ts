// The composers' drafts of this window, kept in the page's session storage as they are typed, so
// that a reload of the window (the program reloads it after ending a page that hung) gives them
// back. They last as long as the window's session: the program's end forgets them.

const PREFIX = "qelt_draft_";

/** The key of the draft of one composer: the chat screen or the code workspace, and its chat. */
export function draftKey(code: boolean, chatId: string | null): string {
  return `${PREFIX}${code ? "code" : "chat"}_${chatId ?? "new"}`;
}

export function readDraft(key: string): string {
  try {
    return sessionStorage.getItem(key) ?? "";
  } catch {
    return "";
  }
}

/** Keeps the text under the key; an empty text removes it. */
export function writeDraft(key: string, text: string): void {
  try {
    if (text) sessionStorage.setItem(key, text);
    else sessionStorage.removeItem(key);
  } catch {
    // a full or refused storage only means the draft lives in memory
  }
}
