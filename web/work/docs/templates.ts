// The nine document templates, carried by the pages as data, and the document form built from them.
import { newItem, type Item, type VatSetting } from "./money";
import { newParty, type Party } from "./requisites";

export type FieldType = "text" | "textarea" | "number" | "money" | "date" | "select";

export interface TemplateField {
  key: string;
  label: string;
  type: FieldType;
  required?: boolean;
  default?: string;
  placeholder?: string;
  options?: readonly [string, string][];
}

export type TemplateId =
  "services" | "supply" | "lease" | "offer" | "invoice" | "act" | "poa" | "claim" | "statement";

export interface DocTemplate {
  id: TemplateId;
  label: string;
  short: string;
  /** The two sides: ours first, theirs second. */
  roles: [string, string];
  /** The user may take either side. */
  swap: boolean;
  /** What the second side is: a party with requisites, only a text field, or nothing. */
  other: "party" | "client" | "addressee" | "none";
  items: boolean;
  vat: boolean;
  /** The text is written by a model on the service. */
  ai: boolean;
  numbered: boolean;
  /** The seller's bank details are required. */
  bank: boolean;
  fields: readonly TemplateField[];
}

export const PAYMENT_TERMS: readonly [string, string][] = [
  ["prepay100", "Предоплата 100%"],
  ["prepay50", "Аванс 50%, остаток после"],
  ["postpay", "Оплата после сдачи"],
  ["monthly", "Ежемесячно"],
];

const payDays: TemplateField = {
  key: "pay_days",
  label: "Срок оплаты, рабочих дней",
  type: "number",
  default: "5",
};
const payment = (def: string): TemplateField => ({
  key: "payment",
  label: "Оплата",
  type: "select",
  options: PAYMENT_TERMS,
  default: def,
});
const extra = (placeholder?: string): TemplateField => ({
  key: "extra",
  label: "Особые условия",
  type: "textarea",
  placeholder,
});
const basis: TemplateField = {
  key: "basis",
  label: "Основание",
  type: "text",
  placeholder: "Договор № 12 от 01.10.2026",
};

