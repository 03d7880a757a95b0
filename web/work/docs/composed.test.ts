import { describe, expect, test } from "vitest";
import { clausePrefix, docFileName, headingPrefix, numberingOf, shortDate } from "./composed";
import { composeBody, localIsoDate, newForm, switchTemplate, templateOf } from "./templates";

describe("numbering", () => {
  test.each([
    ["lease", 1, 2, "2. ", "2.3. "],
    ["services", 0, 0, "1. ", "1.1. "],
    ["poa", 1, 2, "", "3. "],
    ["offer", 1, 2, "", ""],
    ["invoice", 0, 0, "", ""],
    ["claim", 0, 1, "", ""],
  ])("%s: section %i clause %i read %j and %j", (id, s, c, heading, clause) => {
    const style = numberingOf(templateOf(id));
    expect(headingPrefix(style, s)).toBe(heading);
    expect(clausePrefix(style, s, c)).toBe(clause);
  });
});

describe("file names", () => {
  test.each([
    ["Договор: «Ромашка»/2026", "docx", "Договор Ромашка 2026.docx"],
    ['a\\b/c:d*e?f"g<h>i|j', "pdf", "a b c d e f g h i j.pdf"],
    ["«»:/", "docx", "Документ.docx"],
    ["", "xlsx", "Документ.xlsx"],
    ["  Счёт   № 5  ", "xlsx", "Счёт № 5.xlsx"],
    ["я".repeat(100), "pdf", "я".repeat(90) + ".pdf"],
  ] as const)("%j as %s", (title, f, name) => expect(docFileName(title, f)).toBe(name));
});

test("dates read day, short month and year", () => {
  expect(shortDate("2026-12-26T10:00:00")).toBe("26 дек. 2026");
  expect(shortDate("2026-05-01T10:00:00")).toBe("1 мая 2026");
});

describe("document form", () => {
  test("today in local time, one empty item where the template has items, defaults in the fields", () => {
    const late = new Date(2026, 11, 31, 23, 59);
    expect(localIsoDate(late)).toBe("2026-12-31");
    const f = newForm(templateOf("services"), late);
    expect(f.fields).toEqual({ subject: "", term: "", payment: "prepay50", pay_days: "5", extra: "" });
    expect(f.items).toEqual([{ name: "", qty: 1, unit: "шт.", price: 0 }]);
    expect(f.other).not.toBeNull();
    expect(newForm(templateOf("poa")).items).toEqual([]);
  });

  test("switching keeps both parties and the city and resets the rest", () => {
    const f = newForm(templateOf("services"));
    Object.assign(f, { number: "12", city: "Тула", date: "2020-01-01" });
    f.own = { kind: "ip", name: "Петров" };
    f.other = { kind: "ooo", name: "Вектор" };
    f.fields.subject = "реклама";
    f.items = [{ name: "a", qty: 2, unit: "ч", price: 5 }];
    f.vat = { mode: "over", rate: 10 };
    const next = switchTemplate(f, templateOf("supply"));
    expect(next).toMatchObject({ template: "supply", number: "", city: "Тула", own: f.own, other: f.other });
    expect(next.fields.payment).toBe("prepay100");
    expect(next.items).toEqual([{ name: "", qty: 1, unit: "шт.", price: 0 }]);
    expect(next.vat).toEqual({ mode: "none", rate: 22 });
    expect(next.date).not.toBe("2020-01-01");
    const poa = switchTemplate(next, templateOf("poa"));
    expect(poa.other).toBeNull();
    expect(switchTemplate(poa, templateOf("act")).other).toEqual({ kind: "ooo", name: "" });
  });

  test("the composing body drops items without a name and carries the id only when composing again", () => {
    const f = newForm(templateOf("act"));
    f.items = [
      { name: "Работа", qty: 1, unit: "шт.", price: 1 },
      { name: "  ", qty: 1, unit: "шт.", price: 2 },
      { name: "", qty: 1, unit: "шт.", price: 3 },
    ];
    expect(composeBody(f).items.map((i) => i.price)).toEqual([1]);
    expect(composeBody(f)).not.toHaveProperty("id");
    expect(composeBody(f, "d1").id).toBe("d1");
  });
});
