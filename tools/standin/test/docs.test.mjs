// The documents service: requisites with the ИНН checked again, composing with field errors,
// history, corrections and the files.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { startTestStandin } from "./client.mjs";

let s;
let token;
before(async () => (s = await startTestStandin()));
after(() => s?.stop());
beforeEach(async () => {
  await s.call("POST", "/__standin/reset");
  token = await s.signIn();
});

const form = (over = {}) => ({
  template: "services",
  number: "7",
  date: "2026-12-26",
  city: "Москва",
  weFirst: true,
  own: { kind: "ooo", name: "Ромашка", inn: "7708123450" },
  other: { kind: "ip", name: "Петров", inn: "500000000029" },
  fields: { subject: "Реклама", payment: "prepay50", pay_days: "5" },
  items: [{ name: "Настройка", qty: 1, unit: "шт.", price: 1000 }],
  vat: { mode: "none", rate: 22 },
  ...over,
});

/** The names of a stored ZIP's entries. */
function zipNames(buf) {
  const names = [];
  for (let i = 0; i + 4 <= buf.length; i++) {
    if (buf.readUInt32LE(i) !== 0x02014b50) continue;
    const len = buf.readUInt16LE(i + 28);
    names.push(buf.subarray(i + 46, i + 46 + len).toString("utf8"));
  }
  return names;
}

describe("requisites", () => {
  test("a sound party is saved with an id and listed; a second save with the id changes it", async () => {
    const saved = s.jsonOf(
      await s.call("POST", "/api/tools/requisites", {
        token,
        json: { kind: "ooo", name: "Ромашка", inn: "7708123450" },
      }),
    );
    assert.ok(saved.id);
    await s.call("POST", "/api/tools/requisites", {
      token,
      json: { id: saved.id, kind: "ooo", name: "Лютик", inn: "7708123450" },
    });
    const data = s.jsonOf(await s.call("GET", "/api/tools/docs", { token }));
    assert.deepEqual(
      data.requisites.map((r) => [r.id, r.name]),
      [[saved.id, "Лютик"]],
    );
    assert.equal(
      (
        await s.call(
          "DELETE",
          `/api/tools/requisites?id=${encodeURIComponent(saved.id)}`,
          { token },
        )
      ).status,
      200,
    );
    assert.equal(
      s.jsonOf(await s.call("GET", "/api/tools/docs", { token })).requisites
        .length,
      0,
    );
    assert.equal(
      (await s.call("DELETE", "/api/tools/requisites?id=nope", { token }))
        .status,
      404,
    );
  });

  test("the ИНН is checked again: 422 with the field's text; a person needs none", async () => {
    for (const [party, fields] of [
      [
        { kind: "ooo", name: "Р", inn: "7708123451" },
        { inn: "ИНН с ошибкой: не сходится контрольная цифра" },
      ],
      [
        { kind: "ip", name: "Р", inn: "7708123450" },
        { inn: "У ИП, самозанятого и физлица ИНН из 12 цифр" },
      ],
      [{ kind: "ooo", name: "Р" }, { inn: "Укажите ИНН" }],
      [
        { kind: "self", name: "" },
        { name: "Укажите ФИО", inn: "Укажите ИНН" },
      ],
    ]) {
      const r = await s.call("POST", "/api/tools/requisites", {
        token,
        json: party,
      });
      assert.equal(r.status, 422);
      assert.deepEqual(s.jsonOf(r).fields, fields);
      assert.equal(s.jsonOf(r).error, Object.values(fields)[0]);
    }
    const person = await s.call("POST", "/api/tools/requisites", {
      token,
      json: { kind: "person", name: "Иванов" },
    });
    assert.equal(person.status, 200);
  });

  test("the requests need a signed-in user", async () => {
    assert.equal((await s.call("GET", "/api/tools/docs")).status, 401);
    assert.equal(
      (await s.call("POST", "/api/tools/requisites", { json: { name: "x" } }))
        .status,
      401,
    );
  });
});

