import { describe, expect, test } from "vitest";
import {
  bikValid,
  correspondentAccountValid,
  innValid,
  kppValid,
  numericInput,
  ogrnValid,
  settlementAccountValid,
  validateParty,
  type Party,
} from "./requisites";

const BIK = "044525225";
const RS = "40702810038000000008";
const KS = "30101810400000000225";

describe("check digits", () => {
  test.each([
    ["7708123450", true],
    ["7707083893", true],
    ["77 0708 3893", true],
    ["7708123451", false],
    ["500000000029", true],
    ["500000000028", false], // 11th digit right, 12th wrong
    ["500000000019", false],
    ["770708389", false],
    ["77070838931", false],
    ["770708389x", false],
    ["", false],
  ])("innValid(%j) = %s", (v, ok) => expect(innValid(v)).toBe(ok));

  test.each([
    ["1027700132195", true],
    ["1027700132194", false],
    ["304500116000157", true],
    ["304500116000158", false],
    ["10277001321950", false],
  ])("ogrnValid(%j) = %s", (v, ok) => expect(ogrnValid(v)).toBe(ok));

  test.each([
    ["771701001", true],
    ["7717AB001", true],
    ["7717ab001", true],
    ["7717A-001", false],
    ["77170100", false],
  ])("kppValid(%j) = %s", (v, ok) => expect(kppValid(v)).toBe(ok));

  test.each([
    [BIK, true],
    ["144525225", false],
    ["04452522", false],
  ])("bikValid(%j) = %s", (v, ok) => expect(bikValid(v)).toBe(ok));

  test.each([
    [RS, BIK, true],
    ["40702810038000000007", BIK, false],
    [RS, "044525226", false],
    [RS, "x", false],
  ])("settlementAccountValid(%j, %j) = %s", (a, b, ok) => expect(settlementAccountValid(a, b)).toBe(ok));

  test.each([
    [KS, BIK, true],
    ["30101810400000000226", BIK, false],
    ["30201810400000000225", BIK, false],
  ])("correspondentAccountValid(%j, %j) = %s", (a, b, ok) =>
    expect(correspondentAccountValid(a, b)).toBe(ok),
  );
});

const ooo = (p: Partial<Party>): Party => ({ kind: "ooo", name: "Ромашка", ...p });

describe("validateParty", () => {
  test.each<[string, Party, { bank?: boolean; strict?: boolean }, Record<string, string>]>([
    ["a sound organisation", ooo({ inn: "7708123450", kpp: "7717AB001", ogrn: "1027700132195" }), {}, {}],
    ["blank name of an organisation", ooo({ name: "  " }), {}, { name: "Укажите название" }],
    ["blank name of a person", { kind: "person" }, {}, { name: "Укажите ФИО" }],
    [
      "the kind defaults to ooo",
      { name: "X", inn: "500000000029" },
      {},
      { inn: "У организации ИНН из 10 цифр" },
    ],
    [
      "ip with 10 digits",
      { kind: "ip", name: "X", inn: "7708123450" },
      {},
      { inn: "У ИП, самозанятого и физлица ИНН из 12 цифр" },
    ],
    [
      "wrong check digit",
      ooo({ inn: "7708123451" }),
      {},
      { inn: "ИНН с ошибкой: не сходится контрольная цифра" },
    ],
    [
      "letters of the right length",
      ooo({ inn: "770812345a" }),
      {},
      { inn: "ИНН с ошибкой: не сходится контрольная цифра" },
    ],
    ["blanks inside the ИНН", ooo({ inn: "7708 1234 50" }), {}, {}],
    ["strict asks for the ИНН", ooo({}), { strict: true }, { inn: "Укажите ИНН" }],
    ["strict spares a private person", { kind: "person", name: "Иванов" }, { strict: true }, {}],
    [
      "strict still asks a self-employed",
      { kind: "self", name: "Иванов" },
      { strict: true },
      { inn: "Укажите ИНН" },
    ],
    ["ОГРН length", ooo({ ogrn: "102770013219" }), {}, { ogrn: "ОГРН организации - 13 цифр" }],
    ["ОГРНИП length", { kind: "ip", name: "X", ogrn: "1027700132195" }, {}, { ogrn: "ОГРНИП - 15 цифр" }],
    [
      "ОГРН check digit",
      ooo({ ogrn: "1027700132194" }),
      {},
      { ogrn: "ОГРН с ошибкой: не сходится контрольная цифра" },
    ],
    ["ОГРН of a self-employed is not checked", { kind: "self", name: "X", ogrn: "junk" }, {}, {}],
    ["КПП form", ooo({ kpp: "77170100" }), {}, { kpp: "КПП - 9 знаков, например 771701001" }],
    ["КПП of an ip is not checked", { kind: "ip", name: "X", kpp: "1" }, {}, {}],
    ["БИК form", ooo({ bik: "144525225" }), {}, { bik: "БИК - 9 цифр, начинается с 04" }],
    ["account before the БИК: length only", ooo({ rs: "40702810038000000007" }), {}, {}],
    ["account length", ooo({ rs: "4070281003800000000" }), {}, { rs: "Расчётный счёт - 20 цифр" }],
    [
      "account against the БИК",
      ooo({ bik: BIK, rs: "40702810038000000007" }),
      {},
      { rs: "Счёт не сходится с БИК - проверьте обе цифры" },
    ],
    ["correspondent length", ooo({ ks: "3010181040000000022" }), {}, { ks: "Корр. счёт - 20 цифр" }],
    [
      "correspondent beginning 302",
      ooo({ bik: BIK, ks: "30201810400000000225" }),
      {},
      { ks: "Корр. счёт не сходится с БИК" },
    ],
    ["a sound bank", ooo({ bank: "ПАО Сбербанк", bik: BIK, rs: RS, ks: KS }), { bank: true }, {}],
    [
      "bank required",
      ooo({}),
      { bank: true },
      { bank: "Укажите банк", bik: "Укажите БИК", rs: "Укажите расчётный счёт" },
    ],
    [
      "a present error is not replaced",
      ooo({ bank: "Б", bik: "1", rs: "2" }),
      { bank: true },
      { bik: "БИК - 9 цифр, начинается с 04", rs: "Расчётный счёт - 20 цифр" },
    ],
    ["e-mail", ooo({ email: "a@b" }), {}, { email: "Почта с ошибкой" }],
    ["e-mail with two at signs", ooo({ email: "a@b@c.ru" }), {}, { email: "Почта с ошибкой" }],
    ["e-mail with a blank", ooo({ email: "a b@c.ru" }), {}, { email: "Почта с ошибкой" }],
    ["e-mail sound", ooo({ email: "a.b@mail.c.ru" }), {}, {}],
  ])("%s", (_name, party, options, errors) => expect(validateParty(party, options)).toEqual(errors));

  test("errors come in the order of the checks", () => {
    const errors = validateParty(
      { kind: "ooo", inn: "1", email: "x", bik: "1" },
      { bank: true, strict: true },
    );
    expect(Object.keys(errors)).toEqual(["name", "inn", "bik", "bank", "rs", "email"]);
  });
});

test("numeric input keeps digits, Latin letters and spaces", () => {
  expect(numericInput("77-17 ab/001 жж")).toBe("7717 ab001 ");
});
