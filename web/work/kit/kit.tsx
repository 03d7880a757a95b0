// Small pieces the work tools' screens share: the text of a failure, the signed-out check, the
// Russian dates they show and the block a failed list load shows.
import { ApiError, EmptyState, userText, NO_CONNECTION_TEXT } from "./core";

/** The service refused the request for want of a signed-in (non-guest) account. */
export const isUnauthorized = (error: unknown): boolean => error instanceof ApiError && error.status === 401;

/** The text of a failure for the user. */
export { userText };

/** The list load's error text: the signed-out text for a 401, else the failure's own. */
export const loadErrorOf = (error: unknown, signedOut: string): string =>
  isUnauthorized(error) ? signedOut : userText(error);

export const RU_MONTHS = [
  "января",
  "февраля",
  "марта",
  "апреля",
  "мая",
  "июня",
  "июля",
  "августа",
  "сентября",
  "октября",
  "ноября",
  "декабря",
] as const;

/** "5 октября" for a time in milliseconds; "" when it is not a time. */
export function dayMonth(ms: unknown): string {
  const d = new Date(typeof ms === "number" ? ms : Number.NaN);
  return Number.isNaN(d.getTime()) ? "" : `${d.getDate()} ${RU_MONTHS[d.getMonth()]}`;
}

/** The block of a list that could not load: "Нет связи" or "Нужен вход", with the text. */
export function LoadError({ text }: { text: string }) {
  return (
    <EmptyState icon="lock" title={text === NO_CONNECTION_TEXT ? "Нет связи" : "Нужен вход"} text={text} />
  );
}

export const list = <T,>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