export const TEMPLATES: readonly DocTemplate[] = [
  {
    id: "services",
    label: "Договор оказания услуг",
    short: "Исполнитель оказывает услуги, заказчик платит",
    roles: ["Исполнитель", "Заказчик"],
    swap: true,
    other: "party",
    items: true,
    vat: true,
    ai: true,
    numbered: true,
    bank: false,
    fields: [
      {
        key: "subject",
        label: "Какие услуги",
        type: "textarea",
        required: true,
        placeholder: "Например: настройка и ведение рекламы в Яндекс Директе, ежемесячный отчёт",
      },
      {
        key: "term",
        label: "Срок оказания",
        type: "text",
        placeholder: "до 31.12.2026 или «в течение 30 дней с даты оплаты»",
      },
      payment("prepay50"),
      payDays,
      extra("Необязательно: неустойка, гарантия, кто платит за расходники и т. п."),
    ],
  },
  {
    id: "supply",
    label: "Договор поставки",
    short: "Поставщик передаёт товар, покупатель платит",
    roles: ["Поставщик", "Покупатель"],
    swap: true,
    other: "party",
    items: true,
    vat: true,
    ai: true,
    numbered: true,
    bank: false,
    fields: [
      {
        key: "delivery_term",
        label: "Срок поставки",
        type: "text",
        placeholder: "в течение 10 рабочих дней с даты оплаты",
      },
      {
        key: "delivery_place",
        label: "Место поставки",
        type: "text",
        placeholder: "склад покупателя: г. Москва, ул. Складская, 1",
      },
      {
        key: "delivery_by",
        label: "Доставка",
        type: "select",
        options: [
          ["supplier", "Силами поставщика"],
          ["pickup", "Самовывоз покупателем"],
        ],
        default: "supplier",
      },
      payment("prepay100"),
      payDays,
      { key: "warranty", label: "Гарантия", type: "text", placeholder: "12 месяцев с даты поставки" },
      extra(),
    ],
  },
  {
    id: "lease",
    label: "Договор аренды",
    short: "Помещение, квартира, оборудование или машина",
    roles: ["Арендодатель", "Арендатор"],
    swap: true,
    other: "party",
    items: false,
    vat: true,
    ai: true,
    numbered: true,
    bank: false,
    fields: [
      {
        key: "object",
        label: "Что сдаётся",
        type: "textarea",
        required: true,
        placeholder: "Нежилое помещение площадью 45 кв. м, 2 этаж, кадастровый номер…",
      },
      { key: "address", label: "Адрес объекта", type: "text" },
      { key: "purpose", label: "Назначение", type: "text", placeholder: "под офис" },
      { key: "rent", label: "Арендная плата в месяц", type: "money", required: true },
      { key: "deposit", label: "Обеспечительный платёж", type: "money" },
      { key: "start", label: "Начало аренды", type: "date" },
      { key: "term", label: "Срок аренды", type: "text", default: "11 месяцев" },
      { key: "pay_day", label: "Оплата до какого числа месяца", type: "number", default: "5" },
      {
        key: "utilities",
        label: "Коммунальные платежи",
        type: "select",
        options: [
          ["included", "Включены в арендную плату"],
          ["separate", "Оплачиваются отдельно по счётчикам"],
        ],
        default: "included",
      },
      extra(),
    ],
  },
  {
    id: "offer",
    label: "Коммерческое предложение",
    short: "Предложение клиенту с ценами и условиями",
    roles: ["", "Клиент"],
    swap: false,
    other: "client",
    items: true,
    vat: true,
    ai: true,
    numbered: false,
    bank: false,
    fields: [
      { key: "client", label: "Кому", type: "text", placeholder: "ООО «Вектор», Анне Смирновой" },
      {
        key: "about",
        label: "Что предлагаете",
        type: "textarea",
        required: true,
        placeholder: "Разработка сайта-каталога на 30 страниц с корзиной и оплатой",
      },
      {
        key: "advantages",
        label: "Почему вы",
        type: "textarea",
        placeholder: "8 лет на рынке, 120 сайтов, поддержка 3 месяца бесплатно",
      },
      {
        key: "terms",
        label: "Сроки и условия",
        type: "text",
        placeholder: "запуск за 4 недели, оплата 50/50",
      },
      { key: "valid_until", label: "Предложение действует до", type: "date" },
      {
        key: "contact",
        label: "Контакт для связи",
        type: "text",
        placeholder: "+7 900 123-45-67, sales@example.ru",
      },
    ],
  },
  {
    id: "invoice",
    label: "Счёт на оплату",
    short: "С банковскими реквизитами и суммой прописью",
    roles: ["Поставщик", "Покупатель"],
    swap: false,
    other: "party",
    items: true,
    vat: true,
    ai: false,
    numbered: false,
    bank: true,
    fields: [
      basis,
      { key: "due", label: "Оплатить до", type: "date" },
      { key: "comment", label: "Комментарий", type: "text", placeholder: "Необязательно" },
    ],
  },
  {
    id: "act",
    label: "Акт выполненных работ",
    short: "Акт оказанных услуг для закрытия периода",
    roles: ["Исполнитель", "Заказчик"],
    swap: false,
    other: "party",
    items: true,
    vat: true,
    ai: false,
    numbered: false,
    bank: false,
    fields: [basis, { key: "period", label: "Период", type: "text", placeholder: "октябрь 2026" }],
  },
  {
    id: "poa",
    label: "Доверенность",
    short: "Представитель действует от вашего имени",
    roles: ["Доверитель", "Представитель"],
    swap: false,
    other: "none",
    items: false,
    vat: false,
    ai: true,
    numbered: true,
    bank: false,
    fields: [
      { key: "rep_name", label: "Представитель (ФИО полностью)", type: "text", required: true },
      {
        key: "rep_passport",
        label: "Паспорт представителя",
        type: "text",
        placeholder: "серия 4500 № 123456, выдан ГУ МВД России по г. Москве 01.02.2020, код 770-001",
      },
      { key: "rep_address", label: "Адрес регистрации представителя", type: "text" },
      {
        key: "powers",
        label: "Что может делать",
        type: "textarea",
        required: true,
        placeholder: "Получать товар у транспортных компаний и подписывать накладные",
      },
      { key: "valid_until", label: "Действует до", type: "date", required: true },
      {
        key: "delegate",
        label: "Передоверие",
        type: "select",
        options: [
          ["no", "Без права передоверия"],
          ["yes", "С правом передоверия"],
        ],
        default: "no",
      },
    ],
  },
  {
    id: "claim",
    label: "Претензия",
    short: "Досудебное требование контрагенту",
    roles: ["Отправитель", "Адресат"],
    swap: false,
    other: "party",
    items: false,
    vat: false,
    ai: true,
    numbered: false,
    bank: false,
    fields: [
      { key: "contract", label: "Договор", type: "text", placeholder: "Договор поставки № 15 от 01.09.2026" },
      {
        key: "violation",
        label: "Что нарушено",
        type: "textarea",
        required: true,
        placeholder: "Товар оплачен 05.09.2026, срок поставки - 20.09.2026, товар не поставлен",
      },
      {
        key: "demand",
        label: "Что требуете",
        type: "textarea",
        required: true,
        placeholder: "Вернуть предоплату и выплатить неустойку",
      },
      { key: "amount", label: "Сумма требования", type: "money" },
      { key: "deadline_days", label: "Срок ответа, дней", type: "number", default: "10" },
      {
        key: "attachments",
        label: "Приложения",
        type: "textarea",
        placeholder: "Копия договора; копия платёжного поручения",
      },
    ],
  },
  {
    id: "statement",
    label: "Заявление",
    short: "В организацию, госорган или работодателю",
    roles: ["Заявитель", "Адресат"],
    swap: false,
    other: "addressee",
    items: false,
    vat: false,
    ai: true,
    numbered: false,
    bank: false,
    fields: [
      {
        key: "to",
        label: "Кому",
        type: "textarea",
        required: true,
        placeholder: "Генеральному директору ООО «Ромашка» Петрову П. П.",
      },
      {
        key: "subject",
        label: "О чём",
        type: "text",
        required: true,
        placeholder: "о возврате денежных средств",
      },
      {
        key: "request",
        label: "Суть просьбы",
        type: "textarea",
        required: true,
        placeholder: "Прошу вернуть 15 000 ₽ за неоказанные услуги по договору № 7…",
      },
      { key: "attachments", label: "Приложения", type: "textarea" },
    ],
  },
];

