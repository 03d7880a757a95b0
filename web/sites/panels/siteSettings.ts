// The site's settings as the service keeps them (business data, services, theme and the rest), read
// again whenever the builder's version counter moves, and saved with an optional apply step that
// writes them into the site's files as a new version.
import { useEffect, useState } from "react";
import { api } from "../../core/service/api";
import type { ChatMessage } from "../../core/types";
import { readMetrika, readSeo, type SeoSettings } from "../publish/seo";
import { checkedTheme, type SiteTheme } from "./theme";
import { bool, list, obj, optional, readReply, shape, str, text } from "../../core/service/read";

export const BIZ_FIELDS = [
  { key: "name", label: "Название", placeholder: "Студия «Лотос»" },
  { key: "phone", label: "Телефон", placeholder: "+7 900 000-00-00" },
  { key: "whatsapp", label: "WhatsApp", placeholder: "+7 900 000-00-00" },
  { key: "telegram", label: "Telegram", placeholder: "@lotos_studio" },
  { key: "email", label: "Почта", placeholder: "hello@lotos.ru" },
  { key: "address", label: "Адрес", placeholder: "Москва, ул. Тверская, 1", wide: true },
  { key: "hours", label: "Часы работы", placeholder: "Пн-Пт 10:00-20:00, Сб 11:00-18:00", wide: true },
  { key: "vk", label: "ВКонтакте", placeholder: "vk.com/lotos_studio" },
  { key: "site", label: "Сайт", placeholder: "lotos-studio.ru" },
  { key: "inn", label: "ИНН или ОГРНИП", placeholder: "770000000000" },
] as const;

export type BizKey = (typeof BIZ_FIELDS)[number]["key"];
export type BizData = Partial<Record<BizKey, string>>;

export interface SiteService {
  name: string;
  price: string;
  note: string;
}

export interface SiteSettings {
  biz: BizData;
  services: SiteService[];
  theme: SiteTheme | null;
  /** Where new leads are sent besides the panel. */
  leads: LeadSettings;
  /** What search engines show of the site, and the analytics counter's number. */
  seo: SeoSettings;
  metrika: string;
  /** Whether the site already has markup for them. */
  slots: { biz: boolean; theme: boolean; leads: boolean };
}

export interface LeadSettings {
  email: string;
  /** false turns the Telegram delivery off; anything else means on. */
  tg: unknown;
  emailOk: string;
}

export function readLeadSettings(v: unknown): LeadSettings {
  const l = (v && typeof v === "object" ? v : {}) as Record<string, unknown>;
  return { email: text(l.email), tg: l.tg, emailOk: text(l.emailOk) };
}

export interface ApplyReply {
  bizHits?: boolean;
  themeHits?: boolean;
  changed?: string[];
  messages?: ChatMessage[];
}

// The messages are the chat's own records, read as the chat reads them.
const readApply = (v: unknown, path: string): ApplyReply => {
  const r = shape({
    bizHits: optional(bool, undefined),
    themeHits: optional(bool, undefined),
    changed: optional(list(str), undefined),
    messages: optional(list(obj), undefined),
  })(v, path);
  return { ...r, messages: r.messages as unknown as ChatMessage[] | undefined };
};

/** The settings reply read field by field; what does not fit is left out. */
export function readSettings(reply: unknown): SiteSettings {
  const r = (reply && typeof reply === "object" ? reply : {}) as Record<string, unknown>;
  const s = (r.settings && typeof r.settings === "object" ? r.settings : {}) as Record<string, unknown>;
  const slots = (r.slots && typeof r.slots === "object" ? r.slots : {}) as Record<string, unknown>;
  const bizIn = (s.biz && typeof s.biz === "object" ? s.biz : {}) as Record<string, unknown>;
  const biz: BizData = {};
  for (const f of BIZ_FIELDS) if (typeof bizIn[f.key] === "string") biz[f.key] = bizIn[f.key] as string;
  const services = Array.isArray(s.services)
    ? s.services
        .filter((v): v is Record<string, unknown> => !!v && typeof v === "object")
        .map((v) => ({ name: text(v.name), price: text(v.price), note: text(v.note) }))
    : [];
  return {
    biz,
    services,
    theme: s.theme && typeof s.theme === "object" ? checkedTheme(s.theme) : null,
    leads: readLeadSettings(s.leads),
    seo: readSeo(s.seo),
    metrika: readMetrika(s.metrika),
    slots: { biz: slots.biz === true, theme: slots.theme === true, leads: slots.leads === true },
  };
}

/** The site's settings, loaded for the chat and again on every change of `version`; null while none. */
export function useSiteSettings(chatId: string | null, version: number): SiteSettings | null {
  const [settings, setSettings] = useState<SiteSettings | null>(null);
  useEffect(() => {
    if (!chatId) return;
    let live = true;
    api("/api/sites/settings?chatId=" + encodeURIComponent(chatId))
      .then((reply) => live && setSettings(readSettings(reply)))
      .catch(() => {
        // a failed load leaves the panel waiting; the next version tries again
      });
    return () => {
      live = false;
    };
  }, [chatId, version]);
  return settings;
}

export function saveSettings(
  chatId: string,
  patch: Record<string, unknown>,
  apply?: "biz" | "theme",
): Promise<ApplyReply> {
  return api("/api/sites/settings", { body: apply ? { chatId, patch, apply } : { chatId, patch } }).then(
    (reply) => readReply(reply, readApply),
  );
}
