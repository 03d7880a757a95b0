// Money of the documents: amounts kept as whole kopecks, the item table's totals under the three VAT
// modes, the display format of an amount and the Russian words of a sum.
import { pluralForm } from "../../core/text/plural";
import { toNumber } from "../../core/service/read";

export const TOO_BIG = "Слишком большое число";

/** Whole kopecks of an amount in roubles; the epsilon term rounds 1.005 up to 101, not down. */
export function toKopecks(x: number): number {
  const v = Number(x);
  if (!Number.isFinite(v)) return 0;
  return Math.round(v * 100 + 100 * Number.EPSILON);
}

export function fromKopecks(k: number): number {
  return k / 100;
}

export function roundMoney(x: number): number {
  return fromKopecks(toKopecks(x));
}

/**
 * A typed quantity or amount as a number: white space removed, the first comma taken as the decimal
 * sign; 0 for anything that is not a number.
 */
export function readNumber(text: string): number {
  const v = Number(String(text).replace(/\s+/g, "").replace(",", "."));
  return Number.isFinite(v) ? v : 0;
}

export interface Item {
  name: string;
  qty: number;
  unit: string;
  price: number;
}

export type VatMode = "none" | "in" | "over";

export interface VatSetting {
  mode: VatMode;
  rate: number;
}

export const VAT_RATES = [22, 10, 7, 5, 0] as const;

export const newItem = (): Item => ({ name: "", qty: 1, unit: "шт.", price: 0 });

export interface Totals {
  lines: (Item & { sum: number })[];
  net: number;
  vat: number;
  total: number;
  vatLabel: string;
}

export function itemTotals(items: readonly Item[], vat: VatSetting): Totals {
  const lines = items.map((it) => {
    const qty = toNumber(it.qty);
    const price = toNumber(it.price);
    return { ...it, qty, price, sum: fromKopecks(Math.round(qty * toKopecks(price))) };
  });
  const n = lines.reduce((acc, l) => acc + toKopecks(l.sum), 0);
  const r = vat.mode === "none" ? 0 : Math.max(0, toNumber(vat.rate));
  let vatK = 0;
  let total = n;
  let net = n;
  if (vat.mode === "in") {
    vatK = Math.round((n * r) / (100 + r));
    net = n - vatK;
  } else if (vat.mode === "over") {
    vatK = Math.round((n * r) / 100);
    total = n + vatK;
  }
  const vatLabel =
    vat.mode === "in" ? `В том числе НДС ${r}%` : vat.mode === "over" ? `НДС ${r}%` : "Без НДС";
  return { lines, net: fromKopecks(net), vat: fromKopecks(vatK), total: fromKopecks(total), vatLabel };
}

const NBSP = "\u00a0";

export function formatMoney(x: number, decimals = 2): string {
  // Past 2^53 kopecks the rounding itself would change the amount; such values show as they are.
  const k = toKopecks(x);
  const v = Number.isSafeInteger(k) ? fromKopecks(k) : Number.isFinite(Number(x)) ? Number(x) : 0;
  const abs = Math.abs(v);
  // toFixed turns to exponent form from 1e21; such amounts have no fraction left anyway.
  const fixed =
    abs < 1e21
      ? abs.toFixed(decimals)
      : BigInt(abs).toString() + (decimals > 0 ? "." + "0".repeat(decimals) : "");
  const [whole, frac] = fixed.split(".");
  return (v < 0 ? "-" : "") + whole.replace(/\B(?=(\d{3})+(?!\d))/g, NBSP) + (frac ? "," + frac : "");
}

export function formatRoubles(x: number, decimals = 2): string {
  return formatMoney(x, decimals) + NBSP + "₽";
}

export type Gender = "masculine" | "feminine";

const HUNDREDS = [
  "",
  "сто",
  "двести",
  "триста",
  "четыреста",
  "пятьсот",
  "шестьсот",
  "семьсот",
  "восемьсот",
  "девятьсот",
];
const TEENS = [
  "десять",
  "одиннадцать",
  "двенадцать",
  "тринадцать",
  "четырнадцать",
  "пятнадцать",
  "шестнадцать",
  "семнадцать",
  "восемнадцать",
  "девятнадцать",
];
const TENS = [
  "",
  "",
  "двадцать",
  "тридцать",
  "сорок",
  "пятьдесят",
  "шестьдесят",
  "семьдесят",
  "восемьдесят",
  "девяносто",
];
const UNITS_M = ["", "один", "два", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять"];
const UNITS_F = ["", "одна", "две", ...UNITS_M.slice(3)];

// Thousands are feminine, the larger scales masculine; index = group number from the right.
const SCALES: { forms: [string, string, string]; gender: Gender }[] = [
  { forms: ["", "", ""], gender: "masculine" },
  { forms: ["тысяча", "тысячи", "тысяч"], gender: "feminine" },
  { forms: ["миллион", "миллиона", "миллионов"], gender: "masculine" },
  { forms: ["миллиард", "миллиарда", "миллиардов"], gender: "masculine" },
  { forms: ["триллион", "триллиона", "триллионов"], gender: "masculine" },
];

function groupWords(g: number, gender: Gender): string[] {
  const words: string[] = [];
  const h = Math.floor(g / 100);
  const t = Math.floor(g / 10) % 10;
  const u = g % 10;
  if (h) words.push(HUNDREDS[h]);
  if (t === 1) {
    words.push(TEENS[u]);
    return words;
  }
  if (t >= 2) words.push(TENS[t]);
  if (u) words.push((gender === "feminine" ? UNITS_F : UNITS_M)[u]);
  return words;
}

/** The words of a whole number below 10^15; throws "Слишком большое число" from there on. */
export function numberInWords(n: number, gender: Gender = "masculine"): string {
  const v = Math.floor(Math.abs(Number(n)));
  if (!(v < 1e15)) throw new Error(TOO_BIG);
  if (v === 0) return "ноль";
  const words: string[] = [];
  for (let i = SCALES.length - 1; i >= 0; i--) {
    const g = Math.floor(v / 1000 ** i) % 1000;
    if (g === 0) continue;
    words.push(...groupWords(g, i === 0 ? gender : SCALES[i].gender));
    if (i > 0) words.push(pluralForm(g, ...SCALES[i].forms));
  }
  return words.join(" ");
}

/**
 * The sum in words with the kopecks in digits. Throws "Слишком большое число" for 10^15 roubles and
 * more, and for amounts whose kopecks no longer fit a double exactly (above 2^53 - 1), which would
 * otherwise come out with wrong kopecks.
 */
export function amountInWords(x: number, capital = false): string {
  const k = toKopecks(x);
  if (!Number.isSafeInteger(k)) throw new Error(TOO_BIG);
  if (k < 0) return "минус " + kopecksInWords(-k);
  const text = kopecksInWords(k);
  return capital ? text.charAt(0).toUpperCase() + text.slice(1) : text;
}

function kopecksInWords(k: number): string {
  const roubles = Math.floor(k / 100);
  const kop = k % 100;
  return [
    numberInWords(roubles, "masculine"),
    pluralForm(roubles, "рубль", "рубля", "рублей"),
    String(kop).padStart(2, "0"),
    pluralForm(kop, "копейка", "копейки", "копеек"),
  ].join(" ");
}

/** amountInWords for the screen: the failure's text in place of the words. */
export function amountInWordsShown(x: number, capital = false): string {
  try {
    return amountInWords(x, capital);
  } catch (e) {
    return e instanceof Error ? e.message : TOO_BIG;
  }
}
