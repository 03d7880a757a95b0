// The one place where the pages touch the desktop shell. `window.__qeltHost` is injected by the shell
// into its own views; without it the page runs as the service's ordinary web application. This module
// carries commands, events and progress channels to the shell; the commands with their browser
// fallbacks are in core/desktop.ts, the platform services (`plugin:` operations) beside this file.
// Screens test for the shell only through `inDesktop`.

/** A progress channel: the page creates it, passes it in the arguments, and reads `onmessage`. */
export interface HostChannel {
  readonly id: number;
  onmessage: ((message: unknown) => void) | null;
}

/** What the shell offers on the window object. */
export interface QeltHost {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  /** The handler receives the event's payload; resolves to the unlisten function. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  emit(event: string, payload?: unknown): Promise<void> | void;
  Channel: new () => HostChannel;
  /** Values of the running program that the pages need (the service's web-app origin). */
  config?: { serviceOrigin?: string; composited?: boolean };
}

declare global {
  interface Window {
    __qeltHost?: QeltHost;
  }
}

const host: QeltHost | undefined = typeof window !== "undefined" ? window.__qeltHost : undefined;

/** True when the desktop shell's page interface is present (fixed when this module loads). */
export const inDesktop: boolean = host !== undefined;

const platformText = typeof navigator !== "undefined" ? navigator.platform || navigator.userAgent || "" : "";
export const isMac: boolean = platformText.includes("Mac");
export const isWindows: boolean = platformText.includes("Win");

/** The service's web-app origin as the shell reports it (desktop only), without a trailing "/". */
export function hostServiceOrigin(): string | null {
  const o = host?.config?.serviceOrigin;
  return typeof o === "string" && o ? o.replace(/\/+$/, "") : null;
}

/** False when the shell says no compositor runs, so a transparent window part would show black. */
export function hostComposited(): boolean {
  return host?.config?.composited !== false;
}

function needHost(): QeltHost {
  if (!host) throw new Error("Доступно только в приложении");
  return host;
}

/** Errors of commands reach the caller as text, whatever the shell rejected with. */
function errorText(e: unknown): Error {
  if (e instanceof Error) return e;
  if (typeof e === "string") return new Error(e);
  if (e && typeof e === "object" && typeof (e as { message?: unknown }).message === "string") {
    return new Error((e as { message: string }).message);
  }
  return new Error(String(e));
}

/** Sends a named command (or a "plugin:" operation) to the native side. */
export async function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const h = needHost();
  try {
    return (await h.invoke(name, args)) as T;
  } catch (e) {
    throw errorText(e);
  }
}

/** A new progress channel and its argument text; `onMessage` gets every message in order. */
export function newChannel(onMessage?: (message: unknown) => void): { channel: HostChannel; arg: string } {
  const h = needHost();
  const channel = new h.Channel();
  channel.onmessage = onMessage ?? null;
  return { channel, arg: "__CHANNEL__:" + channel.id };
}

const noop = () => {};

/** Subscribes to a desktop event; resolves to the unsubscribe function (a no-op in a browser). */
export async function listenEvent<T = unknown>(
  name: string,
  callback: (payload: T) => void,
): Promise<() => void> {
  if (!host) return noop;
  return host.listen(name, (payload) => callback(payload as T));
}

/** Sends a desktop event to every window; in a browser, a page event with the payload as detail. */
export async function emitEvent(name: string, payload?: unknown): Promise<void> {
  if (!host) {
    window.dispatchEvent(new CustomEvent(name, { detail: payload }));
    return;
  }
  await host.emit(name, payload);
}

/**
 * Turns a promised unsubscribe function into one that may be called at once: called early, it ends
 * the subscription as soon as it exists. A rejected subscription is ignored.
 */
export function deferUnsubscribe(promise: Promise<() => void>): () => void {
  let done = false;
  let unsub: (() => void) | null = null;
  promise.then((fn) => {
    if (done) fn();
    else unsub = fn;
  }, noop);
  return () => {
    if (done) return;
    done = true;
    if (unsub) unsub();
  };
}
