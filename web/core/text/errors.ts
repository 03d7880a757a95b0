// Russian texts for every failure the pages show: the categories of a failed answer with their heading
// and explanation, and the user text for any error (service refusals, lost connections, native and
// platform messages, bare status codes). This is the pages' only error-to-text code: screens show
// `userText(e)` and tell a cancelled request from a failure with `isAbort(e, signal)`. Each table is
// scanned top to bottom and the first matching rule wins.
import { isAbort } from "../abort";

export { isAbort };

// The service client's texts and errors are known by name, so that this module needs nothing of the
// client itself.
/** What `userText` says for a lost connection. */
export const NO_CONNECTION_TEXT = "Нет связи с сервером - проверьте интернет";
const named = (e: unknown, name: string): e is Error => e instanceof Error && e.name === name;

export type ErrorCategory = "net" | "busy" | "long" | "policy" | "stop" | "other";

// A pattern is a substring (matched ignoring case) or a regular expression.
type Pattern = string | RegExp;

function matches(text: string, patterns: readonly Pattern[]): boolean {
  const lower = text.toLowerCase();
  return patterns.some((p) => (typeof p === "string" ? lower.includes(p.toLowerCase()) : p.test(text)));
}

const CATEGORY_RULES: readonly (readonly [ErrorCategory, readonly Pattern[]])[] = [
  ["net", ["связь", "сеть", "интернет", "network", "offline", "ECONN", "fetch failed", "socket"]],
  [
    "busy",
    [
      "перегруж",
      "занят",
      "overload",
      /rate.?limit/i,
      "too many",
      "429",
      "503",
      "502",
      "504",
      "timeout",
      "timed out",
      "не успел",
      "долго",
    ],
  ],
  ["long", ["слишком длин", "context", "token", "контекст"]],
  ["policy", ["правил", "policy", "safety", "moderation", "запрещ", "не может помочь"]],
  ["stop", ["останов", "stopped"]],
];

const HEADINGS: Record<ErrorCategory, string> = {
  net: "Связь прервалась",
  busy: "Модель сейчас перегружена",
  long: "Слишком длинный разговор",
  policy: "Модель отказалась отвечать",
  stop: "Ответ остановлен",
  other: "Модель не ответила",
};

const RETRY_DETAIL = "Повторите запрос - обычно со второго раза получается. Или спросите другую модель.";

const DETAILS: Record<ErrorCategory, string> = {
  net: "Ответ мог сохраниться на сервере. Повторите или откройте чат заново.",
  busy: "Такое бывает в часы пик. Повторите через минуту или спросите другую модель.",
  long: "Модель не вместила всю переписку. Начните новый чат или выберите модель с большим окном.",
  policy: "Попробуйте переформулировать вопрос или спросите другую модель.",
  stop: RETRY_DETAIL,
  other: RETRY_DETAIL,
};

const CYRILLIC = /[а-яё]/i;

// Texts that carry raw payloads, stack traces or status codes: shown to nobody as they are.
const TECHNICAL: readonly Pattern[] = [
  "{",
  /"error"/i,
  /status\s*\d{3}/i,
  /(?<![\p{L}\p{N}_])[45]\d{2}(?![\p{L}\p{N}_])/u,
  "exception",
  "undefined",
  "null",
  "stack",
  "traceback",
  "ECONN",
  "ETIMEDOUT",
  "fetch failed",
];

export function errorCategory(text: string): ErrorCategory {
  if (!text) return "other";
  for (const [category, patterns] of CATEGORY_RULES) if (matches(text, patterns)) return category;
  return "other";
}

export function errorHeading(text: string): string {
  return HEADINGS[errorCategory(text)];
}

export function errorDetail(text: string): string {
  const trimmed = (text ?? "").trim();
  if (trimmed && CYRILLIC.test(trimmed) && !matches(trimmed, TECHNICAL)) return trimmed;
  return DETAILS[errorCategory(trimmed)];
}

export const FALLBACK_TEXT = "Что-то пошло не так - попробуйте ещё раз";
const NO_SERVER_REPLY = "Сервер не ответил - попробуйте ещё раз";

// A bare status, alone or as the client's own "Ошибка <status>". It is checked before the Cyrillic rule:
// otherwise the client's "Ошибка 502" would be shown as it is.
const BARE_STATUS = /^(ошибка\s+)?\d{3}$/i;

const FRIENDLY_RULES: readonly (readonly [readonly Pattern[], string])[] = [
  [
    [
      "error sending request",
      "dns",
      "connect",
      "timeout",
      "time out",
      "timedout",
      "timed out",
      "network",
      "offline",
      "fetch failed",
      "failed to fetch",
      "load failed",
      "ECONN",
    ],
    NO_CONNECTION_TEXT,
  ],
  [
    [
      "forbidden path",
      "not allowed",
      "scope",
      "permission denied",
      "access is denied",
      "EACCES",
      "EPERM",
      "operation not permitted",
    ],
    "Нет доступа к этому файлу или папке",
  ],
  [
    ["no such file", "not found", "ENOENT", "cannot find"],
    "Файл не найден - возможно, его переместили или удалили",
  ],
  [["no space", "disk full", "ENOSPC"], "На диске не хватает места"],
  [["clipboard"], "Буфер обмена недоступен"],
  [["cancel", "abort"], "Отменено"],
  [
    ["microphone", "NotAllowedError", "getUserMedia"],
    "Нет доступа к микрофону - разрешите его приложению Квелт в системных настройках",
  ],
  [[/status\W{0,2}\d{3}/i], NO_SERVER_REPLY],
];

// The text of any thrown value: its message, or the value itself when it is a text.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && "message" in error) {
    const message = (error as { message: unknown }).message;
    if (typeof message === "string") return message;
    if (message != null) return String(message);
    return "";
  }
  if (error == null) return "";
  return String(error);
}

// A service refusal without a text of its own, by its status.
function statusText(status: number): string {
  if (status === 401) return "Войдите снова, чтобы продолжить";
  if (status === 403) return "Нет доступа";
  if (status === 404) return "Не найдено - возможно, это уже удалили";
  if (status === 413) return "Слишком большой файл";
  if (status === 429) return "Слишком много запросов - подождите немного";
  return NO_SERVER_REPLY;
}

/** The Russian text a person sees for any thrown value: a refusal, a lost connection, any other error. */
export function userText(error: unknown): string {
  if (named(error, "NoConnectionError")) return NO_CONNECTION_TEXT;
  const status: unknown = named(error, "ApiError") ? (error as Error & { status?: unknown }).status : null;
  if (typeof status === "number") {
    const own = (error as Error).message.trim();
    return own && CYRILLIC.test(own) && !BARE_STATUS.test(own) ? own : statusText(status);
  }
  let text: string;
  try {
    text = errorText(error).trim();
  } catch {
    return FALLBACK_TEXT;
  }
  if (!text) return FALLBACK_TEXT;
  if (BARE_STATUS.test(text)) return NO_SERVER_REPLY;
  if (CYRILLIC.test(text)) return text;
  for (const [patterns, shown] of FRIENDLY_RULES) if (matches(text, patterns)) return shown;
  return FALLBACK_TEXT;
}
