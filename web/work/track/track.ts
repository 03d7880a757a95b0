// The full track's data: the file names it saves under, the title taken from the idea, and one
// generation on the service (a chat message, followed while its media is still being made).
import { pageClock, type Clock } from "../../core/service/clock";
import { startPoll } from "../../core/service/query";
import { api, NoConnectionError } from "../../core/service/api";
import { streamChat } from "../../core/service/stream";

export const MUSIC_MODEL = "suno";
export const COVER_MODEL = "nano-banana";
export const CLIP_MODEL = "grok-imagine";
export const COVER_OPTIONS = { aspect: "1:1", count: 1 };
export const CLIP_OPTIONS = { aspect: "9:16", duration: 6, resolution: "480p" };

export const POLL_MS = 5000;
export const POLL_ROUNDS = 240;
export const FAILED_TEXT = "Не получилось";

export interface Medium {
  type: "audio" | "image" | "video";
  url: string;
  title?: string;
}

/** The idea's text before its first comma, full stop, guillemet or double quote, at most 40 characters. */
export function titleFromIdea(idea: string): string {
  const head = idea.split(/[,.«»"]/)[0] ?? "";
  return Array.from(head.trim()).slice(0, 40).join("").trim();
}

/** The name files are saved under: the title without characters a file name cannot hold, or "Трек". */
export function baseName(title: string): string {
  const clean = Array.from((title || "Трек").replace(/[\\/:*?"<>|\r\n]/g, ""))
    .slice(0, 60)
    .join("")
    .trim();
  return clean || "Трек";
}

const isMedium = (m: unknown): m is Medium =>
  !!m &&
  typeof m === "object" &&
  typeof (m as Medium).url === "string" &&
  ["audio", "image", "video"].includes((m as Medium).type);

const mediaOf = (v: unknown): Medium[] => (Array.isArray(v) ? v.filter(isMedium) : []);

/**
 * One generation: the stream's chat id, finished media and pending message ids, then pending
 * messages polled every 5 s (at most 240 rounds, while `signal` is not aborted), one request at a
 * time. A poll that finds no connection is tried again in the next round.
 */
export async function generateMedia(
  chatId: string | null,
  model: string,
  prompt: string,
  options: Record<string, unknown>,
  attachments: unknown[],
  signal: AbortSignal,
  clock: Clock = pageClock,
): Promise<{ chatId: string | null; media: Medium[] }> {
  let chat = chatId;
  const media: Medium[] = [];
  const pending: string[] = [];
  let error = "";
  await streamChat(
    { chatId, models: [model], content: prompt, media: options, attachments },
    (ev) => {
      if (ev.e === "chat" && typeof ev.chatId === "string") chat = ev.chatId;
      else if (ev.e === "media") media.push(...mediaOf(ev.media));
      else if (ev.e === "pending" && typeof ev.id === "string") pending.push(ev.id);
      else if (ev.e === "error")
        error = typeof ev.message === "string" && ev.message ? ev.message : FAILED_TEXT;
    },
    signal,
  );
  if (error && pending.length === 0 && media.length === 0) throw new Error(error);
  if (pending.length === 0) return { chatId: chat, media };
  // A round asks for each pending message in turn; it gives back the failure that ends the
  // generation, if any.
  const round = async ({ signal }: { signal: AbortSignal }): Promise<Error | null> => {
    for (const id of [...pending]) {
      if (signal.aborted) break;
      let message: { status?: string; media?: unknown; error?: unknown };
      try {
        message = await api("/api/messages/" + encodeURIComponent(id), { signal });
      } catch (e) {
        if (e instanceof NoConnectionError) continue;
        return e instanceof Error ? e : new Error(String(e));
      }
      if (message.status === "done") {
        media.push(...mediaOf(message.media));
        pending.splice(pending.indexOf(id), 1);
      } else if (message.status === "error") {
        pending.splice(pending.indexOf(id), 1);
        if (media.length === 0 && pending.length === 0)
          return new Error(typeof message.error === "string" && message.error ? message.error : FAILED_TEXT);
      }
    }
    return null;
  };
  await startPoll<Error | null, true>(
    round,
    (failure, end) => {
      if (failure) end.fail(failure);
      else if (pending.length === 0) end.finish(true);
    },
    { everyMs: POLL_MS, waitFirst: true, maxRounds: POLL_ROUNDS, clock, signal },
  ).done;
  return { chatId: chat, media };
}
