// The "Заявки" panel: the site's leads (polled every minute), the ones judged spam apart, and where
// new leads are also sent: Telegram through the service's bot and a confirmed e-mail address.
import { useEffect, useRef, useState } from "react";
import { askConfirm, openExternal } from "../../core/desktop";
import { showToast } from "../../core/events";
import type { Clock } from "../../core/service/clock";
import { usePoll } from "../../core/service/query";
import {
  fieldLabel,
  fieldLink,
  LEAD_POLL_MS,
  leadHeading,
  leadTime,
  shownFields,
  type SiteLead,
} from "./leads";
import { BLOCK_PRESETS } from "../prompts";
import {
  confirmMail,
  leadAction,
  loadLeads,
  saveLeadSettings,
  sendMailCode,
  type LeadsReply,
} from "../service";
import type { LeadSettings, SiteSettings } from "./siteSettings";
import { IconButton } from "../../core/ui/kit/IconButton";
import { Field } from "../../core/ui/kit/Field";

export interface SiteLeadsPanelProps {
  chatId: string;
  settings: SiteSettings | null;
  busy: boolean;
  onUnread: (count: number) => void;
  send: (prompt: string) => void;
  /** Times the polls (tests pass a ManualClock). */
  clock?: Clock;
}

const NO_LEADS: LeadsReply = { leads: [], unread: 0, tgLinked: false, tgLink: "" };

const FORM_PROMPT = BLOCK_PRESETS.find((p) => p.id === "form")!.prompt;

