// Small pieces the work tools' screens share: the text of a failure, the Russian dates they show
// and the block a failed list load shows (failures.ts has the signed-out check).
import { EmptyState } from "../../core/ui/EmptyState";
import { NO_CONNECTION_TEXT, userText } from "../../core/text/errors";

/** The text of a failure for the user. */
export { userText };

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
