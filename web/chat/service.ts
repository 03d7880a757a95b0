// The chat screen's requests to the service that are not turns: sharing a chat, and whether this
// page holds a sign-in.
import { api, loadToken } from "../core/service/api";
import { optional, readReply, shape, str } from "../core/service/read";

/** A public link to the chat; "" when the reply holds none. */
export async function shareChat(chatId: string): Promise<string> {
  return readReply(await api("/api/share", { body: { chatId } }), shape({ url: optional(str, "") })).url;
}

/** Whether a sign-in is stored for this page; a store that cannot be read counts as none. */
export async function hasSignIn(): Promise<boolean> {
  try {
    return !!(await loadToken());
  } catch {
    return false;
  }
}
