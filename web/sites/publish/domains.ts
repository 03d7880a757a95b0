// Domain purchase: the offers of a search, the registrant's fields by kind, the order sent (only
// the chosen kind's fields) and money in Russian digit grouping.
export interface DomainOffer {
  domain: string;
  buyable: boolean;
  price: number;
  renew: number;
  note: string;
}

export type RegistrantKind = "person" | "org";

interface Field {
  key: string;
  label: string;
  placeholder: string;
  hint?: string;
}

const MAIL_HINT = "на неё придут письма о домене";

export const DOMAIN_FIELDS: Record<RegistrantKind, Field[]> = {
  person: [
    { key: "name", label: "ФИО полностью", placeholder: "Иванов Иван Иванович" },
    { key: "birth", label: "Дата рождения", placeholder: "ДД.ММ.ГГГГ" },
    {
      key: "passport",
      label: "Паспорт",
      placeholder: "4500 123456, выдан ОВД Тверского р-на г. Москвы 01.01.2010",
      hint: "серия и номер, кем и когда выдан",
    },
    { key: "address", label: "Почтовый адрес", placeholder: "101000, г. Москва, ул. Тверская, д. 1, кв. 1" },
    { key: "phone", label: "Телефон", placeholder: "+7 900 123-45-67" },
    { key: "email", label: "Почта", placeholder: "ivan@example.ru", hint: MAIL_HINT },
  ],
  org: [
    { key: "org", label: "Полное название", placeholder: "ООО «Ромашка» или ИП Иванов Иван Иванович" },
    { key: "inn", label: "ИНН", placeholder: "10 или 12 цифр" },
    { key: "kpp", label: "КПП", placeholder: "9 цифр, у ИП - пусто" },
    { key: "legalAddress", label: "Юридический адрес", placeholder: "101000, г. Москва, ул. Тверская, д. 1" },
    { key: "address", label: "Почтовый адрес", placeholder: "если отличается от юридического" },
    { key: "phone", label: "Телефон", placeholder: "+7 900 123-45-67" },
    { key: "email", label: "Почта", placeholder: "office@example.ru", hint: MAIL_HINT },
  ],
};

/** Roubles in Russian digit grouping: "1 290 ₽". */
export const formatRub = (n: number) =>
  new Intl.NumberFormat("ru-RU", { maximumFractionDigits: 0 }).format(n) + " ₽";

/** The order: the chosen kind's fields only, so the other kind's values never leave the form. */
export function orderBody(
  siteId: string,
  domain: string,
  kind: RegistrantKind,
  values: Record<string, string>,
) {
  const registrant: Record<string, string> = { kind };
  for (const f of DOMAIN_FIELDS[kind]) registrant[f.key] = (values[f.key] ?? "").trim();
  return { siteId, domain, consent: true, registrant };
}

export function readOffers(v: unknown): DomainOffer[] {
  if (!Array.isArray(v)) return [];
  return v
    .filter((o): o is Record<string, unknown> => !!o && typeof o === "object" && typeof o.domain === "string")
    .map((o) => ({
      domain: o.domain as string,
      buyable: o.buyable === true,
      price: typeof o.price === "number" ? o.price : 0,
      renew: typeof o.renew === "number" ? o.renew : 0,
      note: typeof o.note === "string" ? o.note : "",
    }));
}
