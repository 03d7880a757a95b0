// The arena's request to the service besides the turn itself: the person's vote on a round.
import { api } from "../../core/service/api";
import type { ArenaVote } from "./arena";

export async function sendVote(questionId: string, winner: ArenaVote): Promise<void> {
  await api("/api/arena/vote", { method: "POST", body: { questionId, winner } });
}
