// Business documents: the user's saved requisites, documents composed from a form (their text made
// up from the form, deterministically), their history, corrections and their Word, PDF and Excel
// files. The service checks the ИНН again and refuses a form with 422 {error, fields}, the field keys
// being "own.<field>", "other.<field>", "f.<template field>" and "items".
import { HttpError, json, readJson } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";
import { docx, pdf, xlsx } from "../lib/officefiles.mjs";

// What the service knows of each template: its label, the required fields, whether it needs items,
// has a second party, and numbers its text.
const TEMPLATES = {
  services: {
    label: "Договор оказания услуг",
    required: ["subject"],
    party: true,
    roles: ["Исполнитель", "Заказчик"],
  },
  supply: {
    label: "Договор поставки",
    required: [],
    party: true,
    roles: ["Поставщик", "Покупатель"],
  },
  lease: {
    label: "Договор аренды",
    required: ["object", "rent"],
    party: true,
    roles: ["Арендодатель", "Арендатор"],
  },
  offer: {
    label: "Коммерческое предложение",
    required: ["about"],
    party: false,
  },
  invoice: {
    label: "Счёт на оплату",
    required: [],
    party: true,
    needItems: true,
    plain: true,
  },
  act: {
    label: "Акт выполненных работ",
    required: [],
    party: true,
    needItems: true,
    plain: true,
  },
  poa: {
    label: "Доверенность",
    required: ["rep_name", "powers", "valid_until"],
    party: false,
  },
  claim: { label: "Претензия", required: ["violation", "demand"], party: true },
  statement: {
    label: "Заявление",
    required: ["to", "subject", "request"],
    party: false,
  },
};

// The field a description lands in when the service spreads it over the form.
const MAIN_FIELD = {
  services: "subject",
  supply: "extra",
  lease: "object",
  offer: "about",
  invoice: "comment",
  act: "period",
  poa: "powers",
  claim: "violation",
  statement: "request",
};

const KINDS = ["ooo", "ip", "self", "person"];

function innValid(text) {
  const d = String(text ?? "").replace(/\s+/g, "");
  const sum = (ws) =>
    (ws.reduce((a, w, i) => a + w * Number(d[i]), 0) % 11) % 10;
  if (/^\d{10}$/.test(d))
    return sum([2, 4, 10, 3, 5, 9, 4, 6, 8]) === Number(d[9]);
  if (/^\d{12}$/.test(d)) {
    return (
      sum([7, 2, 4, 10, 3, 5, 9, 4, 6, 8]) === Number(d[10]) &&
      sum([3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8]) === Number(d[11])
    );
  }
  return false;
}

/** The service's own check of a party: the name, and the ИНН by its length and check digits. */
function partyErrors(p, { innRequired }) {
  const errors = {};
  if (!p || typeof p !== "object") return { name: "Укажите стороны документа" };
  const kind = KINDS.includes(p.kind) ? p.kind : "ooo";
  if (!String(p.name ?? "").trim())
    errors.name = kind === "ooo" ? "Укажите название" : "Укажите ФИО";
  const inn = String(p.inn ?? "").replace(/\s+/g, "");
  if (inn) {
    const len = kind === "ooo" ? 10 : 12;
    if (inn.length !== len) {
      errors.inn =
        kind === "ooo"
          ? "У организации ИНН из 10 цифр"
          : "У ИП, самозанятого и физлица ИНН из 12 цифр";
    } else if (!innValid(inn))
      errors.inn = "ИНН с ошибкой: не сходится контрольная цифра";
  } else if (innRequired && kind !== "person") errors.inn = "Укажите ИНН";
  return errors;
}

const PARTY_KEYS = [
  "kind",
  "name",
  "inn",
  "kpp",
  "ogrn",
  "passport",
  "address",
  "signer",
  "position",
  "basis",
  "bank",
  "bik",
  "rs",
  "ks",
  "phone",
  "email",
];

