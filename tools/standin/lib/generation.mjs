// A running answer. It goes on at the service whether or not anybody still reads its stream: the
// chat request and live followers subscribe to its events and may leave at any time.
import { pieces } from "./model.mjs";

export const PENDING_MS = 1500;

/**
 * Runs `plan` into `message` (which is in the store), one piece every store.pieceDelayMs. Events go
 * to every listener; the last one is {e: "__end"}.
 */
export function startGeneration(store, message, plan, rid) {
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
    if (rid) store.runs.delete(rid);
    emit({ e: "__end" });
    gen.listeners.clear();
  };
  let next = 0;
  const tick = () => {
    if (gen.finished) return;
    steps[next++]();
    if (next >= steps.length) return finish();
    gen.timer = setTimeout(tick, store.pieceDelayMs);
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
  if (rid) store.runs.set(rid, gen);
  gen.timer = setTimeout(tick, store.pieceDelayMs);
  return gen;
}
