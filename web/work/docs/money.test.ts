import { describe, expect, test } from "vitest";
import {
  amountInWords,
  amountInWordsShown,
  formatMoney,
  formatRoubles,
  itemTotals,
  numberInWords,
  readNumber,
  roundMoney,
  toKopecks,
  type Item,
} from "./money";
import { pluralForm } from "../../core/text/plural";

const item = (price: number, qty = 1): Item => ({ name: "x", qty, unit: "шт.", price });
const nb = (s: string) => s.replace(/ /g, "\u00a0");

describe("kopecks", () => {
  test.each([
    [1.005, 101],
    [0.1 + 0.2, 30],
    [333.33, 33333],
    [-1.5, -150],
    [Number.NaN, 0],
    [Infinity, 0],
  ])("toKopecks(%s) = %s", (x, k) => expect(toKopecks(x)).toBe(k));

  test("roundMoney keeps two decimals", () => expect(roundMoney(2.675)).toBe(2.68));

  test.each([
    ["1,5", 1.5],
    ["1 000,25", 1000.25],
    ["1,5,3", 0],
    ["abc", 0],
    ["", 0],
    ["0.1", 0.1],
  ])("readNumber(%j) = %s", (t, v) => expect(readNumber(t)).toBe(v));
});

describe("item totals", () => {
  test("three times 333,33 with 22% on top: VAT 220,00, total 1 219,99", () => {
    const t = itemTotals([item(333.33), item(333.33), item(333.33)], { mode: "over", rate: 22 });
    expect(t.net).toBe(999.99);
    expect(t.vat).toBe(220);
    expect(t.total).toBe(1219.99);
    expect(t.vatLabel).toBe("НДС 22%");
  });

  test("0,1 and 0,2 total exactly 0,30", () => {
    expect(formatRoubles(itemTotals([item(0.1), item(0.2)], { mode: "none", rate: 22 }).total)).toBe(
      nb("0,30 ₽"),
    );
  });

  test("10% included in 110: VAT 10, net 100", () => {
    const t = itemTotals([item(110)], { mode: "in", rate: 10 });
    expect([t.vat, t.net, t.total, t.vatLabel]).toEqual([10, 100, 110, "В том числе НДС 10%"]);
  });

  test("a row's sum is the kopecks its total is made of (1,005 reads 1,01 in row and total)", () => {
    const t = itemTotals([item(1.005)], { mode: "none", rate: 22 });
    expect(t.lines[0].sum).toBe(1.01);
    expect(t.total).toBe(1.01);
    expect(t.vatLabel).toBe("Без НДС");
  });

  test("quantities multiply, rates that are no number or negative count as 0", () => {
    expect(itemTotals([item(10, 1.5)], { mode: "none", rate: 0 }).total).toBe(15);
    expect(itemTotals([item(100)], { mode: "over", rate: Number.NaN }).vat).toBe(0);
    expect(itemTotals([item(100)], { mode: "over", rate: -5 }).total).toBe(100);
  });
});

describe("display format", () => {
  test.each([
    [1234567.5, 2, "1 234 567,50"],
    [0, 2, "0,00"],
    [-1234.5, 2, "-1 234,50"],
    [999, 0, "999"],
    [1e15, 2, "1 000 000 000 000 000,00"],
    [1e21, 2, "1 000 000 000 000 000 000 000,00"],
  ])("formatMoney(%s, %s)", (x, d, text) => expect(formatMoney(x, d)).toBe(nb(text)));

  test("roubles carry a no-break space and the sign", () =>
    expect(formatRoubles(45000.5)).toBe("45\u00a0000,50\u00a0₽"));
});

describe("words", () => {
  test.each([
    [1021.05, "одна тысяча двадцать один рубль 05 копеек"],
    [2, "два рубля 00 копеек"],
    [0, "ноль рублей 00 копеек"],
    [1000000, "один миллион рублей 00 копеек"],
    [2000, "две тысячи рублей 00 копеек"],
    [11000, "одиннадцать тысяч рублей 00 копеек"],
    [21000, "двадцать одна тысяча рублей 00 копеек"],
    [1.005, "один рубль 01 копейка"],
    [112.22, "сто двенадцать рублей 22 копейки"],
    [-5.5, "минус пять рублей 50 копеек"],
    [45000.5, "сорок пять тысяч рублей 50 копеек"],
    [2_001_000_000_014, "два триллиона один миллиард четырнадцать рублей 00 копеек"],
  ])("amountInWords(%s)", (x, text) => expect(amountInWords(x)).toBe(text));

  test("capital upper-cases only the first letter, never of a negative sum", () => {
    expect(amountInWords(1219.99, true)).toBe("Одна тысяча двести девятнадцать рублей 99 копеек");
    expect(amountInWords(-1, true)).toBe("минус один рубль 00 копеек");
  });

  test("feminine units on request, scale words after their group", () => {
    expect(numberInWords(2, "feminine")).toBe("две");
    expect(numberInWords(999_999_999_999_999)).toMatch(
      /^девятьсот девяносто девять триллионов .* девятьсот девяносто девять$/,
    );
  });

  test.each([1e15, 1e16, 1e20])("%s roubles is too big, and the screen shows the reason", (x) => {
    expect(() => numberInWords(x)).toThrow("Слишком большое число");
    expect(() => amountInWords(x)).toThrow("Слишком большое число");
    expect(amountInWordsShown(x)).toBe("Слишком большое число");
  });

  test("kopecks beyond 2^53 - 1 fail instead of coming out wrong", () => {
    expect(() => amountInWords(90_071_992_547_410)).toThrow("Слишком большое число");
    expect(amountInWords(90_071_992_547_409)).toMatch(/^девяносто триллионов .* девять рублей 00 копеек$/);
  });

  test.each([
    [1, "one"],
    [2, "few"],
    [5, "many"],
    [11, "many"],
    [14, "many"],
    [21, "one"],
    [22, "few"],
    [111, "many"],
    [101, "one"],
    [-3, "few"],
    [0, "many"],
  ])("pluralForm(%s) = %s", (n, form) => expect(pluralForm(n, "one", "few", "many")).toBe(form));
});
