// One arena view's rounds: the question to a pair of models as a chat turn, the answers it streams,
// stopping, the vote, and a new round. The view renders this state and calls these methods.
import { ChatTurn, type TurnDeps } from "../../core/service/turn";
import { Store } from "../../core/state/store";
import type { ChatMessage } from "../../core/types";
import { userText } from "../../core/text/errors";
import { arenaReducer, drawPair, NO_ANSWER_TEXT, type ArenaVote } from "./arena";
import { sendVote } from "./service";

export interface ArenaState {
  /** The round's answers, in the order their streams started. */
  answers: ChatMessage[];
  questionId: string | null;
  running: boolean;
  vote: ArenaVote | null;
  voting: boolean;
  error: string;
}

const FRESH: ArenaState = {
  answers: [],
  questionId: null,
  running: false,
  vote: null,
  voting: false,
  error: "",
};

export class ArenaSession {
  readonly state = new Store<ArenaState>(FRESH);
  private readonly turn: ChatTurn;

  constructor(deps: Partial<TurnDeps> = {}) {
    this.turn = new ChatTurn(
      {
        update: (change) =>
          this.state.update((s) => {
            const answers = change(s.answers);
            return answers === s.answers ? s : { ...s, answers };
          }),
        reduce: (list, ev) => arenaReducer(list, ev),
        onEvent: (ev) => {
          if (ev.e === "chat" && typeof ev.questionId === "string")
            this.state.patch({ questionId: ev.questionId });
        },
        onFailure: (e) => this.state.patch({ error: userText(e) }),
      },
      deps,
    );
  }

  /** One round: the question to two models drawn from `models`; nothing while a round runs. */
  async ask(question: string, models: readonly string[]): Promise<void> {
    const content = question.trim();
    if (!content || this.turn.running) return;
    const pair = drawPair(models);
    if (!pair) return;
    this.state.update(() => ({ ...FRESH, running: true }));
    const result = await this.turn.run({
      body: (rid) => ({ models: pair, content, arena: true, rid }),
      // The question stays in its field, so there is nothing to give back.
      question: null,
      // A broken stream leaves the answers that arrived; those without any text did not come.
      unfinished: "settle",
      emptyText: NO_ANSWER_TEXT,
    });
    if (!result) return;
    const broke = result.end === "cut" && result.error !== undefined;
    this.state.update((s) => ({ ...s, running: false, ...(broke ? { error: userText(result.error) } : {}) }));
  }

  /** "Стоп": the round ends here and at the service; answers with text count as finished. */
  stop(): void {
    this.turn.stop();
  }

  async vote(value: ArenaVote): Promise<void> {
    const { questionId, voting } = this.state.get();
    if (!questionId || voting) return;
    this.state.patch({ voting: true, error: "" });
    try {
      await sendVote(questionId, value);
      this.state.patch({ vote: value });
    } catch (e) {
      this.state.patch({ error: userText(e) });
    } finally {
      this.state.patch({ voting: false });
    }
  }

  /** "Ещё вопрос": the round is cleared. */
  again(): void {
    if (!this.turn.running) this.state.update(() => FRESH);
  }

  /** The view went away: a running round is aborted and writes nothing more. */
  dispose(): void {
    this.turn.dispose();
  }
}