function cleanParty(p) {
  const out = {};
  for (const k of PARTY_KEYS)
    if (typeof p?.[k] === "string") out[k] = p[k].slice(0, 500);
  if (!KINDS.includes(out.kind)) out.kind = "ooo";
  return out;
}

function displayName(p) {
  if (!p) return "";
  if (p.kind === "ooo" || !p.kind) return `ООО «${p.name ?? ""}»`;
  if (p.kind === "ip") return `ИП ${p.name ?? ""}`;
  return p.name ?? "";
}

/** The user's documents data, kept on the store so that a reset forgets it. */
function dataOf(ctx) {
  const user = ctx.user();
  ctx.store.docsByUser ??= new Map();
  let data = ctx.store.docsByUser.get(user.id);
  if (!data) {
    data = { requisites: [], history: [] };
    ctx.store.docsByUser.set(user.id, data);
  }
  return data;
}

function ownDoc(ctx) {
  const doc = dataOf(ctx).history.find((d) => d.id === ctx.params.id);
  if (!doc) throw new HttpError(404, "Документ не найден");
  return doc;
}

const isoNow = (ctx) => new Date(ctx.store.now()).toISOString();

const ruDate = (iso) => {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(iso ?? ""));
  return m ? `${m[3]}.${m[2]}.${m[1]}` : String(iso ?? "");
};

function itemsOf(form) {
  return (Array.isArray(form.items) ? form.items : [])
    .filter((it) => it && String(it.name ?? "").trim())
    .map((it) => ({
      name: String(it.name),
      qty: Number(it.qty) || 0,
      unit: String(it.unit ?? "шт."),
      price: Number(it.price) || 0,
    }));
}

function totalOf(items) {
  const kop = items.reduce(
    (a, it) =>
      a +
      Math.round(it.qty * Math.round(it.price * 100 + 100 * Number.EPSILON)),
    0,
  );
  return (kop / 100).toFixed(2).replace(".", ",");
}

/** The document's text, made up from the form the way a model would lay it out. */
function modelOf(t, form) {
  const f = form.fields ?? {};
  const own = displayName(form.own);
  const other = t.party ? displayName(form.other) : "";
  const items = itemsOf(form);
  const place = form.city ? `г. ${form.city}, ` : "";
  if (t.plain) {
    return {
      preamble: "",
      sections: [],
      closing: [
        `Всего наименований ${items.length}, на сумму ${totalOf(items)} руб.`,
      ],
    };
  }
  const roles = t.roles ?? ["Сторона 1", "Сторона 2"];
  const [first, second] = form.weFirst === false ? [other, own] : [own, other];
  const preamble = t.party
    ? `${place}${ruDate(form.date)}. ${first}, именуемое «${roles[0]}», и ${second}, именуемое «${roles[1]}», заключили настоящий документ о нижеследующем.`
    : `${place}${ruDate(form.date)}. ${own}.`;
  const subject =
    Object.values(f).find((v) => typeof v === "string" && v.trim()) ?? "";
  return {
    preamble,
    sections: [
      {
        heading: "Предмет",
        clauses: [String(subject), "Стороны действуют добросовестно."],
      },
      {
        heading: "Условия",
        clauses: [
          items.length
            ? `Сумма: ${totalOf(items)} руб.`
            : "Сумма определяется сторонами.",
          "Сроки указаны в настоящем документе.",
          "Изменения оформляются письменно.",
        ],
      },
    ],
    closing: ["Документ составлен в двух экземплярах."],
  };
}

function titleOf(t, form) {
  const number = String(form.number ?? "").trim();
  const other =
    t.party && form.other?.name ? ` - ${displayName(form.other)}` : "";
  return `${t.label}${number ? " № " + number : ""} от ${ruDate(form.date)}${other}`;
}

