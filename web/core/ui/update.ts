// The update flow of the pages: one shared state with subscribers, one check at a time, and the texts
// of its errors and its progress. Checking, downloading, verifying and installing are native
// (update_check, update_install, update_cancel); outside the desktop shell there are no updates.
import { useSyncExternalStore } from "react";
import { appVersion, logLine } from "../desktop";
import { inDesktop, invoke, newChannel } from "../host/transport";
import { errorText } from "../text/errors";

export type UpdateState =
  | { kind: "idle" }
  | { kind: "browser" }
  | { kind: "checking" }
  | { kind: "latest" }
  | { kind: "found"; version: string }
  | { kind: "loading"; version: string }
  | { kind: "error"; message: string };

export interface UpdateProgress {
  /** 0-100, or null when the size is unknown. */
  pct: number | null;
  mb: number;
}

export interface PendingUpdate {
  version: string;
  notes: string;
  cancel(): void;
  run(onProgress: (p: UpdateProgress) => void): Promise<void>;
}

/** The product's web site, named in the signature message and the about line. */
export const SITE_HOST: string = (import.meta.env?.VITE_QELT_SITE_HOST as string | undefined) || "qelt.ai";
export const LATER_KEY = "upd_later";
export const FIRST_CHECK_MS = 4_000;
export const CHECK_EVERY_MS = 21_600_000;

/** What the update flow needs of the desktop; tests give their own. */
export interface UpdateDeps {
  desktop: boolean;
  check(): Promise<unknown>;
  install(onMessage: (m: unknown) => void): Promise<void>;
  cancel(): Promise<void>;
  log(line: string): void;
  runningVersion(): Promise<string>;
}

const desktopDeps: UpdateDeps = {
  desktop: inDesktop,
  check: () => invoke("update_check"),
  install: async (onMessage) => {
    const { arg } = newChannel(onMessage);
    await invoke("update_install", { onProgress: arg });
  },
  cancel: async () => {
    await invoke("update_cancel");
  },
  log: (line) => {
    if (inDesktop) void Promise.resolve(logLine(line)).catch(() => {});
  },
  runningVersion: () => appVersion(),
};

let deps: UpdateDeps = desktopDeps;
let state: UpdateState = inDesktop ? { kind: "idle" } : { kind: "browser" };
let pending: PendingUpdate | null = null;
let running: Promise<void> | null = null;
const subscribers = new Set<() => void>();

export function getUpdateState(): UpdateState {
  return state;
}

export function pendingUpdate(): PendingUpdate | null {
  return pending;
}

export function setUpdateState(next: UpdateState): void {
  state = next;
  for (const notify of [...subscribers]) notify();
}

export function subscribeUpdate(notify: () => void): () => void {
  subscribers.add(notify);
  return () => subscribers.delete(notify);
}

export function useUpdateState(): UpdateState {
  return useSyncExternalStore(subscribeUpdate, getUpdateState, getUpdateState);
}

/** Replaces what the flow talks to and starts it afresh (tests). */
export function configureUpdates(custom: Partial<UpdateDeps> | null): void {
  deps = custom ? { ...desktopDeps, ...custom } : desktopDeps;
  pending = null;
  running = null;
  state = deps.desktop ? { kind: "idle" } : { kind: "browser" };
  for (const notify of [...subscribers]) notify();
}

export function readLater(): string | null {
  try {
    return sessionStorage.getItem(LATER_KEY);
  } catch {
    return null;
  }
}

export function writeLater(version: string | null): void {
  try {
    if (version === null) sessionStorage.removeItem(LATER_KEY);
    else sessionStorage.setItem(LATER_KEY, version);
  } catch {
    // the postponement lasts only while the banner lives then
  }
}

