// The "Сайты" group without an open site: a field to describe a new one, six starters, the user's
// sites with their publication state, the storage meter and what the builder can do.
import { useEffect, useMemo, useRef, useState } from "react";
import { openExternal } from "../../core/desktop";
import { showToast } from "../../core/events";
import { refreshChats, useAppState } from "../../core/state/state";
import { Icon } from "../../core/ui/icons";
import { changeDate, firstBracket, homeSubtitle, joinSites, meterFill, STARTERS, type SiteRow } from "./home";
import { loadSites, loadSiteStorage, type SiteStorage } from "../service";
import { shownHost, siteState } from "../siteMeta";
import { IconButton } from "../../core/ui/kit/IconButton";

export interface SitesHomeProps {
  onOpen: (chatId: string) => void;
  onNew: (text?: string) => void;
}

const HINT = "Своими словами: чем занимаетесь, город, что должно быть на сайте";
const STARTER_HINT = "Замените [скобки] своими данными - или отправьте как есть, поправите потом";

export function SitesHome({ onOpen, onNew }: SitesHomeProps) {
  const chats = useAppState((s) => s.chats);
  const [records, setRecords] = useState<unknown[]>([]);
  const [domain, setDomain] = useState("");
  const [storage, setStorage] = useState<SiteStorage | null>(null);
  const [text, setText] = useState("");
  const [starter, setStarter] = useState<string | null>(null);
  const field = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    field.current?.focus();
    void refreshChats().catch(() => {});
    loadSites()
      .then((r) => {
        setRecords(r.records);
        setDomain(r.domain);
      })
      .catch(showToast);
    loadSiteStorage()
      .then((r) => r && setStorage(r))
      .catch(() => setStorage(null));
  }, []);

  const rows = useMemo(() => joinSites(chats, records), [chats, records]);
  const trimmed = text.trim();

  const choose = (title: string, prompt: string) => {
    setText(prompt);
    setStarter(title);
    requestAnimationFrame(() => {
      const el = field.current;
      if (!el) return;
      el.focus();
      const range = firstBracket(prompt);
      if (range) el.setSelectionRange(range[0], range[1]);
    });
  };

  return (
    <div className="view sh-root">
      <div className="sh-scroll">
        <header className="sh-head">
          <h1>Сайты</h1>
          <p>{homeSubtitle(rows)}</p>
        </header>
        <div className="sh-grid">
          <div className="sh-main">
            <section className="sh-card sh-new" aria-label="Новый сайт">
              <h2>Опишите бизнес - получите сайт</h2>
              <p className="sh-muted">
                Нейросеть соберёт страницу за минуту. Поправите её словами или прямо на странице и опубликуете
                с HTTPS - на бесплатном адресе или своём домене.
              </p>
              <textarea
                ref={field}
                rows={3}
                value={text}
                aria-label="Описание сайта"
                placeholder="Например: сайт студии йоги в Казани - расписание, тренеры, цены абонементов, запись через WhatsApp"
                onChange={(e) => {
                  setText(e.target.value);
                  setStarter(null);
                }}
                onKeyDown={(e) => {
                  if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
                    e.preventDefault();
                    if (trimmed) onNew(trimmed);
                  }
                }}
              />
              <div className="sh-new-foot">
                <span className="sh-hint">{starter ? STARTER_HINT : HINT}</span>
                <button type="button" onClick={() => onNew()}>
                  Пустой проект
                </button>
                <button type="button" className="primary" disabled={!trimmed} onClick={() => onNew(trimmed)}>
                  Сделать сайт
                </button>
              </div>
              <h3 className="sh-sub">Или начните с заготовки:</h3>
              <div className="sh-starters">
                {STARTERS.map((s) => (
                  <button
                    key={s.title}
                    type="button"
                    title={s.prompt}
                    className={"sh-starter" + (starter === s.title ? " is-on" : "")}
                    aria-pressed={starter === s.title}
                    onClick={() => choose(s.title, s.prompt)}
                  >
                    <span
                      className="sh-starter-icon"
                      style={{
                        color: s.color,
                        background: `color-mix(in srgb, ${s.color} 12%, transparent)`,
                      }}
                    >
                      <Icon name="globe" size={18} />
                    </span>
                    <span className="sh-starter-text">
                      <b>{s.title}</b>
                      <small>{s.subtitle}</small>
                    </span>
                  </button>
                ))}
              </div>
            </section>
            <section className="sh-card" aria-label="Ваши сайты">
              <h2>
                Ваши сайты <span className="sh-count">{rows.length}</span>
              </h2>
              <SiteList rows={rows} onOpen={onOpen} />
            </section>
          </div>
          <aside className="sh-side">
            {storage && (
              <section className="sh-card sh-storage" aria-label="Место для файлов">
                <div className="sh-storage-head">
                  <b>Место для файлов</b>
                  <span>{storage.label}</span>
                </div>
                <div className={"sh-meter sh-meter-" + storage.level}>
                  <span style={{ width: meterFill(storage.used, storage.quota) + "%" }} />
                </div>
                {storage.warn && <p className="sh-warn">{storage.warn}</p>}
              </section>
            )}
            <section className="sh-card sh-can" aria-label="Что умеет конструктор">
              <h2>Что умеет конструктор</h2>
              <dl>
                <dt>Данные бизнеса</dt>
                <dd>
                  Телефон, адрес, часы работы, услуги и цены - в одной панели. Поменяли там - обновилось на
                  всех страницах.
                </dd>
                <dt>Заявки в Telegram</dt>
                <dd>
                  Формы на сайте работают сразу: заявки хранятся во вкладке «Заявки» и приходят в Telegram,
                  когда подключите бота.
                </dd>
                <dt>Свой домен</dt>
                <dd>
                  {"Бесплатный адрес" +
                    (domain ? " на " + domain : "") +
                    " с HTTPS при публикации, свой домен - в пару кликов."}
                </dd>
                <dt>Правки словами и на странице</dt>
                <dd>
                  «Сделай теплее», «добавь отзывы» - или кликните по тексту в предпросмотре и поправьте сами.
                </dd>
              </dl>
            </section>
          </aside>
        </div>
      </div>
    </div>
  );
}