function formErrors(t, form) {
  const fields = {};
  for (const [k, v] of Object.entries(
    partyErrors(form.own, { innRequired: false }),
  ))
    fields["own." + k] = v;
  if (t.party) {
    for (const [k, v] of Object.entries(
      partyErrors(form.other, { innRequired: false }),
    ))
      fields["other." + k] = v;
  }
  const f = form.fields && typeof form.fields === "object" ? form.fields : {};
  for (const key of t.required)
    if (!String(f[key] ?? "").trim()) fields["f." + key] = "Заполните поле";
  if (t.needItems && itemsOf(form).length === 0)
    fields.items = "Добавьте хотя бы одну позицию";
  return fields;
}

const counterparties = (history) => {
  const seen = new Set();
  const out = [];
  for (const d of history) {
    const p = d.form?.other;
    if (!p?.name) continue;
    const key = (p.inn || "") + "|" + p.name;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(p);
  }
  return out;
};

const FILE_TYPES = {
  docx: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
  pdf: "application/pdf",
  xlsx: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
};

function fileOf(doc, format) {
  const m = doc.model;
  const lines = [
    doc.title,
    m.preamble,
    ...m.sections.flatMap((s) => [s.heading, ...s.clauses]),
    ...m.closing,
  ].filter((l) => l);
  if (format === "docx") return docx(lines);
  if (format === "pdf") return pdf(doc.title, `Document ${doc.id}`);
  const items = itemsOf(doc.form);
  return xlsx([
    ["Наименование", "Кол-во", "Ед.", "Цена", "Сумма"],
    ...items.map((it) => [
      it.name,
      it.qty,
      it.unit,
      it.price,
      Math.round(it.qty * it.price * 100) / 100,
    ]),
  ]);
}

