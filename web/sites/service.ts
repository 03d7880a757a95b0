// The site screens' requests to the service: each reply is read into the screen's own types here,
// so the components call functions instead of paths.
import { api } from "../core/service/api";
import { bool, list, num, obj, optional, readReply, record, shape, str } from "../core/service/read";
import { uploadTo } from "../core/service/transfers";
import type { LocalFile } from "../core/files";
import type { ChatMessage } from "../core/types";
import { orderBody, readOffers, type DomainOffer, type RegistrantKind } from "./publish/domains";
import { readLeads, type SiteLead } from "./panels/leads";
import { iconPath, readIconInfo, type IconInfo, type LetterIcon } from "./publish/siteIcon";
import { readMeta, readSite, type Site, type SiteMeta } from "./siteMeta";
import { readLeadSettings, type LeadSettings } from "./panels/siteSettings";

export interface SitesList {
  records: unknown[];
  /** The free addresses' domain. */
  domain: string;
}

export async function loadSites(): Promise<SitesList> {
  const r = readReply(
    await api("/api/sites"),
    shape({ sites: optional(list(obj), []), domain: optional(str, "") }),
  );
  return { records: r.sites, domain: r.domain };
}

export interface SiteStorage {
  used: number;
  quota: number;
  label: string;
  level: string;
  warn?: string;
}

/** The account's site storage; null when the reply holds no label to show. */
export async function loadSiteStorage(): Promise<SiteStorage | null> {
  const r = record(await api("/api/sites/storage"));
  if (typeof r.label !== "string") return null;
  return readReply(
    r,
    shape({
      used: optional(num, 0),
      quota: optional(num, 0),
      label: str,
      level: optional(str, ""),
      warn: optional(str, undefined),
    }),
  );
}

/** The publishing state of the chat's site. */
export async function loadSiteMeta(chatId: string, signal?: AbortSignal): Promise<SiteMeta> {
  return readMeta(await api("/api/sites?chat=" + encodeURIComponent(chatId), { signal }));
}

/** Publishes the chat's site under the free address `name`. */
export async function publishSite(chatId: string, name: string): Promise<Site | null> {
  return readSite(record(await api("/api/sites", { body: { chatId, name } })).site);
}

/** The site as the service has it now (its hosts' check states included). */
export async function loadSite(siteId: string): Promise<Site | null> {
  return readSite(record(await api("/api/sites/" + encodeURIComponent(siteId))).site);
}

/** Stores the site's files as a new version; the chat's messages after it. */
export async function saveSiteFiles(chatId: string, files: unknown[], note: string): Promise<ChatMessage[]> {
  const reply = await api("/api/sites/edit", { body: { chatId, files, note } });
  // The messages are the chat's own records, read as the chat reads them.
  return readReply(reply, shape({ messages: optional(list(obj), []) })).messages as unknown as ChatMessage[];
}

// ---- domains ------------------------------------------------------------------------------------

export async function searchDomains(text: string): Promise<DomainOffer[]> {
  return readOffers(record(await api("/api/sites/domains?q=" + encodeURIComponent(text))).offers);
}

/** Orders `domain` for the site; the payment page's address, or "" when none is needed. */
export async function orderDomain(
  siteId: string,
  domain: string,
  kind: RegistrantKind,
  values: Record<string, string>,
): Promise<string> {
  const r = await api("/api/sites/domains", { body: orderBody(siteId, domain, kind, values) });
  return readReply(r, shape({ url: optional(str, "") })).url;
}

// ---- the icon -----------------------------------------------------------------------------------

export async function loadIconInfo(chatId: string, signal?: AbortSignal): Promise<IconInfo> {
  return readIconInfo(await api(iconPath(chatId, "format=json"), { signal }));
}

export async function setLetterIcon(chatId: string, body: LetterIcon): Promise<void> {
  await api(iconPath(chatId, ""), { body });
}

export async function uploadIcon(chatId: string, file: LocalFile, type: string): Promise<void> {
  await uploadTo(iconPath(chatId, ""), { ...file, type });
}

export async function resetIcon(chatId: string): Promise<void> {
  await api(iconPath(chatId, ""), { method: "DELETE" });
}

// ---- leads --------------------------------------------------------------------------------------

export interface LeadsReply {
  leads: SiteLead[];
  unread: number;
  tgLinked: boolean;
  /** The bot's link: only in a reply asked `withLink`, else "". */
  tgLink: string;
}

export async function loadLeads(
  chatId: string,
  withLink: boolean,
  signal?: AbortSignal,
): Promise<LeadsReply> {
  const r = await api("/api/sites/leads?chatId=" + encodeURIComponent(chatId) + (withLink ? "&link=1" : ""), {
    signal,
  });
  const read = readReply(
    r,
    shape({
      leads: optional(list(obj), []),
      unread: optional(num, 0),
      tgLinked: optional(bool, false),
      tgLink: optional(str, ""),
    }),
  );
  return { ...read, leads: readLeads(read.leads) };
}

export async function leadAction(
  chatId: string,
  action: "read" | "delete" | "notspam",
  id?: string,
): Promise<void> {
  await api("/api/sites/leads", { body: id === undefined ? { chatId, action } : { chatId, action, id } });
}

const settingsOf = (reply: unknown): LeadSettings =>
  readLeadSettings(
    readReply(reply, shape({ settings: optional(shape({ leads: optional(obj) }), { leads: undefined }) }))
      .settings.leads,
  );

/** Changes the named lead delivery settings; the settings after the change. */
export async function saveLeadSettings(chatId: string, leads: Partial<LeadSettings>): Promise<LeadSettings> {
  return settingsOf(await api("/api/sites/settings", { body: { chatId, patch: { leads } } }));
}

/** Sends the mail check code; false when the service has no mail set up (the code is in its log). */
export async function sendMailCode(chatId: string): Promise<boolean> {
  const r = await api("/api/sites/settings", { body: { chatId, action: "mailCode" } });
  return readReply(r, shape({ mail: optional(bool, false) })).mail;
}

export async function confirmMail(chatId: string, code: string): Promise<LeadSettings> {
  return settingsOf(await api("/api/sites/settings", { body: { chatId, action: "mailConfirm", code } }));
}
