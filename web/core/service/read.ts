// Readers for the service's JSON. A reply is data from outside: each reader checks one value and
// either returns it typed or throws a ReadError that names the field's path ("job.progress"), so a
// changed reply shows up as one clear failure instead of an `undefined` deep inside a screen.
// Lenient readers (`text`, `count`, …) are for fields a screen may do without: they return a
// fallback instead of throwing.

/** A reply field that does not have the expected shape. */
export class ReadError extends Error {
  readonly path: string;
  constructor(path: string, expected: string, got: unknown) {
    super(`Сервер прислал неожиданный ответ: поле «${path}» - ожидалось ${expected}, пришло ${kindOf(got)}`);
    this.name = "ReadError";
    this.path = path;
  }
}

function kindOf(v: unknown): string {
  if (v === null) return "null";
  if (Array.isArray(v)) return "список";
  if (typeof v === "string") return "текст";
  if (typeof v === "number") return "число";
  if (typeof v === "boolean") return "да/нет";
  if (typeof v === "object") return "объект";
  return "ничего";
}

/** Checks `value` found at `path` and returns it typed, or throws ReadError. */
export type Reader<T> = (value: unknown, path: string) => T;

export type Json = Record<string, unknown>;

/** Whether the value is a JSON object (not a list, not null). */
export const isObject = (v: unknown): v is Json => typeof v === "object" && v !== null && !Array.isArray(v);

// ---- strict readers --------------------------------------------------------------------------------

export const str: Reader<string> = (v, path) => {
  if (typeof v !== "string") throw new ReadError(path, "текст", v);
  return v;
};

export const num: Reader<number> = (v, path) => {
  if (typeof v !== "number" || !Number.isFinite(v)) throw new ReadError(path, "число", v);
  return v;
};

export const bool: Reader<boolean> = (v, path) => {
  if (typeof v !== "boolean") throw new ReadError(path, "да/нет", v);
  return v;
};

/** A text that is not empty. */
export const filled: Reader<string> = (v, path) => {
  if (typeof v !== "string" || v === "") throw new ReadError(path, "непустой текст", v);
  return v;
};

/** An id the service may send as a text or a number, as a text. */
export const idText: Reader<string> = (v, path) =>
  typeof v === "number" && Number.isFinite(v) ? String(v) : filled(v, path);

/** Any JSON object, unchecked inside. */
export const obj: Reader<Json> = (v, path) => {
  if (!isObject(v)) throw new ReadError(path, "объект", v);
  return v;
};

/** One of the listed texts. */
export function oneOf<const T extends string>(...values: T[]): Reader<T> {
  return (v, path) => {
    if (typeof v !== "string" || !values.includes(v as T)) throw new ReadError(path, values.join(" | "), v);
    return v as T;
  };
}

/** A field that may be missing or null: `fallback` then. */
export function optional<T, F = undefined>(read: Reader<T>, fallback?: F): Reader<T | F> {
  return (v, path) => (v === undefined || v === null ? (fallback as F) : read(v, path));
}

export function nullable<T>(read: Reader<T>): Reader<T | null> {
  return optional(read, null);
}

/** A list whose every item `item` reads ("items[3].id" names a bad one). */
export function list<T>(item: Reader<T>): Reader<T[]> {
  return (v, path) => {
    if (!Array.isArray(v)) throw new ReadError(path, "список", v);
    return v.map((x, i) => item(x, `${path}[${i}]`));
  };
}

/** An object used as a map: every value read by `value` ("fields.inn" names a bad one). */
export function dict<T>(value: Reader<T>): Reader<Record<string, T>> {
  return (v, path) => {
    const out: Record<string, T> = {};
    for (const [k, x] of Object.entries(obj(v, path))) out[k] = value(x, path ? `${path}.${k}` : k);
    return out;
  };
}

type Shape = Record<string, Reader<unknown>>;
export type Read<S extends Shape> = { [K in keyof S]: ReturnType<S[K]> };

/** An object with these fields; fields not named are dropped. */
export function shape<S extends Shape>(fields: S): Reader<Read<S>> {
  return (v, path) => {
    const o = obj(v, path);
    const out: Record<string, unknown> = {};
    for (const [name, read] of Object.entries(fields))
      out[name] = read(o[name], path ? `${path}.${name}` : name);
    return out as Read<S>;
  };
}

/**
 * A record whose named fields are checked (and replaced by what their readers give) while its other
 * fields are kept as they came: for records whose other fields are read where they are shown.
 */
export function checked<T>(fields: Shape = {}): Reader<T> {
  const read = shape(fields);
  return (v, path) => ({ ...obj(v, path), ...read(v, path) }) as unknown as T;
}

/** Reads a whole reply; a failure names paths from the reply's top ("job.status"). */
export function readReply<T>(value: unknown, read: Reader<T>): T {
  return read(value, "");
}

// ---- lenient readers -------------------------------------------------------------------------------

/** The text, or `fallback` for anything else. */
export function text(v: unknown, fallback = ""): string {
  return typeof v === "string" ? v : fallback;
}

/** The text, or null for anything else, an empty text included. */
export function someText(v: unknown): string | null {
  return typeof v === "string" && v !== "" ? v : null;
}

/** The text, or undefined for anything else. */
export function maybeText(v: unknown): string | undefined {
  return typeof v === "string" ? v : undefined;
}

/** The text, an empty one included, or null for anything else. */
export function textOrNull(v: unknown): string | null {
  return typeof v === "string" ? v : null;
}

/** Whether the value is a text. */
export function isText(v: unknown): v is string {
  return typeof v === "string";
}

/** Whether the value is a text that is not empty. */
export function isFilled(v: unknown): v is string {
  return typeof v === "string" && v !== "";
}

/** Whether the value is a finite number. */
export function isNumber(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

/** A finite number, or `fallback`. */
export function count(v: unknown, fallback = 0): number {
  return typeof v === "number" && Number.isFinite(v) ? v : fallback;
}

/** A finite number, or undefined. */
export function maybeNumber(v: unknown): number | undefined {
  return typeof v === "number" && Number.isFinite(v) ? v : undefined;
}

/** The value as a number the way a form field's text is read ("12" is 12), or `fallback`. */
export function toNumber(v: unknown, fallback = 0): number {
  const n = Number(v);
  return Number.isFinite(n) ? n : fallback;
}

/** The object, or an empty one. */
export function record(v: unknown): Json {
  return isObject(v) ? v : {};
}

/** The list, or an empty one. */
export function items(v: unknown): unknown[] {
  return Array.isArray(v) ? v : [];
}