export const routes = [
  {
    method: "GET",
    path: "/api/tools/docs",
    handler(ctx) {
      const data = dataOf(ctx);
      json(ctx.res, 200, {
        requisites: data.requisites,
        history: data.history,
        counterparties: counterparties(data.history),
      });
    },
  },
  {
    method: "POST",
    path: "/api/tools/docs/parse",
    async handler(ctx) {
      dataOf(ctx);
      const body = await readJson(ctx.req);
      const t = TEMPLATES[body.template];
      if (!t) throw new HttpError(400, "Неизвестный вид документа");
      const text = String(body.text ?? "").trim();
      if (text.length < 10)
        throw new HttpError(400, "Опишите документ подробнее");
      const form = {
        fields: { [MAIN_FIELD[body.template]]: text.slice(0, 4000) },
      };
      // Amounts like "45 000 ₽" become items when the template has a table.
      const amounts = [
        ...text.matchAll(/(\d[\d\s]*(?:[.,]\d+)?)\s*(?:₽|руб)/g),
      ].map((m) => Number(m[1].replace(/\s+/g, "").replace(",", ".")));
      if (amounts.length)
        form.items = amounts.map((price, i) => ({
          name: `Позиция ${i + 1}`,
          qty: 1,
          unit: "усл.",
          price,
        }));
      const ip = /ИП\s+([А-ЯЁ][а-яё]+)/.exec(text);
      if (ip && t.party) form.other = { kind: "ip", name: ip[1] };
      json(ctx.res, 200, { form });
    },
  },
  {
    method: "POST",
    path: "/api/tools/docs",
    async handler(ctx) {
      const data = dataOf(ctx);
      const form = await readJson(ctx.req);
      const t = TEMPLATES[form.template];
      if (!t) throw new HttpError(400, "Неизвестный вид документа");
      const fields = formErrors(t, form);
      if (Object.keys(fields).length) {
        return json(ctx.res, 422, {
          error: "Проверьте отмеченные поля",
          fields,
        });
      }
      const record = {
        ...form,
        own: cleanParty(form.own),
        other: t.party ? cleanParty(form.other) : null,
      };
      delete record.id;
      const previous = form.id
        ? data.history.find((d) => d.id === form.id)
        : null;
      const doc = {
        id: previous?.id ?? nextId(ctx.store, "doc"),
        title: titleOf(t, record),
        template: form.template,
        updated_at: isoNow(ctx),
        form: record,
        model: modelOf(t, record),
      };
      data.history = [doc, ...data.history.filter((d) => d.id !== doc.id)];
      json(ctx.res, 200, { doc });
    },
  },
  {
    method: "GET",
    path: "/api/tools/docs/:id",
    handler(ctx) {
      json(ctx.res, 200, { doc: ownDoc(ctx) });
    },
  },
  {
    method: "PATCH",
    path: "/api/tools/docs/:id",
    async handler(ctx) {
      const doc = ownDoc(ctx);
      const body = await readJson(ctx.req);
      const m = body.model;
      if (!m || typeof m !== "object" || !Array.isArray(m.sections))
        throw new HttpError(400, "Нет текста документа");
      // Empty clauses and paragraphs are dropped here, as the page leaves them to the service.
      doc.model = {
        preamble: String(m.preamble ?? ""),
        sections: m.sections.map((s) => ({
          heading: String(s?.heading ?? ""),
          clauses: (Array.isArray(s?.clauses) ? s.clauses : [])
            .map(String)
            .filter((c) => c.trim()),
        })),
        closing: (Array.isArray(m.closing) ? m.closing : [])
          .map(String)
          .filter((c) => c.trim()),
      };
      doc.updated_at = isoNow(ctx);
      json(ctx.res, 200, { doc });
    },
  },
  {
    method: "DELETE",
    path: "/api/tools/docs/:id",
    handler(ctx) {
      const data = dataOf(ctx);
      const doc = ownDoc(ctx);
      data.history = data.history.filter((d) => d !== doc);
      json(ctx.res, 200, { ok: true });
    },
  },
  {
    method: "GET",
    path: "/api/tools/docs/:id/file",
    handler(ctx) {
      const doc = ownDoc(ctx);
      const format = ctx.query.get("f") || "docx";
      if (!FILE_TYPES[format])
        throw new HttpError(400, "Неизвестный формат файла");
      if (format === "xlsx" && doc.template !== "invoice")
        throw new HttpError(404, "Excel есть только у счёта");
      const bytes = fileOf(doc, format);
      ctx.res.writeHead(200, {
        "Content-Type": FILE_TYPES[format],
        "Content-Length": bytes.length,
        "Content-Disposition": `attachment; filename="document.${format}"`,
        "Cache-Control": "no-store",
      });
      ctx.res.end(ctx.req.method === "HEAD" ? undefined : bytes);
    },
  },
  {
    method: "POST",
    path: "/api/tools/requisites",
    async handler(ctx) {
      const data = dataOf(ctx);
      const body = await readJson(ctx.req);
      const fields = partyErrors(body, { innRequired: true });
      if (Object.keys(fields).length) {
        return json(ctx.res, 422, { error: Object.values(fields)[0], fields });
      }
      const party = cleanParty(body);
      const existing = body.id
        ? data.requisites.find((r) => r.id === body.id)
        : null;
      if (body.id && !existing)
        throw new HttpError(404, "Реквизиты не найдены");
      const record = {
        ...party,
        id: existing?.id ?? nextId(ctx.store, "req"),
        updated_at: isoNow(ctx),
      };
      data.requisites = existing
        ? data.requisites.map((r) => (r === existing ? record : r))
        : [...data.requisites, record];
      json(ctx.res, 200, { id: record.id, requisite: record });
    },
  },
  {
    method: "DELETE",
    path: "/api/tools/requisites",
    handler(ctx) {
      const data = dataOf(ctx);
      const id = ctx.query.get("id");
      if (!data.requisites.some((r) => r.id === id))
        throw new HttpError(404, "Реквизиты не найдены");
      data.requisites = data.requisites.filter((r) => r.id !== id);
      json(ctx.res, 200, { ok: true });
    },
  },
];
