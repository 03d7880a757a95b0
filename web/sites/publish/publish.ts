// Publishing helpers: the free address name as typed, its availability check (only the latest
// check's reply counts), the questions of the danger section and the site actions.
import { useEffect, useRef, useState } from "react";
import { askConfirm, openExternal } from "../../core/desktop";
import { showToast } from "../../core/events";
import { api } from "../../core/service/api";
import { record, someText, text } from "../../core/service/read";
import { pageClock } from "../../core/service/clock";
import { readSite, type Site } from "../siteMeta";

export const NAME_CHECK_MS = 300;

/** Typed text as a free address name: small letters, digits and "-", at most 40 characters. */
export const normalizeName = (text: string) =>
  text
    .toLowerCase()
    .replace(/[^a-z0-9-]/g, "")
    .slice(0, 40);

export interface NameCheck {
  ok: boolean;
  error: string;
}

/** The availability of a name, asked 300 ms after its last change; replies of older checks are dropped. */
export function useNameCheck(name: string): NameCheck | null {
  const [result, setResult] = useState<NameCheck | null>(null);
  const seq = useRef(0);
  useEffect(() => {
    const mine = ++seq.current;
    setResult(null);
    if (!name) return;
    return pageClock.after(NAME_CHECK_MS, () => {
      api("/api/sites/name?name=" + encodeURIComponent(name))
        .then(record)
        .then((r) => {
          if (mine === seq.current) setResult({ ok: r.ok === true, error: text(r.error) });
        })
        .catch(() => {});
    });
  }, [name]);
  return result;
}

export const UNPUBLISH_QUESTION =
  "Снять сайт с публикации? Адрес останется за вами, вернуть можно в один клик.";

/** The question before deleting a site; a registered bought domain stays the user's. */
export const deleteQuestion = (site: Site) =>
  "Удалить сайт " +
  site.name +
  " из интернета? Адрес освободится, а сам проект с чатом останется здесь." +
  (site.order?.status === "registered" ? " Купленный домен останется вашим." : "");

export const DELETED_TEXT = "Сайт удалён, адрес освободился";
export const PUBLISHED_TEXT = "Сайт опубликован";
export const UPDATED_TEXT = "Сайт обновлён - изменения уже в интернете";

/** Puts the latest saved files online ("restore" for a site taken offline); toasts either way. */
export async function republishSite(site: Site, setSite: (s: Site) => void): Promise<void> {
  try {
    const reply = await api("/api/sites/" + encodeURIComponent(site.id), {
      body: { action: site.status === "off" ? "restore" : "republish" },
    });
    const next = readSite(record(reply).site);
    if (next) setSite(next);
    showToast(UPDATED_TEXT);
  } catch (e) {
    showToast(e);
  }
}

/**
 * One action of a published site. A confirmation declined does nothing; a reply with `url` opens it
 * in the system browser; "delete" ends with `onDeleted`; other replies replace the site.
 */
export async function siteAction(
  site: Site,
  action: string,
  extra: Record<string, unknown>,
  confirm: string | null,
  { setSite, onDeleted }: { setSite: (s: Site) => void; onDeleted: () => void },
): Promise<void> {
  if (confirm && !(await askConfirm(confirm, { danger: action === "delete" }))) return;
  try {
    const reply = record(
      await api("/api/sites/" + encodeURIComponent(site.id), { body: { action, ...extra } }),
    );
    const url = someText(reply.url);
    if (url) {
      await openExternal(url);
      return;
    }
    if (action === "delete") {
      onDeleted();
      showToast(DELETED_TEXT);
      return;
    }
    const next = readSite(reply.site);
    if (next) setSite(next);
  } catch (e) {
    showToast(e);
  }
}
