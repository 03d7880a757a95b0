// The end of a session (sign-out, an expired token): the page state and what it kept locally go.
import { clearLocalData } from "./cache";
import { clearPending } from "./pending";
import { setAppState } from "./state";

// Sign-out and ended sessions: signed out, nothing pending, and the local data of the user cleared.
export async function resetAppState(): Promise<void> {
  setAppState({ authed: false, me: null, chats: [] });
  clearPending();
  await clearLocalData().catch(() => {});
}
