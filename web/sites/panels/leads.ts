// The leads of a site as the panel shows them: the fields in order with their labels (keys that
// begin with "_" are the form's own and stay hidden), the heading, and the call and mail links.
export interface SiteLead {
  id: string;
  data: Record<string, string>;
  page: string;
  createdAt: number;
  read: boolean;
  spam: boolean;
  spamWhy: string[];
}

export const LEAD_POLL_MS = 60_000;

const LABELS: Record<string, string> = {
  name: "Имя",
  phone: "Телефон",
  email: "Почта",
  message: "Сообщение",
  comment: "Комментарий",
  date: "Дата",
  time: "Время",
  service: "Услуга",
};

export const fieldLabel = (key: string) => LABELS[key] ?? key;

/** The fields a lead shows: every one whose key does not begin with "_". */
export const shownFields = (lead: SiteLead) =>
  Object.entries(lead.data).filter(([key]) => !key.startsWith("_"));

export const leadHeading = (lead: SiteLead) => lead.data.name || lead.data.phone || "Заявка";

/** The call link of a phone field: only digits and "+" are dialled. */
export const telHref = (value: string) => "tel:" + value.replace(/[^\d+]/g, "");

/**
 * The mail link of an e-mail field. A visitor typed the value, so it is encoded whole (keeping
 * "@"): a "?cc=…&body=…" in it stays part of the address instead of adding headers to the mail.
 */
export const mailHref = (value: string) => "mailto:" + encodeURIComponent(value.trim()).replace(/%40/g, "@");

/** The link button of a field, by its key: a call for phone fields, a mail for e-mail ones. */
export function fieldLink(key: string, value: string): { href: string; label: string } | null {
  if (/phone|tel/i.test(key)) return { href: telHref(value), label: "Позвонить" };
  if (/mail/i.test(key)) return { href: mailHref(value), label: "Написать" };
  return null;
}

export const leadTime = (ms: number) =>
  new Date(ms).toLocaleString("ru-RU", {
    day: "numeric",
    month: "short",
    hour: "2-digit",
    minute: "2-digit",
  });

export function readLeads(v: unknown): SiteLead[] {
  if (!Array.isArray(v)) return [];
  return v
    .filter((l): l is Record<string, unknown> => !!l && typeof l === "object" && typeof l.id === "string")
    .map((l) => {
      const data: Record<string, string> = {};
      if (l.data && typeof l.data === "object")
        for (const [k, val] of Object.entries(l.data))
          if (val !== null && val !== undefined) data[k] = String(val);
      return {
        id: l.id as string,
        data,
        page: typeof l.page === "string" ? l.page : "/",
        createdAt: typeof l.createdAt === "number" ? l.createdAt : 0,
        read: l.read === true,
        spam: l.spam === true,
        spamWhy: Array.isArray(l.spamWhy) ? l.spamWhy.map(String) : [],
      };
    });
}
