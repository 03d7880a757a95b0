// Whether a failure is a cancelled request rather than a fault. The service client and the error
// texts share it; screens import it from core/text/errors.

/** True when `signal` was aborted or `e` is an AbortError: nothing to show. */
export function isAbort(e: unknown, signal?: AbortSignal | null): boolean {
  if (signal?.aborted) return true;
  return typeof e === "object" && e !== null && (e as { name?: unknown }).name === "AbortError";
}
