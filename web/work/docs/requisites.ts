// Requisites of a party to a document and their checks: the registration numbers and bank accounts
// carry check digits, so a typo shows while the user types, before the service sees the form.

export type PartyKind = "ooo" | "ip" | "self" | "person";

export interface Party {
  kind?: PartyKind;
  name?: string;
  inn?: string;
  kpp?: string;
  ogrn?: string;
  passport?: string;
  address?: string;
  signer?: string;
  position?: string;
  basis?: string;
  bank?: string;
  bik?: string;
  rs?: string;
  ks?: string;
  phone?: string;
  email?: string;
  id?: string;
  updated_at?: string;
}

export type PartyField = Exclude<keyof Party, "kind" | "id" | "updated_at">;

export type FieldErrors = Partial<Record<string, string>>;

export const KIND_LABELS: [PartyKind, string][] = [
  ["ooo", "ООО"],
  ["ip", "ИП"],
  ["self", "Самозанятый"],
  ["person", "Физлицо"],
];

export const kindLabel = (kind: PartyKind | undefined): string =>
  KIND_LABELS.find(([k]) => k === (kind ?? "ooo"))?.[1] ?? "ООО";

export const newParty = (): Party => ({ kind: "ooo", name: "" });

export function displayName(p: Party): string {
  const name = p.name ?? "";
  if ((p.kind ?? "ooo") === "ooo") return `ООО «${name}»`;
  if (p.kind === "ip") return `ИП ${name}`;
  return name;
}

/** A saved party as the form's own party: a copy without the service's `id` and `updated_at`. */
export function partyCopy(p: Party): Party {
  const { id: _id, updated_at: _at, ...rest } = p;
  return rest;
}

export interface FieldSpec {
  key: PartyField;
  label: string;
  placeholder?: string;
  kinds: readonly PartyKind[];
  numeric?: boolean;
  wide?: boolean;
}

const ALL: readonly PartyKind[] = ["ooo", "ip", "self", "person"];

export const MAIN_FIELDS: readonly FieldSpec[] = [
  {
    key: "name",
    label: "Название",
    placeholder: "Ромашка - без «ООО» и кавычек",
    kinds: ["ooo"],
    wide: true,
  },
  {
    key: "name",
    label: "ФИО полностью",
    placeholder: "Иванов Иван Иванович",
    kinds: ["ip", "self", "person"],
    wide: true,
  },
  { key: "inn", label: "ИНН", placeholder: "10 или 12 цифр", kinds: ALL, numeric: true },
  { key: "kpp", label: "КПП", kinds: ["ooo"], numeric: true },
  { key: "ogrn", label: "ОГРН", kinds: ["ooo"], numeric: true },
  { key: "ogrn", label: "ОГРНИП", kinds: ["ip"], numeric: true },
  {
    key: "passport",
    label: "Паспорт",
    placeholder: "серия, номер, кем и когда выдан",
    kinds: ["person", "self"],
    wide: true,
  },
  { key: "address", label: "Адрес", placeholder: "индекс, город, улица, дом, офис", kinds: ALL, wide: true },
  { key: "signer", label: "Подписант (ФИО)", placeholder: "Смирнова Анна Викторовна", kinds: ["ooo"] },
  { key: "position", label: "Должность", placeholder: "Генеральный директор", kinds: ["ooo"] },
  { key: "basis", label: "Действует на основании", placeholder: "Устава", kinds: ["ooo"] },
];

export const BANK_FIELDS: readonly FieldSpec[] = [
  { key: "bank", label: "Банк", placeholder: "ПАО Сбербанк", kinds: ALL, wide: true },
  { key: "bik", label: "БИК", kinds: ALL, numeric: true },
  { key: "rs", label: "Расчётный счёт", kinds: ALL, numeric: true },
  { key: "ks", label: "Корр. счёт", kinds: ALL, numeric: true },
];

export const CONTACT_FIELDS: readonly FieldSpec[] = [
  { key: "phone", label: "Телефон", kinds: ALL },
  { key: "email", label: "Почта", kinds: ALL },
];

/** What a numeric field keeps of typed text: digits, Latin letters (for the КПП) and spaces. */
export const numericInput = (text: string): string => text.replace(/[^0-9A-Za-z ]+/g, "");

const compact = (text: string | undefined): string => (text ?? "").replace(/\s+/g, "");
const digits = (d: string, n: number): boolean => d.length === n && /^\d+$/.test(d);

function weighted(d: string, weights: readonly number[]): number {
  return (weights.reduce((acc, w, i) => acc + w * Number(d[i]), 0) % 11) % 10;
}

export function innValid(text: string): boolean {
  const d = compact(text);
  if (digits(d, 10)) return weighted(d, [2, 4, 10, 3, 5, 9, 4, 6, 8]) === Number(d[9]);
  if (digits(d, 12)) {
    return (
      weighted(d, [7, 2, 4, 10, 3, 5, 9, 4, 6, 8]) === Number(d[10]) &&
      weighted(d, [3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8]) === Number(d[11])
    );
  }
  return false;
}

