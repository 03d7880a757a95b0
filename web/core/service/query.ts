// The screens' one way to read and change service data, on TanStack Query. A read is keyed: its
// request gets a signal that aborts when the last screen reading it goes away or moves to another
// key, and only the reply of the key a screen shows now reaches it, so no screen needs a stale-reply
// flag. A poll asks again a while after each reply, never while a request is in flight, and stops
// for good on 403/404 (the thing is gone or not ours) and on unmount.
import { createElement, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import {
  QueryClientContext,
  QueryClientProvider,
  useMutation,
  useQuery,
  type QueryClient,
  type QueryKey,
  type UseMutationOptions,
  type UseMutationResult,
  type UseQueryOptions,
  type UseQueryResult,
} from "@tanstack/react-query";
import { ApiError } from "./api";
import { pageClock, type Clock } from "./clock";
import { serviceQueryClient } from "./queryClient";

export type { QueryKey };
export { serviceQueryClient };

/** Puts the page's cache under a page root (AppRoot, the quick window). */
export function ServiceData({ children }: { children?: ReactNode }) {
  return createElement(QueryClientProvider, { client: serviceQueryClient }, children);
}

// The provider's client; a screen mounted without a root (a test of one screen) uses the page's.
function useClient(): QueryClient {
  return useContext(QueryClientContext) ?? serviceQueryClient;
}

export type ServiceQueryOptions<T> = Omit<UseQueryOptions<T, Error, T, QueryKey>, "queryKey" | "queryFn">;

/**
 * Reads `key` with `read`. The request is aborted on unmount and when the key changes; the latest
 * key's reply is the one shown.
 */
export function useServiceQuery<T>(
  key: QueryKey,
  read: (ctx: { signal: AbortSignal }) => Promise<T>,
  options: ServiceQueryOptions<T> = {},
): UseQueryResult<T, Error> {
  return useQuery<T, Error, T, QueryKey>(
    { queryKey: key, queryFn: ({ signal }) => read({ signal }), ...options },
    useClient(),
  );
}

/** A change of service data; `onSuccess` updates or invalidates the cache (see `useServiceClient`). */
export function useServiceMutation<T, V = void>(
  change: (vars: V) => Promise<T>,
  options: Omit<UseMutationOptions<T, Error, V>, "mutationFn"> = {},
): UseMutationResult<T, Error, V> {
  return useMutation<T, Error, V>({ mutationFn: change, ...options }, useClient());
}

/** The cache a screen reads from, for `setQueryData` and `invalidateQueries` after a change. */
export function useServiceClient(): QueryClient {
  return useClient();
}

/** Whether a failure means the polled thing is gone or not ours: the poll stops. */
export function stopsPoll(error: unknown): boolean {
  return error instanceof ApiError && (error.status === 403 || error.status === 404);
}

/** What a round of `startPoll` may do with the poll: end it with a value or with a failure. */
export interface PollEnd<R> {
  /** Ends the poll; its `done` resolves with `value`. */
  finish(value: R): void;
  /** Ends the poll; its `done` rejects with `error`. */
  fail(error: unknown): void;
}

export interface StartPollOptions extends Pick<PollOptions<unknown>, "everyMs" | "clock" | "waitFirst"> {
  /** At most this many requests; the poll ends after the last one's reply or failure. */
  maxRounds?: number;
  /** Ends the poll when it aborts, as the stop does. */
  signal?: AbortSignal;
}

/** A running `startPoll`: call it to stop; `done` settles when the poll ends, however it ends. */
export interface StartedPoll<R> {
  (): void;
  /** `finish`'s value; undefined when the poll was stopped, ran out of rounds or met 403/404. */
  done: Promise<R | undefined>;
}

/**
 * The poll for code outside React (a session object): `read` now, or after one pause with
 * `waitFirst`, then again `everyMs` after every reply or failure, never with two requests out.
 * 403/404 end it, as do the round limit, `end.finish`/`end.fail` from `onReply`, the option's
 * signal and the returned stop, which also aborts the request in flight.
 */
export function startPoll<T, R = never>(
  read: (ctx: { signal: AbortSignal }) => Promise<T>,
  onReply: (data: T, end: PollEnd<R>) => void,
  { everyMs, clock = pageClock, waitFirst = false, maxRounds = Infinity, signal: outer }: StartPollOptions,
): StartedPoll<R> {
  const controller = new AbortController();
  const { signal } = controller;
  let cancel: (() => void) | null = null;
  let rounds = 0;
  let settle!: (value: R | undefined) => void;
  let reject!: (error: unknown) => void;
  const done = new Promise<R | undefined>((ok, fail) => {
    settle = ok;
    reject = fail;
  });
  const stop = () => {
    if (signal.aborted) return;
    controller.abort();
    cancel?.();
    cancel = null;
    outer?.removeEventListener("abort", stop);
    settle(undefined);
  };
  const end: PollEnd<R> = {
    finish(value) {
      if (signal.aborted) return;
      settle(value);
      stop();
    },
    fail(error) {
      if (signal.aborted) return;
      reject(error);
      stop();
    },
  };
  const wait = () => (cancel = clock.after(everyMs, () => void round()));
  const round = async () => {
    cancel = null;
    rounds += 1;
    try {
      const data = await read({ signal });
      if (signal.aborted) return;
      onReply(data, end);
    } catch (e) {
      if (stopsPoll(e)) return stop();
    }
    if (signal.aborted) return;
    if (rounds >= maxRounds) stop();
    else wait();
  };
  if (outer?.aborted) stop();
  else {
    outer?.addEventListener("abort", stop);
    if (waitFirst) wait();
    else void round();
  }
  return Object.assign(stop, { done });
}

export interface PollOptions<T> {
  /** The pause between a reply and the next request. */
  everyMs: number;
  /** Polls on while this holds for the last reply (default: always). */
  while?: (data: T | undefined) => boolean;
  /** false: no request at all. */
  enabled?: boolean;
  /** The clock that times the pauses (tests pass a ManualClock). */
  clock?: Clock;
  /** The first request waits one pause too (the caller has the state from a reply just now). */
  waitFirst?: boolean;
}

export interface Poll<T> {
  data: T | undefined;
  error: Error | null;
  /** The last request failed with 403/404: no more requests until the key changes. */
  gone: boolean;
  /** Whether a request is in flight. */
  fetching: boolean;
  /** When the last reply came (0 before the first). */
  updatedAt: number;
  /** Asks at once (a request in flight is reused, not doubled). */
  refresh(): Promise<void>;
}

/**
 * Reads `key` now and again `everyMs` after every reply while `while` holds. At most one request is
 * in flight: the pause starts only when the last reply (or failure) is in. Other failures keep the
 * poll going; 403 and 404 end it. Unmounting ends it and aborts the request in flight.
 */
export function usePoll<T>(
  key: QueryKey,
  read: (ctx: { signal: AbortSignal }) => Promise<T>,
  { everyMs, while: goOn, enabled = true, clock = pageClock, waitFirst = false }: PollOptions<T>,
): Poll<T> {
  // With `waitFirst`, the key's first request waits one pause.
  const keyText = JSON.stringify(key);
  const [begunFor, setBegunFor] = useState<string | null>(null);
  const begun = !waitFirst || begunFor === keyText;
  useEffect(() => {
    if (begun || !enabled) return;
    return clock.after(everyMs, () => setBegunFor(keyText));
  }, [begun, enabled, keyText, everyMs, clock]);
  // A poll's replies are live states: none is kept for a later poll of the same key.
  const query = useServiceQuery(key, read, { enabled: enabled && begun, gcTime: 0 });
  const gone = stopsPoll(query.error);
  const idle = query.fetchStatus === "idle";
  const answered = query.dataUpdatedAt > 0 || query.errorUpdatedAt > 0;
  const armed = enabled && begun && idle && answered && !gone && (goOn ? goOn(query.data) : true);
  // Each reply or failure is a new round, even when it equals the last one.
  const round = query.dataUpdatedAt + ":" + query.errorUpdateCount + ":" + query.failureCount;

  const refetch = useRef(query.refetch);
  refetch.current = query.refetch;

  useEffect(() => {
    if (!armed) return;
    return clock.after(everyMs, () => void refetch.current({ cancelRefetch: false }));
  }, [armed, round, everyMs, clock]);

  return {
    data: query.data,
    error: query.error,
    gone,
    fetching: !idle,
    updatedAt: query.dataUpdatedAt,
    refresh: async () => {
      await refetch.current({ cancelRefetch: false });
    },
  };
}