export function SiteLeadsPanel({ chatId, settings, busy, onUnread, send, clock }: SiteLeadsPanelProps) {
  const [lead, setLead] = useState<LeadSettings | null>(settings?.leads ?? null);
  const [email, setEmail] = useState(settings?.leads.email ?? "");
  const [codeSent, setCodeSent] = useState(false);
  const [code, setCode] = useState("");
  const lastUnread = useRef(0);

  useEffect(() => {
    if (settings && !lead) {
      setLead(settings.leads);
      setEmail(settings.leads.email);
    }
  }, [settings, lead]);

  // The first request for a site also asks for the bot's link, which later replies leave out.
  const link = useRef({ chatId: "", tgLink: "" });
  const poll = usePoll<LeadsReply>(
    ["site-leads", chatId],
    async ({ signal }) => {
      const first = link.current.chatId !== chatId;
      const r = await loadLeads(chatId, first, signal);
      if (first) link.current = { chatId, tgLink: r.tgLink };
      else if (r.tgLink) link.current.tgLink = r.tgLink;
      return { ...r, tgLink: link.current.tgLink };
    },
    { everyMs: LEAD_POLL_MS, clock },
  );
  // A site whose first reply failed shows an empty list; a later failure keeps the last one.
  const state = poll.data ?? (poll.error ? NO_LEADS : null);

  const report = useRef(onUnread);
  report.current = onUnread;
  useEffect(() => {
    lastUnread.current = 0;
  }, [chatId]);
  // Each reply gives the unread count; new unread leads are marked read once they are shown.
  useEffect(() => {
    if (!poll.data) return;
    const { unread } = poll.data;
    report.current(unread);
    if (unread > 0 && unread !== lastUnread.current) {
      leadAction(chatId, "read")
        .then(() => report.current(0))
        .catch(() => {});
    }
    lastUnread.current = unread;
  }, [poll.data, poll.updatedAt, chatId]);

  const act = async (action: "delete" | "notspam", id: string) => {
    try {
      await leadAction(chatId, action, id);
    } catch (e) {
      showToast(e);
    }
    void poll.refresh();
  };

  const save = async (change: Partial<LeadSettings>) => {
    if (!lead) return;
    try {
      const next = await saveLeadSettings(chatId, { tg: lead.tg, email: lead.email, ...change });
      if (next.email !== lead.email) {
        setCodeSent(false);
        setCode("");
      }
      setLead(next);
      setEmail(next.email);
      showToast("Сохранено");
    } catch (e) {
      showToast(e);
    }
  };

  const sendCode = async () => {
    if (!lead) return;
    try {
      const mail = await sendMailCode(chatId);
      setCodeSent(true);
      showToast(mail ? "Отправили код на " + lead.email : "Почта не настроена - код в логе сервера");
    } catch (e) {
      showToast(e);
    }
  };

  const confirm = async () => {
    if (code.length !== 6) return;
    try {
      setLead(await confirmMail(chatId, code));
      setCodeSent(false);
      setCode("");
      showToast("Почта подтверждена - заявки будут приходить и туда");
    } catch (e) {
      showToast(e);
    }
  };

  if (!state)
    return (
      <div className="sb-panel-wait">
        <span className="spinner" />
      </div>
    );

  const real = state.leads.filter((l) => !l.spam);
  const spam = state.leads.filter((l) => l.spam);
  const tgOn = lead?.tg !== false;

  return (
    <div className="sl-panel">
      {settings && !settings.slots.leads && (
        <section className="sl-card sl-noform">
          <b>На сайте нет формы заявки</b>
          <p className="sp-muted">Добавим аккуратную форму «Записаться» - заявки сразу пойдут сюда.</p>
          <button type="button" disabled={busy} onClick={() => send(FORM_PROMPT)}>
            Добавить форму
          </button>
        </section>
      )}
      <section className="sl-card" aria-label="Куда присылать">
        <h3>Куда присылать</h3>
        <label className="sl-check">
          <input
            type="checkbox"
            checked={tgOn}
            disabled={!lead}
            onChange={(e) => void save({ tg: e.target.checked })}
          />
          {"В Telegram" + (state.tgLinked ? "" : " - сначала подключите бота")}
        </label>
        {!state.tgLinked && state.tgLink && (
          <button type="button" onClick={() => void openExternal(state.tgLink)}>
            Подключить Telegram
          </button>
        )}
        <Field className="sp-field" label="На почту">
          <input
            type="email"
            value={email}
            placeholder="owner@example.ru"
            disabled={!lead}
            onChange={(e) => setEmail(e.target.value)}
            onBlur={() => {
              const next = email.trim().toLowerCase();
              if (lead && next && next !== lead.email) void save({ email: next });
            }}
          />
        </Field>
        {lead?.email &&
          email.trim().toLowerCase() === lead.email &&
          (lead.emailOk === lead.email ? (
            <p className="sl-ok">Почта подтверждена</p>
          ) : (
            <div className="sl-confirm">
              <b>Подтвердите почту</b>
              <p className="sp-muted">
                {"Пока адрес не подтверждён, заявки приходят только в Telegram и сюда. Пришлём на " +
                  lead.email +
                  " код из 6 цифр."}
              </p>
              <button type="button" onClick={() => void sendCode()}>
                {codeSent ? "Прислать ещё раз" : "Прислать код"}
              </button>
              {codeSent && (
                <div className="sp-inline">
                  <input
                    value={code}
                    aria-label="Код из письма"
                    placeholder="Код из письма"
                    inputMode="numeric"
                    autoComplete="one-time-code"
                    onChange={(e) => setCode(e.target.value.replace(/\D/g, "").slice(0, 6))}
                    onKeyDown={(e) => e.key === "Enter" && void confirm()}
                  />
                  <button type="button" disabled={code.length !== 6} onClick={() => void confirm()}>
                    Подтвердить
                  </button>
                </div>
              )}
            </div>
          ))}
      </section>
      <section aria-label="Заявки">
        <h3>
          Заявки <span className="sh-count">{real.length}</span>
        </h3>
        {real.length === 0 ? (
          <p className="sp-muted">
            {spam.length > 0
              ? "Настоящих заявок пока нет."
              : "Пока заявок нет. Они появятся здесь, как только посетитель отправит форму на опубликованном сайте."}
          </p>
        ) : (
          <ul className="sl-list">
            {real.map((l) => (
              <li key={l.id} className={"sl-lead" + (l.read ? "" : " is-unread")} aria-label={leadHeading(l)}>
                <div className="sl-lead-head">
                  <b>{leadHeading(l)}</b>
                  <small>{leadTime(l.createdAt)}</small>
                  <IconButton
                    label="Удалить заявку"
                    hint="Удалить"
                    icon="trash"
                    size={14}
                    onClick={async () => {
                      if (await askConfirm("Удалить заявку?", { danger: true })) void act("delete", l.id);
                    }}
                  />
                </div>
                <LeadFields lead={l} />
              </li>
            ))}
          </ul>
        )}
      </section>
      {spam.length > 0 && (
        <details className="sl-spam">
          <summary>{"Похоже на спам · " + spam.length + " - без уведомлений"}</summary>
          <ul className="sl-list">
            {spam.map((l) => (
              <li key={l.id} className="sl-lead" aria-label={leadHeading(l)}>
                <p className="sp-muted">{l.spamWhy.join(", ")}</p>
                <LeadFields lead={l} />
                <div className="sp-pub-actions">
                  <button type="button" onClick={() => void act("notspam", l.id)}>
                    Не спам
                  </button>
                  <button type="button" onClick={() => void act("delete", l.id)}>
                    Удалить
                  </button>
                </div>
              </li>
            ))}
          </ul>
        </details>
      )}
    </div>
  );
}

function LeadFields({ lead }: { lead: SiteLead }) {
  return (
    <dl className="sl-fields">
      {shownFields(lead).map(([key, value]) => {
        const link = fieldLink(key, value);
        return (
          <div key={key}>
            <dt>{fieldLabel(key)}</dt>
            <dd>
              {value}
              {link && (
                <button
                  type="button"
                  className="sl-link"
                  title={link.label}
                  onClick={() => void openExternal(link.href)}
                >
                  {link.label}
                </button>
              )}
            </dd>
          </div>
        );
      })}
      {lead.page !== "/" && <p className="sp-muted">{"Страница " + lead.page}</p>}
    </dl>
  );
}
