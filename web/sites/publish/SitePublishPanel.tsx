// The publishing panel of a site: the icon and the search settings once the site has pages, the
// free address (checked while typed) and publishing, the address cards, an own domain to attach,
// buying a domain, and taking the site offline or deleting it. The builder shows it in its side
// panel, the code workspace in its publish dialog.
import { useState, type ReactNode } from "react";
import { openExternal } from "../../core/desktop";
import { showToast } from "../../core/events";
import { HostCard } from "./HostCard";
import { SeoPanel } from "./SeoPanel";
import { SiteIconPanel } from "./SiteIconPanel";
import { SiteDomains } from "./SiteDomains";
import { deleteQuestion, normalizeName, siteAction, UNPUBLISH_QUESTION, useNameCheck } from "./publish";
import { loadSite, publishSite } from "../service";
import type { Site, SiteMeta } from "../siteMeta";
import { Field } from "../../core/ui/kit/Field";

export interface SitePublishPanelProps {
  title: string;
  meta: SiteMeta | null;
  site: Site | null;
  setSite: (site: Site | null) => void;
  chatId: string | null;
  hasPages: boolean;
  busy: boolean;
  republish: () => void;
  onPublished: (site: Site) => void;
  onDeleted: () => void;
  stale: boolean;
  version: number;
}

const EXAMPLE_DOMAIN = "example.ru";
const EXAMPLE_SUB = "shop.example.ru";

function Section({ n, title, children }: { n: string; title: string; children: ReactNode }) {
  return (
    <section className="sp-pub-section" aria-label={title}>
      <h3>
        <span className="sp-pub-n">{n}</span>
        {title}
      </h3>
      {children}
    </section>
  );
}