export function templateOf(id: string): DocTemplate {
  return TEMPLATES.find((t) => t.id === id) ?? TEMPLATES[0];
}

/** The document form: the body of a composing request. */
export interface DocForm {
  template: TemplateId;
  number: string;
  /** ISO date, year-month-day. */
  date: string;
  city: string;
  weFirst: boolean;
  own: Party;
  other: Party | null;
  fields: Record<string, string>;
  items: Item[];
  vat: VatSetting;
  id?: string;
}

/** Today in local time as year-month-day (toISOString would give the UTC date). */
export function localIsoDate(now: Date = new Date()): string {
  const p = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${p(now.getMonth() + 1)}-${p(now.getDate())}`;
}

export function newForm(t: DocTemplate, now: Date = new Date()): DocForm {
  const fields: Record<string, string> = {};
  for (const f of t.fields) fields[f.key] = f.default ?? "";
  return {
    template: t.id,
    number: "",
    date: localIsoDate(now),
    city: "",
    weFirst: true,
    own: newParty(),
    other: t.other === "party" ? newParty() : null,
    fields,
    items: t.items ? [newItem()] : [],
    vat: { mode: "none", rate: 22 },
  };
}

/**
 * The form after choosing another template: its defaults, keeping the own party, the city and, when
 * the new template also has a party as its second side, the second party (an empty one when there
 * was none).
 */
export function switchTemplate(form: DocForm, t: DocTemplate, now: Date = new Date()): DocForm {
  const next = newForm(t, now);
  next.own = form.own;
  next.city = form.city;
  if (t.other === "party") next.other = form.other ?? newParty();
  return next;
}

/** The own side's role name, or the block's own title for templates that name it otherwise. */
export function ownTitle(t: DocTemplate, weFirst: boolean): string {
  if (t.id === "poa") return "Доверитель - мы";
  if (t.id === "statement") return "Заявитель - мы";
  if (t.id === "offer") return "Наши реквизиты";
  return (weFirst ? t.roles[0] : t.roles[1]) + " - мы";
}

export const otherRole = (t: DocTemplate, weFirst: boolean): string => (weFirst ? t.roles[1] : t.roles[0]);

/** The body of a composing request: items whose trimmed name is empty are dropped. */
export function composeBody(form: DocForm, id?: string): DocForm {
  const body: DocForm = { ...form, items: form.items.filter((it) => it.name.trim() !== "") };
  if (id) body.id = id;
  else delete body.id;
  return body;
}
