// The published site as the service reports it, and what the builder reads from it: whether a host
// is still being set up (then the builder asks again every five seconds), whether the draft holds
// changes the published site does not, and the address to show.
import type { ChatMessage } from "../core/types";

export interface SiteHost {
  kind: "free" | "bought" | "own";
  host: string;
  url: string;
  status: "cert" | "dns" | "live" | "error";
  error?: string;
  records?: Array<{ type: string; name: string; value: string }>;
  apex?: boolean;
}

/** A domain bought through the service for the site. */
export interface SiteOrder {
  status: string;
  domain: string;
}

export interface Site {
  id: string;
  name: string;
  status: string;
  url: string;
  hosts: SiteHost[];
  publishedAt?: number;
  order: SiteOrder | null;
  buyDomains: boolean;
  mock: boolean;
}

export interface SiteMeta {
  site: Site | null;
  soon: boolean;
  domain: string;
  buyDomains: boolean;
}

export const HOST_POLL_MS = 5_000;

export const EMPTY_META: SiteMeta = { site: null, soon: false, domain: "", buyDomains: false };

/** A site record from the service, or null when it is none. */
export function readSite(v: unknown): Site | null {
  if (!v || typeof v !== "object") return null;
  const s = v as Record<string, unknown>;
  if (typeof s.id !== "string" || !s.id) return null;
  return {
    id: s.id,
    name: typeof s.name === "string" ? s.name : "",
    status: typeof s.status === "string" ? s.status : "",
    url: typeof s.url === "string" ? s.url : "",
    hosts: Array.isArray(s.hosts)
      ? s.hosts.filter((h): h is SiteHost => !!h && typeof h === "object" && typeof h.host === "string")
      : [],
    publishedAt: typeof s.publishedAt === "number" ? s.publishedAt : undefined,
    order: readOrder(s.order),
    buyDomains: s.buyDomains === true,
    mock: s.mock === true,
  };
}

function readOrder(v: unknown): SiteOrder | null {
  if (!v || typeof v !== "object") return null;
  const o = v as Record<string, unknown>;
  return {
    status: typeof o.status === "string" ? o.status : "",
    domain: typeof o.domain === "string" ? o.domain : "",
  };
}

export type SiteStateClass = "draft" | "off" | "error" | "cert" | "live";

/** The state of a site as the lists and the builder's pill show it: the first condition that holds. */
export function siteState(site: Site | null): { text: string; cls: SiteStateClass } {
  if (!site) return { text: "Черновик", cls: "draft" };
  if (site.status === "off") return { text: "Снят с публикации", cls: "off" };
  const free = site.hosts.find((h) => h.kind === "free");
  if (free?.status === "error") return { text: "Ошибка", cls: "error" };
  if (free && free.status !== "live") return { text: "Выпускаем сертификат", cls: "cert" };
  return { text: "Опубликован", cls: "live" };
}

/** The host a list shows: the first one that is not free, else the free one. */
export const shownHost = (site: Site | null): SiteHost | null =>
  site?.hosts.find((h) => h.kind !== "free") ?? site?.hosts.find((h) => h.kind === "free") ?? null;

export function readMeta(v: unknown): SiteMeta {
  const m = (v && typeof v === "object" ? v : {}) as Record<string, unknown>;
  return {
    site: readSite(m.site),
    soon: m.soon === true,
    domain: typeof m.domain === "string" ? m.domain : "",
    buyDomains: m.buyDomains === true,
  };
}

/** A host waits for its certificate or its DNS records. */
export const hostsPending = (site: Site | null) =>
  !!site && site.hosts.some((h) => h.status === "cert" || h.status === "dns");

/** The name the header's site button shows: the free host, else the address without its scheme. */
export function siteLabel(site: Site): string {
  return site.hosts.find((h) => h.kind === "free")?.host || site.url.replace(/^[a-z]+:\/\//i, "");
}

/** The draft has a finished answer newer than the last publication. */
export function isStale(site: Site | null, messages: ReadonlyArray<ChatMessage>): boolean {
  if (!site?.publishedAt) return false;
  let newest = 0;
  for (const m of messages) {
    if (m.role === "assistant" && m.status === "done" && m.created_at > newest) newest = m.created_at;
  }
  return newest > site.publishedAt;
}