export function SitePublishPanel(props: SitePublishPanelProps) {
  const { meta, site, setSite, chatId, hasPages, busy, stale } = props;
  const [typed, setTyped] = useState("");
  const [publishing, setPublishing] = useState(false);
  const [failure, setFailure] = useState("");
  const [domain, setDomain] = useState("");
  const name = normalizeName(typed);
  const check = useNameCheck(site ? "" : name);

  if (!meta)
    return (
      <div className="sb-panel-wait">
        <span className="spinner" />
      </div>
    );
  if (meta.soon && !site)
    return (
      <div className="sp-pub">
        <h3>Публикация сайтов скоро</h3>
        <p className="sp-muted">
          Совсем скоро сайт можно будет выложить в интернет одной кнопкой. Пока его можно скачать архивом во
          вкладке «Код».
        </p>
      </div>
    );

  const hooks = { setSite: (s: Site) => setSite(s), onDeleted: props.onDeleted };
  const free = site?.hosts.find((h) => h.kind === "free") ?? null;
  const other = site?.hosts.find((h) => h.kind !== "free") ?? null;
  const buy = site ? site.buyDomains || meta.buyDomains : meta.buyDomains;

  const publish = async () => {
    if (!chatId) return;
    setPublishing(true);
    setFailure("");
    try {
      const next = await publishSite(chatId, name);
      if (next) props.onPublished(next);
    } catch (e) {
      setFailure(e instanceof Error ? e.message : String(e));
    } finally {
      setPublishing(false);
    }
  };

  const attach = () => {
    if (!site || domain.trim().length < 4) return;
    void siteAction(site, "attach", { domain: domain.trim() }, null, hooks).then(() => setDomain(""));
  };

  const recheck = async () => {
    if (!site) return;
    try {
      const next = await loadSite(site.id);
      if (next) setSite(next);
      showToast("Проверили - если записи уже добавлены, статус сменится в течение пары минут");
    } catch (e) {
      showToast(e);
    }
  };

  let buySection: ReactNode;
  if (!buy) buySection = <p className="sp-muted">Покупка доменов скоро - пока подключите свой.</p>;
  else if (!site)
    buySection = (
      <p className="sp-muted">
        Подберите домен в .ru или .рф после публикации - цена за год видна сразу, сайт откроется на нём сам.
      </p>
    );
  else if (other)
    buySection = <p className="sp-muted">{"К сайту уже подключён домен " + other.host + "."}</p>;
  else if (site.order && /paid|registering/.test(site.order.status))
    buySection = (
      <p className="sp-muted">{"Оплата получена, регистрируем домен " + site.order.domain + "…"}</p>
    );
  else buySection = <SiteDomains site={site} />;

  return (
    <div className="sp-pub">
      {chatId && hasPages && (
        <>
          <SiteIconPanel
            chatId={chatId}
            title={props.title}
            address={free?.host || "имя." + meta.domain}
            published={!!site}
          />
          <SeoPanel chatId={chatId} title={props.title} version={props.version} />
        </>
      )}
      <Section n="1" title="Адрес сайта">
        {site ? (
          <>
            {free && <HostCard host={free} mock={site.mock} />}
            <div className="sp-pub-actions">
              <button type="button" className="primary" disabled={busy} onClick={props.republish}>
                {site.status === "off" ? "Вернуть в публикацию" : "Обновить сайт"}
              </button>
              {site.url && (
                <button type="button" onClick={() => void openExternal(site.url)}>
                  Открыть
                </button>
              )}
            </div>
            <p className="sp-muted">
              {stale
                ? "После публикации были правки - нажмите «Обновить сайт», чтобы выложить их."
                : "Правки в чате не попадают в интернет, пока вы не нажмёте «Обновить сайт»."}
            </p>
          </>
        ) : (
          <>
            <Field
              className="sp-field"
              label="Бесплатный адрес с HTTPS"
              suffix={<span className="sp-name-domain">{"." + meta.domain}</span>}
            >
              <input
                value={name}
                placeholder="mysite"
                spellCheck={false}
                onChange={(e) => setTyped(e.target.value)}
              />
            </Field>
            <p
              className={"sp-name-state" + (check ? (check.ok ? " is-ok" : " is-bad") : "")}
              aria-live="polite"
            >
              {check ? (check.ok ? "Свободен" : check.error) : "Латинские буквы, цифры и дефис"}
            </p>
            {hasPages ? (
              <button
                type="button"
                className="primary"
                disabled={!check?.ok || !chatId || publishing}
                onClick={() => void publish()}
              >
                {publishing ? "Публикуем…" : "Опубликовать"}
              </button>
            ) : (
              <p className="sp-muted">Сначала соберите сайт в чате.</p>
            )}
            {failure && (
              <p className="sp-error" role="alert">
                {failure}
              </p>
            )}
          </>
        )}
      </Section>
      <Section n="2" title="Свой домен">
        {site && other ? (
          <>
            <HostCard host={other} mock={site.mock} />
            <div className="sp-pub-actions">
              {other.status === "dns" && other.kind === "own" && (
                <button type="button" onClick={() => void recheck()}>
                  Проверить
                </button>
              )}
              {other.status === "error" && (
                <button type="button" onClick={() => void siteAction(site, "retry", {}, null, hooks)}>
                  Проверить снова
                </button>
              )}
              {other.kind === "own" && (
                <button
                  type="button"
                  onClick={() =>
                    void siteAction(site, "detach", {}, "Отключить домен " + other.host + " от сайта?", hooks)
                  }
                >
                  Отключить
                </button>
              )}
            </div>
          </>
        ) : site ? (
          <>
            <p className="sp-muted">
              {`Домен вида ${EXAMPLE_DOMAIN} или поддомен вроде ${EXAMPLE_SUB}. Покажем одну-две A-записи, которые нужно добавить у регистратора домена.`}
            </p>
            <div className="sp-inline">
              <input
                value={domain}
                aria-label="Свой домен"
                placeholder={EXAMPLE_DOMAIN}
                spellCheck={false}
                onChange={(e) => setDomain(e.target.value)}
                onKeyDown={(e) => e.key === "Enter" && attach()}
              />
              <button type="button" disabled={domain.trim().length < 4} onClick={attach}>
                Подключить
              </button>
            </div>
          </>
        ) : (
          <p className="sp-muted">
            Свой домен можно подключить после публикации - покажем, какие записи DNS добавить у регистратора.
          </p>
        )}
      </Section>
      <Section n="3" title="Купить домен">
        {buySection}
      </Section>
      {site && (
        <section className="sp-pub-danger" aria-label="Снять или удалить">
          {site.status === "off" ? (
            <button type="button" onClick={() => void siteAction(site, "restore", {}, null, hooks)}>
              Вернуть в публикацию
            </button>
          ) : (
            <button
              type="button"
              onClick={() => void siteAction(site, "unpublish", {}, UNPUBLISH_QUESTION, hooks)}
            >
              Снять с публикации
            </button>
          )}
          <button
            type="button"
            className="danger"
            onClick={() => void siteAction(site, "delete", {}, deleteQuestion(site), hooks)}
          >
            Удалить
          </button>
        </section>
      )}
    </div>
  );
}