/** Compares dotted version texts by their numbers; a pre-release part after "-" sorts before none. */
export function compareVersions(a: string, b: string): number {
  const parse = (v: string) => {
    const [main, pre = ""] = v.trim().replace(/^v/i, "").split("-", 2);
    return { nums: main.split(".").map((n) => parseInt(n, 10) || 0), pre };
  };
  const x = parse(a);
  const y = parse(b);
  for (let i = 0; i < Math.max(x.nums.length, y.nums.length); i++) {
    const d = (x.nums[i] ?? 0) - (y.nums[i] ?? 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  if (x.pre === y.pre) return 0;
  if (!x.pre) return 1;
  if (!y.pre) return -1;
  return x.pre < y.pre ? -1 : 1;
}

/** The shown text of an update failure. */
export function updateErrorText(error: unknown): string {
  const message = errorText(error);
  const m = message.toLowerCase();
  if (/error sending request|dns|connect|network|offline|timed? ?out/.test(m))
    return "Нет связи с сервером - проверьте интернет";
  if (/permission denied|operation not permitted|access is denied|eacces|eperm/.test(m))
    return "нет прав на замену приложения. Переустановите Квелт с сайта или запустите от имени владельца";
  if (m.includes("signature"))
    return "подпись обновления не прошла проверку. Скачайте Квелт с сайта " + SITE_HOST;
  if (m.includes("deadline")) return "сервер обновлений не ответил за 30 секунд - попробуйте позже";
  return message || "неизвестная ошибка";
}

/** The small line of the banner while an update downloads or installs. */
export function progressText(p: UpdateProgress): string {
  if (p.pct === 100) return "Устанавливаем, приложение перезапустится";
  if (p.pct === null) return "Скачиваем… " + p.mb.toFixed(1).replace(".", ",") + " МБ";
  return "Скачиваем… " + p.pct + "%";
}

/** One progress message of update_install as banner progress. */
export function progressOf(message: unknown): UpdateProgress {
  const m = (message && typeof message === "object" ? message : {}) as Record<string, unknown>;
  if (m.installing) return { pct: 100, mb: 0 };
  const got = typeof m.got === "number" ? m.got : 0;
  const total = typeof m.total === "number" ? m.total : 0;
  return {
    pct: total > 0 ? Math.min(99, Math.round((got / total) * 100)) : null,
    mb: got / 1_048_576,
  };
}

function newPending(version: string, notes: string): PendingUpdate {
  return {
    version,
    notes,
    cancel: () => void deps.cancel().catch(() => {}),
    run: async (onProgress) => {
      deps.log("update: download " + version);
      await deps.install((m) => onProgress(progressOf(m)));
    },
  };
}

async function runCheck(manual: boolean): Promise<void> {
  if (manual) {
    setUpdateState({ kind: "checking" });
    writeLater(null);
  }
  try {
    const reply = (await deps.check()) as { version?: unknown; notes?: unknown } | null;
    let version = reply && typeof reply.version === "string" ? reply.version.trim() : "";
    // Only a newer version than the running one is offered.
    if (version) {
      const current = await deps.runningVersion().catch(() => "");
      if (current && compareVersions(version, current) <= 0) version = "";
    }
    if (!version) {
      pending = null;
      setUpdateState(manual || state.kind === "checking" ? { kind: "latest" } : { kind: "idle" });
      return;
    }
    const notes = typeof reply?.notes === "string" ? reply.notes.trim() : "";
    pending = newPending(version, notes);
    if (!manual && readLater() === version) {
      setUpdateState({ kind: "idle" });
      return;
    }
    setUpdateState({ kind: "found", version });
  } catch (e) {
    deps.log("update check failed: " + errorText(e));
    setUpdateState(manual ? { kind: "error", message: updateErrorText(e) } : { kind: "idle" });
  }
}

/** Checks for an update; a check already running is shared, and none starts while installing. */
export function checkForUpdate(manual = false): Promise<void> {
  if (!deps.desktop) {
    setUpdateState({ kind: "browser" });
    return Promise.resolve();
  }
  if (state.kind === "loading") return Promise.resolve();
  if (running) return running;
  running = runCheck(manual).finally(() => {
    running = null;
  });
  return running;
}

/** Logs a line of the update flow (desktop only; failures are ignored). */
export function logUpdate(line: string): void {
  deps.log(line);
}