// ОГРН and ОГРНИП exceed 32 bits (and the 14-digit body of an ОГРНИП nears 2^53), so BigInt.
export function ogrnValid(text: string): boolean {
  const d = compact(text);
  if (digits(d, 13)) return Number((BigInt(d.slice(0, 12)) % 11n) % 10n) === Number(d[12]);
  if (digits(d, 15)) return Number((BigInt(d.slice(0, 14)) % 13n) % 10n) === Number(d[14]);
  return false;
}

export function kppValid(text: string): boolean {
  return /^\d{4}[0-9A-Z]{2}\d{3}$/.test(compact(text).toUpperCase());
}

export function bikValid(text: string): boolean {
  return /^04\d{7}$/.test(compact(text));
}

// The control key of a bank account: weights 7, 1, 3 repeating over prefix + account, the last digit
// of every product summed, the sum divisible by 10.
function accountKeyValid(prefix: string, account: string): boolean {
  const all = prefix + account;
  let sum = 0;
  for (let i = 0; i < all.length; i++) sum += (Number(all[i]) * [7, 1, 3][i % 3]) % 10;
  return sum % 10 === 0;
}

export function settlementAccountValid(account: string, bik: string): boolean {
  const a = compact(account);
  const b = compact(bik);
  return digits(a, 20) && bikValid(b) && accountKeyValid(b.slice(-3), a);
}

export function correspondentAccountValid(account: string, bik: string): boolean {
  const a = compact(account);
  const b = compact(bik);
  return digits(a, 20) && a.startsWith("301") && bikValid(b) && accountKeyValid("0" + b.slice(4, 6), a);
}

export interface ValidateOptions {
  /** The bank fields are required. */
  bank?: boolean;
  /** The ИНН is required, except for a private person. */
  strict?: boolean;
}

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** Field key -> error text; the checks run in a fixed order and each field keeps its first error. */
export function validateParty(p: Party, { bank = false, strict = false }: ValidateOptions = {}): FieldErrors {
  const errors: FieldErrors = {};
  const set = (key: PartyField, text: string) => {
    if (!errors[key]) errors[key] = text;
  };
  const kind = p.kind ?? "ooo";

  if (!(p.name ?? "").trim()) set("name", kind === "ooo" ? "Укажите название" : "Укажите ФИО");

  const inn = compact(p.inn);
  if (inn) {
    if (kind === "ooo" && inn.length !== 10) set("inn", "У организации ИНН из 10 цифр");
    else if (kind !== "ooo" && inn.length !== 12) set("inn", "У ИП, самозанятого и физлица ИНН из 12 цифр");
    else if (!innValid(inn)) set("inn", "ИНН с ошибкой: не сходится контрольная цифра");
  } else if (strict && kind !== "person") set("inn", "Укажите ИНН");

  const ogrn = compact(p.ogrn);
  if (ogrn && (kind === "ooo" || kind === "ip")) {
    if (kind === "ooo" && ogrn.length !== 13) set("ogrn", "ОГРН организации - 13 цифр");
    else if (kind === "ip" && ogrn.length !== 15) set("ogrn", "ОГРНИП - 15 цифр");
    else if (!ogrnValid(ogrn)) set("ogrn", "ОГРН с ошибкой: не сходится контрольная цифра");
  }

  const kpp = compact(p.kpp);
  if (kind === "ooo" && kpp && !kppValid(kpp)) set("kpp", "КПП - 9 знаков, например 771701001");

  const bik = compact(p.bik);
  const bikOk = bikValid(bik);
  if (bik && !bikOk) set("bik", "БИК - 9 цифр, начинается с 04");

  const rs = compact(p.rs);
  if (rs) {
    if (!digits(rs, 20)) set("rs", "Расчётный счёт - 20 цифр");
    else if (bikOk && !settlementAccountValid(rs, bik))
      set("rs", "Счёт не сходится с БИК - проверьте обе цифры");
  }

  const ks = compact(p.ks);
  if (ks) {
    if (!digits(ks, 20)) set("ks", "Корр. счёт - 20 цифр");
    else if (bikOk && !correspondentAccountValid(ks, bik)) set("ks", "Корр. счёт не сходится с БИК");
  }

  if (bank) {
    if (!(p.bank ?? "").trim()) set("bank", "Укажите банк");
    if (!bik) set("bik", "Укажите БИК");
    if (!rs) set("rs", "Укажите расчётный счёт");
  }

  const email = p.email ?? "";
  if (email.trim() && !EMAIL.test(email)) set("email", "Почта с ошибкой");

  return errors;
}

/** The first error in the order of the checks, or null. */
export const firstError = (errors: FieldErrors): string | null => Object.values(errors).find(Boolean) ?? null;