/** The user's sites, one row each, or the empty note. */
export function SiteList({
  rows,
  onOpen,
}: {
  rows: ReadonlyArray<SiteRow>;
  onOpen: (chatId: string) => void;
}) {
  if (rows.length === 0)
    return (
      <div className="sh-empty">
        <b>Пока ни одного сайта</b>
        <p className="sh-muted">Опишите бизнес выше или выберите заготовку - первый сайт появится здесь.</p>
      </div>
    );
  return (
    <ul className="sh-list">
      {rows.map((row) => (
        <SiteRowItem key={row.chatId} row={row} onOpen={onOpen} />
      ))}
    </ul>
  );
}

function SiteRowItem({ row, onOpen }: { row: SiteRow; onOpen: (chatId: string) => void }) {
  const state = siteState(row.site);
  const host = shownHost(row.site);
  return (
    <li
      className="sh-row"
      tabIndex={0}
      aria-label={row.title}
      onClick={() => onOpen(row.chatId)}
      onKeyDown={(e) => {
        if (e.key === "Enter" && e.target === e.currentTarget) onOpen(row.chatId);
      }}
    >
      <span className="sh-row-icon">
        <Icon name="globe" size={18} />
      </span>
      <span className="sh-row-text">
        <b>{row.title}</b>
        <small>
          {host ? host.host : "адреса пока нет"}
          {row.updatedAt ? " · изменён " + changeDate(row.updatedAt) : ""}
        </small>
      </span>
      <span className={"sb-pill sb-pill-" + state.cls}>{state.text}</span>
      {state.cls === "live" && host && (
        <IconButton
          label={"Открыть " + host.host + " в браузере"}
          icon="external"
          size={14}
          onClick={(e) => {
            e.stopPropagation();
            void openExternal(host.url);
          }}
        />
      )}
      <button
        type="button"
        onClick={(e) => {
          e.stopPropagation();
          onOpen(row.chatId);
        }}
      >
        Открыть
      </button>
    </li>
  );
}