describe("documents", () => {
  test("composing keeps the document in the history and its second party among the counterparties", async () => {
    const r = await s.call("POST", "/api/tools/docs", { token, json: form() });
    assert.equal(r.status, 200);
    const { doc } = s.jsonOf(r);
    assert.equal(doc.template, "services");
    assert.match(doc.title, /^Договор оказания услуг № 7 от 26\.12\.2026/);
    assert.equal(doc.model.sections[1].clauses.length, 3);
    const data = s.jsonOf(await s.call("GET", "/api/tools/docs", { token }));
    assert.deepEqual(
      data.history.map((d) => d.id),
      [doc.id],
    );
    assert.equal(data.counterparties[0].name, "Петров");

    // Composing again with the id replaces the document.
    const again = s.jsonOf(
      await s.call("POST", "/api/tools/docs", {
        token,
        json: form({ id: doc.id, number: "8" }),
      }),
    ).doc;
    assert.equal(again.id, doc.id);
    const after = s.jsonOf(
      await s.call("GET", "/api/tools/docs", { token }),
    ).history;
    assert.deepEqual(
      after.map((d) => d.title.slice(0, 26)),
      ["Договор оказания услуг № 8"],
    );
  });

  test("a refused form names its fields under own., other., f. and items", async () => {
    const r = await s.call("POST", "/api/tools/docs", {
      token,
      json: form({
        template: "invoice",
        own: { kind: "ooo", name: "Р", inn: "7708123451" },
        other: { kind: "ooo", name: "" },
        items: [{ name: "  ", qty: 1, price: 5 }],
      }),
    });
    assert.equal(r.status, 422);
    assert.deepEqual(s.jsonOf(r).fields, {
      "own.inn": "ИНН с ошибкой: не сходится контрольная цифра",
      "other.name": "Укажите название",
      items: "Добавьте хотя бы одну позицию",
    });
    const subject = s.jsonOf(
      await s.call("POST", "/api/tools/docs", {
        token,
        json: form({ fields: { subject: " " } }),
      }),
    );
    assert.deepEqual(subject.fields, { "f.subject": "Заполните поле" });
  });

  test("open, correct, delete; unknown ids are 404", async () => {
    const { doc } = s.jsonOf(
      await s.call("POST", "/api/tools/docs", { token, json: form() }),
    );
    const path = `/api/tools/docs/${encodeURIComponent(doc.id)}`;
    assert.equal(s.jsonOf(await s.call("GET", path, { token })).doc.id, doc.id);
    const model = {
      preamble: "П",
      sections: [{ heading: "Х", clauses: ["один", " ", "два"] }],
      closing: [""],
    };
    const fixed = s.jsonOf(
      await s.call("PATCH", path, { token, json: { model } }),
    ).doc;
    assert.deepEqual(fixed.model, {
      preamble: "П",
      sections: [{ heading: "Х", clauses: ["один", "два"] }],
      closing: [],
    });
    assert.equal((await s.call("DELETE", path, { token })).status, 200);
    assert.equal((await s.call("GET", path, { token })).status, 404);
    assert.equal(
      (await s.call("GET", "/api/tools/docs/a%2Fb", { token })).status,
      404,
    );
  });

  test("the files are real: Word and Excel packages, a PDF; Excel only for an invoice", async () => {
    const { doc } = s.jsonOf(
      await s.call("POST", "/api/tools/docs", {
        token,
        json: form({ template: "invoice" }),
      }),
    );
    const base = `/api/tools/docs/${doc.id}/file?f=`;
    const word = await s.call("GET", base + "docx", { token });
    assert.equal(word.status, 200);
    assert.ok(zipNames(word.body).includes("word/document.xml"));
    assert.match(word.body.toString("utf8"), /Счёт на оплату/);
    const sheet = await s.call("GET", base + "xlsx", { token });
    assert.ok(zipNames(sheet.body).includes("xl/worksheets/sheet1.xml"));
    const p = await s.call("GET", base + "pdf", { token });
    assert.equal(p.headers["content-type"], "application/pdf");
    assert.match(p.body.toString("latin1"), /^%PDF-1\.4[\s\S]*%%EOF\n$/);
    const act = s.jsonOf(
      await s.call("POST", "/api/tools/docs", {
        token,
        json: form({ template: "act" }),
      }),
    ).doc;
    assert.equal(
      (await s.call("GET", `/api/tools/docs/${act.id}/file?f=xlsx`, { token }))
        .status,
      404,
    );
  });

  test("a description is spread over the fields, amounts become items", async () => {
    const r = s.jsonOf(
      await s.call("POST", "/api/tools/docs/parse", {
        token,
        json: {
          template: "services",
          text: "договор с ИП Петровым на рекламу, 45 000 ₽ за настройку",
        },
      }),
    );
    assert.equal(r.form.fields.subject.slice(0, 7), "договор");
    assert.deepEqual(
      r.form.items.map((i) => i.price),
      [45000],
    );
    assert.deepEqual(r.form.other, { kind: "ip", name: "Петровым" });
    assert.equal(
      (
        await s.call("POST", "/api/tools/docs/parse", {
          token,
          json: { template: "services", text: "x" },
        })
      ).status,
      400,
    );
  });
});
