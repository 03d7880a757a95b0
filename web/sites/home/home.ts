// What the sites home computes: the plural of the count, the starters, the rows joined by chat id,
// the first bracketed part of a starter's prompt and the storage meter's fill.
import type { ChatSummary } from "../../core/types";
import { readSite, siteState, type Site } from "../siteMeta";

export interface SiteRow {
  chatId: string;
  title: string;
  updatedAt: number;
  site: Site | null;
}

export interface Starter {
  title: string;
  subtitle: string;
  prompt: string;
  color: string;
}

export const STARTERS: Starter[] = [
  {
    title: "Лендинг",
    subtitle: "одна страница под услугу или продукт",
    prompt:
      "Лендинг для моей услуги: [чем занимаетесь, город]. Первый экран с предложением и кнопкой «Оставить заявку», блоки: преимущества, как мы работаем, цены, отзывы, вопросы и ответы, контакты с телефоном и WhatsApp.",
    color: "var(--starter-violet)",
  },
  {
    title: "Визитка",
    subtitle: "о себе, услуги и контакты",
    prompt:
      "Сайт-визитка специалиста: [имя, профессия, город]. О себе, услуги с ценами, опыт и сертификаты, контакты: телефон, Telegram, почта. Спокойный строгий дизайн.",
    color: "var(--starter-blue)",
  },
  {
    title: "Кафе и меню",
    subtitle: "меню с ценами, адрес, бронь",
    prompt:
      "Сайт кафе [название] в [город]. Первый экран с атмосферой и кнопкой «Забронировать стол», меню по разделам с ценами в рублях, часы работы, адрес с картой-заглушкой, телефон для брони, доставка.",
    color: "var(--starter-amber)",
  },
  {
    title: "Салон услуг",
    subtitle: "прайс, мастера, запись",
    prompt:
      "Сайт салона [красоты / барбершоп / маникюр] [название] в [город]. Услуги и прайс, мастера с фото-заглушками, акции, запись по телефону и через WhatsApp, адрес и часы работы.",
    color: "var(--starter-pink)",
  },
  {
    title: "Портфолио",
    subtitle: "работы, кейсы, отзывы",
    prompt:
      "Портфолио [дизайнера / фотографа / мастера]: [имя]. Сетка работ с подписями, 3 кейса с описанием задачи и результата, отзывы клиентов, стоимость услуг, контакты.",
    color: "var(--starter-teal)",
  },
  {
    title: "Мероприятие",
    subtitle: "программа, спикеры, регистрация",
    prompt:
      "Страница мероприятия [название], [дата], [город и площадка]. Обратный отсчёт до начала, программа по времени, спикеры, стоимость билетов, кнопка «Зарегистрироваться», как добраться, вопросы и ответы.",
    color: "var(--starter-orange)",
  },
];

/** "сайт", "сайта" or "сайтов" for a count. */
export function sitesWord(n: number): string {
  const last = n % 10;
  const two = n % 100;
  if (last === 1 && two !== 11) return "сайт";
  if (last >= 2 && last <= 4 && (two < 12 || two > 14)) return "сайта";
  return "сайтов";
}

/** The line under the header: the count, and the live ones when there are any. */
export function homeSubtitle(rows: ReadonlyArray<SiteRow>): string {
  if (rows.length === 0) return "сайт для бизнеса - словами, за минуту";
  const live = rows.filter((r) => siteState(r.site).cls === "live").length;
  return `${rows.length} ${sitesWord(rows.length)}` + (live > 0 ? " · опубликовано " + live : "");
}

/** The site chats in the list's order, each with its service record when there is one. */
export function joinSites(chats: ReadonlyArray<ChatSummary>, sites: unknown): SiteRow[] {
  const byChat = new Map<string, Site>();
  if (Array.isArray(sites)) {
    for (const raw of sites) {
      const site = readSite(raw);
      const chatId = (raw as { chatId?: unknown }).chatId;
      if (site && typeof chatId === "string") byChat.set(chatId, site);
    }
  }
  return chats
    .filter((c) => c.kind === "site")
    .map((c) => ({ chatId: c.id, title: c.title, updatedAt: c.updated_at, site: byChat.get(c.id) ?? null }));
}

/** The first "[…]" of a text as [start, end), or null. */
export function firstBracket(text: string): [number, number] | null {
  const start = text.indexOf("[");
  if (start < 0) return null;
  const end = text.indexOf("]", start);
  return end < 0 ? null : [start, end + 1];
}

/** The meter's fill in percent: used of quota, at most 100, full when there is no quota. */
export function meterFill(used: number, quota: number): number {
  if (!(quota > 0)) return 100;
  return Math.max(0, Math.min(100, (used / quota) * 100));
}

/** A change date as the list shows it: the day and the month's name (one formatter for all rows). */
const DAY_MONTH = new Intl.DateTimeFormat("ru-RU", { day: "numeric", month: "long" });
export const changeDate = (ms: number) => DAY_MONTH.format(ms);
