// The chat screen's requests to the service that are not turns: sharing a chat, and whether this
// page holds a sign-in.
import { api, loadToken } from "../core/service/api";

/** A public link to the chat; "" when the reply holds none. */
export async function shareChat(chatId: string): Promise<string> {
  const r = await api<{ url?: unknown }>("/api/share", { body: { chatId } });
  return typeof r.url === "string" ? r.url : "";
}

/** Whether a sign-in is stored for this page; a store that cannot be read counts as none. */
export async function hasSignIn(): Promise<boolean> {
  try {
    return !!(await loadToken());
  } catch {
    return false;
  }
}
