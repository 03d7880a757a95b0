// Generations that outlive their request (images, video, music, voice): the page keeps their message ids,
// polls the service until each is finished, hands the finished message to every screen and window, and
// tells the user when a result arrives while they were not waiting for it.
import { pageClock, type Clock } from "../service/clock";
import { ApiError, api } from "../service/api";
import { checked, readReply, str } from "../service/read";
import { emitEvent } from "../host/transport";
import { notifyOpen } from "../desktop";
import { refreshMe } from "./state";
import { sendPageEvent } from "../events";
import type { ChatMessage } from "../types";

export const PENDING_POLL_MS = 4_000;
/** A result that took longer than this is announced even while the window has the focus. */
export const PENDING_NOTIFY_AFTER_MS = 20_000;
/** The main window's action that opens the media library. */
export const PENDING_NOTIFY_ACTION = "go-7";

/** The poller's time source; tests pass their own to drive rounds by hand. */
export type PollClock = Pick<Clock, "now" | "every">;

export const systemClock: PollClock = pageClock;

/** Message ids in the order first seen, each with the time this page first saw it pending. */
export class PendingRegistry {
  private readonly seen = new Map<string, number>();

  constructor(private readonly onChange: (count: number) => void) {}

  get size(): number {
    return this.seen.size;
  }

  ids(): string[] {
    return [...this.seen.keys()];
  }

  firstSeen(id: string): number | undefined {
    return this.seen.get(id);
  }

  /** Adds the id unless present: the first time seen is kept. */
  add(id: string, at: number): void {
    if (!this.seen.has(id)) this.seen.set(id, at);
    this.onChange(this.seen.size);
  }

  remove(id: string): boolean {
    const had = this.seen.delete(id);
    if (had) this.onChange(this.seen.size);
    return had;
  }

  clear(): void {
    this.seen.clear();
    this.onChange(0);
  }
}

function publishCount(): void {
  // In a micro-task of its own, so that listeners never run inside the change.
  queueMicrotask(() => sendPageEvent("pending-count", registry.size));
}

const registry = new PendingRegistry(publishCount);
let clock: PollClock = systemClock;
let stopTimer: (() => void) | null = null;
let roundRunning = false;

export function trackPending(id: string): void {
  registry.add(id, clock.now());
}

export function trackPendingMessages(messages: readonly Pick<ChatMessage, "id" | "status">[]): void {
  for (const m of messages) if (m.status === "pending") trackPending(m.id);
}

export function clearPending(): void {
  registry.clear();
}

export function pendingCount(): number {
  return registry.size;
}

/** What a notice says of a model; the catalogue registers its lookup when it loads. */
export interface NoticeModel {
  name: string;
  kind: string;
}

let noticeModel: (id: string) => NoticeModel | undefined = () => undefined;

export function setNoticeModels(lookup: (id: string) => NoticeModel | undefined): void {
  noticeModel = lookup;
}

/** The desktop notification for a finished generation: title by result, body by model name. */
export function readyNotice(message: Pick<ChatMessage, "status" | "error" | "model_id">): {
  title: string;
  body: string;
} {
  const model = noticeModel(message.model_id);
  const name = model?.name ?? "Модель";
  if (message.status === "error")
    return { title: "Не получилось", body: message.error || `${name} не справилась` };
  const title =
    model?.kind === "video"
      ? "Видео готово"
      : model?.kind === "music"
        ? "Песня готова"
        : model?.kind === "voice"
          ? "Озвучка готова"
          : "Картинка готова";
  return { title, body: `${name} закончил генерацию` };
}

function finished(message: ChatMessage, firstSeen: number): void {
  sendPageEvent("msg-update", message);
  emitEvent("msg-update-remote", message).catch(() => {});
  refreshMe().catch(() => {});
  if (clock.now() - firstSeen > PENDING_NOTIFY_AFTER_MS || !document.hasFocus()) {
    const { title, body } = readyNotice(message);
    notifyOpen(title, body, { action: PENDING_NOTIFY_ACTION }).catch(() => {});
  }
}

/**
 * One round over the registry, one request after the other. A round that is still running when the next
 * tick comes makes that tick do nothing, so no message is fetched twice at once or reported twice.
 */
export async function pollPendingOnce(): Promise<void> {
  if (roundRunning) return;
  roundRunning = true;
  try {
    for (const id of registry.ids()) {
      let message: ChatMessage;
      try {
        const reply = await api(`/api/messages/${encodeURIComponent(id)}`);
        message = readReply(reply, checked<ChatMessage>({ id: str, status: str }));
      } catch (e) {
        if (e instanceof ApiError && (e.status === 404 || e.status === 403)) registry.remove(id);
        continue;
      }
      if (message.status === "pending") continue;
      const firstSeen = registry.firstSeen(id);
      // Cleared meanwhile (sign-out): nothing is reported.
      if (firstSeen === undefined || !registry.remove(id)) continue;
      try {
        finished(message, firstSeen);
      } catch {
        // A screen's listener that throws does not stop the round.
      }
    }
  } finally {
    roundRunning = false;
  }
}

/** Starts polling once per page (the main window); later calls do nothing. */
export function startPendingPoller(withClock: PollClock = systemClock): void {
  if (stopTimer) return;
  clock = withClock;
  stopTimer = clock.every(PENDING_POLL_MS, pollPendingOnce);
}
