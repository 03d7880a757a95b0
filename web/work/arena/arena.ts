// The blind arena's data: which models may take part, the draw of two different ones, and the
// answers built from the chat stream's events.
import { modelCatalog } from "../kit/core";

export const ARENA_MODEL_IDS = [
  "gpt-6.1",
  "gpt-6-mini",
  "claude-sonnet-5.5",
  "claude-haiku-5.5",
  "gemini-4",
  "gemini-3.8-flash",
  "grok-4.7",
  "deepseek-v4.1",
  "deepseek-v4-pro",
  "qwen-3.8-max",
  "kimi-k3.1",
  "mistral-large-4",
  "glm-5.3",
  "minimax-m3",
] as const;

export const SAMPLE_QUESTIONS = [
  "Объясни ребёнку 8 лет, почему небо голубое",
  "Напиши вежливый отказ на предложение о сотрудничестве",
  "Придумай 5 названий для кофейни у моря",
  "Чем отличается ИП от самозанятого? Коротко",
  "Составь план тренировок на неделю для новичка",
] as const;

export const NO_ANSWER_TEXT = "Ответ не пришёл";

export type ArenaVote = "a" | "b" | "tie" | "bad";

export interface ArenaAnswer {
  id: string;
  model: string;
  text: string;
  done: boolean;
  error?: string;
}

/** The arena models present in the catalogue and not announced as coming soon, in the arena's order. */
export function arenaModels(
  catalog: readonly { id: string; soon?: unknown }[] = modelCatalog.models,
): string[] {
  const present = new Map(catalog.map((m) => [m.id, m]));
  return ARENA_MODEL_IDS.filter((id) => {
    const m = present.get(id);
    return m !== undefined && !m.soon;
  });
}

/**
 * Two different models, each drawn uniformly; null when fewer than two distinct models are there,
 * as the second draw would otherwise never differ from the first.
 */
export function drawPair(
  models: readonly string[],
  random: () => number = Math.random,
): [string, string] | null {
  if (new Set(models).size < 2) return null;
  const pick = () => models[Math.min(models.length - 1, Math.floor(random() * models.length))];
  const first = pick();
  let second = pick();
  while (second === first) second = pick();
  return [first, second];
}

export interface ArenaRound {
  questionId: string | null;
  answers: ArenaAnswer[];
}

export type ArenaEvent =
  | { e: "chat"; questionId?: unknown }
  | { e: "start"; id?: unknown; model?: unknown }
  | { e: "text"; id?: unknown; t?: unknown }
  | { e: "done"; id?: unknown }
  | { e: "error"; id?: unknown; message?: unknown }
  | { e: "end" };

const str = (v: unknown): string => (typeof v === "string" ? v : "");

const update = (round: ArenaRound, id: unknown, change: (a: ArenaAnswer) => ArenaAnswer): ArenaRound => {
  if (!round.answers.some((a) => a.id === id)) return round;
  return { ...round, answers: round.answers.map((a) => (a.id === id ? change(a) : a)) };
};

/**
 * One stream event applied to the round; "end" (the stream ended, failed or was stopped) marks
 * every unfinished answer done, with the no-answer error when it has no text at all. Events of
 * other kinds, and events of answers that never started, change nothing.
 */
export function arenaReducer(round: ArenaRound, event: ArenaEvent | { e: string }): ArenaRound {
  const ev = event as ArenaEvent;
  switch (ev.e) {
    case "chat":
      return typeof ev.questionId === "string" ? { ...round, questionId: ev.questionId } : round;
    case "start": {
      const id = str(ev.id);
      if (!id || round.answers.some((a) => a.id === id)) return round;
      return { ...round, answers: [...round.answers, { id, model: str(ev.model), text: "", done: false }] };
    }
    case "text":
      return typeof ev.t === "string" && ev.t
        ? update(round, ev.id, (a) => (a.done ? a : { ...a, text: a.text + ev.t }))
        : round;
    case "done":
      return update(round, ev.id, (a) => ({ ...a, done: true }));
    case "error":
      return update(round, ev.id, (a) => ({ ...a, done: true, error: str(ev.message) || NO_ANSWER_TEXT }));
    case "end":
      return {
        ...round,
        answers: round.answers.map((a) =>
          a.done ? a : { ...a, done: true, ...(a.text ? {} : { error: NO_ANSWER_TEXT }) },
        ),
      };
    default:
      return round;
  }
}

/** The vote is offered once both answers are there, finished, and neither failed. */
export const canVote = (answers: readonly ArenaAnswer[]): boolean =>
  answers.length === 2 && answers.every((a) => a.done && !a.error);
