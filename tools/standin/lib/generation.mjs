// A running answer. It goes on at the service whether or not anybody still reads its stream: the
// chat request and live followers subscribe to its events and may leave at any time.
import { pieces } from "./model.mjs";

export const PENDING_MS = 1500;

/**
 * Runs `plan` into `message` (which is in the store), one piece every `delayMs` (default
 * store.pieceDelayMs). Events go to every listener; the last one is {e: "__end"}. A request id may
 * run several answers at once (compare mode): store.runs maps it to the set of them.
 */
export function startGeneration(store, message, plan, rid, { delayMs } = {}) {
  const pause = () => delayMs ?? store.pieceDelayMs;
  const id = message.id;
  const gen = { rid, id, listeners: new Set(), finished: false, timer: null };
  const emit = (ev) => {
    for (const l of [...gen.listeners]) l(ev);
  };
  const steps = [];
  if (plan.reasoning) {
    for (const t of pieces(plan.reasoning)) {
      steps.push(() => {
        message.reasoning = (message.reasoning ?? "") + t;
        emit({ e: "reasoning", id, t });
      });
    }
  }
  for (const t of pieces(plan.content)) {
    steps.push(() => {
      message.content += t;
      emit({ e: "text", id, t });
    });
  }
  // Events of the plan's own after the text (site answers), each with its change to the messages.
  for (const extra of plan.extra ?? []) {
    steps.push(() => {
      extra.apply?.(message);
      emit(extra.event);
    });
  }
  if (plan.sources) {
    steps.push(() => {
      message.sources.push(...plan.sources);
      emit({ e: "sources", id, s: plan.sources });
    });
  }
  steps.push(() => {
    if (plan.error) {
      message.status = "error";
      message.error = plan.error;
      emit({ e: "error", id, message: plan.error });
    } else if (plan.pendingMedia) {
      message.status = "pending";
      emit({ e: "pending", id });
      setTimeout(() => {
        if (message.status !== "pending") return;
        message.media = plan.pendingMedia;
        message.status = "done";
      }, PENDING_MS).unref?.();
    } else {
      if (plan.media) {
        message.media = plan.media;
        emit({ e: "media", id, media: plan.media });
      }
      message.status = "done";
      emit({ e: "done", id });
    }
  });

  const finish = () => {
    if (gen.finished) return;
    gen.finished = true;
    clearTimeout(gen.timer);
    store.gens.delete(id);
    if (rid) {
      store.runs.get(rid)?.delete(gen);
      if (store.runs.get(rid)?.size === 0) store.runs.delete(rid);
    }
    emit({ e: "__end" });
    gen.listeners.clear();
  };
  let next = 0;
  const tick = () => {
    if (gen.finished) return;
    steps[next++]();
    if (next >= steps.length) return finish();
    gen.timer = setTimeout(tick, pause());
  };
  gen.stop = () => {
    if (gen.finished) return;
    if (message.status === "streaming") {
      message.status = "done";
      emit({ e: "done", id });
    }
    finish();
  };
  store.gens.set(id, gen);
  if (rid) {
    if (!store.runs.has(rid)) store.runs.set(rid, new Set());
    store.runs.get(rid).add(gen);
  }
  gen.timer = setTimeout(tick, pause());
  return gen;
}
