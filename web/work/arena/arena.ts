// The blind arena's data: which models may take part, the draw of two different ones, and the
// answers built from the chat stream's events.
import { modelCatalog } from "../../core/catalog";
import type { StreamEvent } from "../../core/service/stream";
import { applyStreamEvent } from "../../core/state/messageReducer";
import type { ChatMessage } from "../../core/types";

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

/**
 * One stream event applied to the round's answers (chat messages, in the order they started): a
 * start adds an answer once, text is appended while it streams, done ends it, an error ends it with
 * its message (the no-answer text without one). Events of other kinds, events of answers that never
 * started and events after an answer's end change nothing. What the stream leaves unfinished the
 * turn settles.
 */
export function arenaReducer(list: ChatMessage[], event: StreamEvent): ChatMessage[] {
  const id = typeof event.id === "string" ? event.id : "";
  const answer = id ? list.find((m) => m.id === id) : undefined;
  if (event.e === "start") return id && !answer ? applyStreamEvent(list, event) : list;
  if (!answer || answer.status !== "streaming") return list;
  if (event.e === "text" || event.e === "done") return applyStreamEvent(list, event);
  if (event.e === "error") {
    const message = typeof event.message === "string" && event.message ? event.message : NO_ANSWER_TEXT;
    return applyStreamEvent(list, { ...event, message });
  }
  return list;
}

/** The answers as the columns show them. */
export function arenaAnswers(list: readonly ChatMessage[]): ArenaAnswer[] {
  return list
    .filter((m) => m.role === "assistant")
    .map((m) => ({
      id: m.id,
      model: m.model_id,
      text: m.content,
      done: m.status !== "streaming",
      ...(m.status === "error" ? { error: m.error || NO_ANSWER_TEXT } : {}),
    }));
}

/** The vote is offered once both answers are there, finished, and neither failed. */
export const canVote = (answers: readonly ArenaAnswer[]): boolean =>
  answers.length === 2 && answers.every((a) => a.done && !a.error);
