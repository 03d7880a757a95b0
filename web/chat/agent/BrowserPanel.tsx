// The "Браузер" panel on the right of the chat screen: the frame around the native agent browser
// with its tabs and address bar, the agent's status, takeover and stop, its questions and its step
// log, and an empty area over which the native view of the active tab is placed.
import { useEffect, useLayoutEffect, useRef, useState, type FormEvent, type PointerEvent } from "react";
import { pageClock } from "../../core/service/clock";
import {
  agentBrowserClose,
  agentBrowserGoUrl,
  agentBrowserNav,
  agentBrowserPanel,
  agentBrowserShow,
  agentBrowserTab,
  type AgentTabsState,
} from "../../core/desktop";
import { userText } from "../../core/text/errors";
import { inDesktop } from "../../core/host/transport";
import { Icon } from "../../core/ui/icons";
import { useStore } from "../../core/state/store";
import { HIDDEN, addressToUrl, measurePlacement, shownAddress, tabLabel, type Placement } from "./address";
import { AGENT_STATUS_TEXT, type AgentController } from "./controller";
import { STEP_MARKS, describeAgentStep } from "./tools";
import "./agent.css";
import { IconButton } from "../../core/ui/kit/IconButton";

const WIDTH_KEY = "qelt_browser_w";
const NAV = [
  ["back", "Назад", "chevronLeft"],
  ["forward", "Вперёд", "chevronRight"],
  ["reload", "Обновить", "refresh"],
] as const;
const FULL_KEY = "qelt_browser_full";

function stored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function store(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // the panel keeps its size for this screen only
  }
}

/** Turns the address text into a URL and opens it in the agent browser. */
export function agentBrowserGo(text: string, newTab: boolean): Promise<AgentTabsState> {
  return agentBrowserGoUrl(addressToUrl(text), newTab);
}

/**
 * Keeps the native view over `area` while the panel is shown: measured on open, on resizes and
 * every 250 ms; only a changed placement is sent; the hidden placement is sent when it goes.
 */
function usePlacement(area: React.RefObject<HTMLElement | null>, panel: React.RefObject<HTMLElement | null>) {
  useEffect(() => {
    if (!inDesktop) return;
    let last = "";
    const send = (p: Placement) => {
      const text = JSON.stringify(p);
      if (text === last) return;
      last = text;
      void agentBrowserPanel(p);
    };
    const measure = () => {
      if (area.current && panel.current) send(measurePlacement(area.current, panel.current));
    };
    measure();
    const stopMeasuring = pageClock.every(250, measure);
    const observer = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    if (area.current) observer?.observe(area.current);
    observer?.observe(document.documentElement);
    window.addEventListener("resize", measure);
    return () => {
      stopMeasuring();
      observer?.disconnect();
      window.removeEventListener("resize", measure);
      send(HIDDEN);
    };
  }, [area, panel]);
}

/**
 * Runs a tab, address or navigation command. A refusal is shown in the panel itself, under the
 * address bar: a toast would sit under the native view that covers the panel.
 */
function useTabAction(): [string | null, <T>(p: Promise<T>, onDone?: (t: T) => void) => void] {
  const [notice, setNotice] = useState<string | null>(null);
  const act = <T,>(p: Promise<T>, onDone?: (t: T) => void) =>
    void p.then(
      (t) => {
        setNotice(null);
        onDone?.(t);
      },
      (e: unknown) => setNotice(userText(e)),
    );
  return [notice, act];
}

export function BrowserPanel({ agent }: { agent: AgentController }) {
  const s = useStore(agent.state, (v) => v);
  const busy = s.status === "working" || s.status === "human";
  const panel = useRef<HTMLElement>(null);
  const area = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const [full, setFull] = useState(() => stored(FULL_KEY) === "1");
  const [width, setWidth] = useState(() => {
    const w = Number(stored(WIDTH_KEY));
    return w > 300 ? w : null;
  });
  const [address, setAddress] = useState("");
  const [editing, setEditing] = useState(false);
  const newTabPending = useRef(false);
  const [notice, act] = useTabAction();
  usePlacement(area, panel);

  const active = s.tabs.tabs.find((t) => t.id === s.tabs.active) ?? null;
  const setFullMode = (on: boolean) => {
    setFull(on);
    store(FULL_KEY, on ? "1" : "0");
  };

  useLayoutEffect(() => {
    if (!editing) setAddress(shownAddress(active?.url));
  }, [editing, active?.url]);

  // Esc outside text fields leaves full mode.
  useEffect(() => {
    if (!full) return;
    const onKey = (e: KeyboardEvent) => {
      const t = e.target as HTMLElement | null;
      if (e.key !== "Escape" || t?.closest?.("input, textarea, select, [contenteditable]")) return;
      setFullMode(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [full]);

  const grip = (e: PointerEvent<HTMLDivElement>) => {
    const el = panel.current;
    if (!el) return;
    e.preventDefault();
    const startX = e.clientX;
    const startW = el.getBoundingClientRect().width;
    const max = (el.parentElement?.getBoundingClientRect().width ?? 1200) - 420;
    let w = startW;
    const move = (ev: globalThis.PointerEvent) => {
      w = Math.max(360, Math.min(max, startW + startX - ev.clientX));
      setWidth(w);
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      store(WIDTH_KEY, String(Math.round(w)));
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!address.trim()) return;
    act(agentBrowserGo(address, newTabPending.current || !active), (t) => {
      agent.setTabs(t);
      setEditing(false);
      field.current?.blur();
    });
  };

  const closeBrowser = () => {
    setFullMode(false);
    agent.resetAfterClose();
    void agentBrowserClose();
  };

  const style = full ? undefined : width ? { width } : undefined;
  return (
    <aside
      ref={panel}
      className={full ? "agent-panel full" : "agent-panel"}
      style={style}
      aria-label="Браузер"
      data-wide-aside={full ? undefined : ""}
    >
      {!full && <div className="agent-grip" title="Потяните, чтобы изменить ширину" onPointerDown={grip} />}
      <header className="agent-tabs" data-drag-region>
        <div className="agent-tab-list" role="tablist">
          {s.tabs.tabs.map((t) => (
            <div key={t.id} className={t.id === s.tabs.active ? "agent-tab active" : "agent-tab"}>
              <button
                type="button"
                role="tab"
                aria-selected={t.id === s.tabs.active}
                title={t.title ? t.title + "\n" + t.url : t.url}
                onClick={() =>
                  t.id !== s.tabs.active && act(agentBrowserTab("select", t.id), (v) => agent.setTabs(v))
                }
              >
                <Icon name={t.readOnly ? "lock" : "globe"} size={13} />
                <span>{tabLabel(t)}</span>
              </button>
              <button
                type="button"
                className="agent-tab-close"
                title="Закрыть вкладку"
                aria-label="Закрыть вкладку"
                onClick={() => act(agentBrowserTab("close", t.id), (v) => agent.setTabs(v))}
              >
                <Icon name="close" size={11} />
              </button>
            </div>
          ))}
          {!s.tabs.windowed && (
            <IconButton
              label="Новая вкладка"
              icon="plus"
              size={14}
              onClick={() => {
                setAddress("");
                setEditing(true);
                newTabPending.current = true;
                field.current?.focus();
              }}
            />
          )}
        </div>
        <IconButton
          label={full ? "Вернуть панелью рядом с чатом (Esc)" : "Развернуть браузер на всё окно"}
          icon={full ? "collapse" : "expand"}
          size={14}
          onClick={() => setFullMode(!full)}
        />
        <IconButton
          label="Свернуть браузер"
          hint="Свернуть браузер - вкладки останутся открытыми"
          icon="minus"
          size={14}
          onClick={() => agent.setOpen(false)}
        />
        <IconButton
          label="Закрыть браузер и все вкладки"
          hint={busy ? "Сначала остановите агента" : "Закрыть браузер и все вкладки"}
          icon="close"
          size={14}
          disabled={busy}
          onClick={closeBrowser}
        />
      </header>

      <form className="agent-address" onSubmit={submit}>
        {NAV.map(([op, label, icon]) => (
          <IconButton
            label={label}
            icon={icon}
            size={14}
            key={op}
            disabled={!active}
            onClick={() => act(agentBrowserNav(op))}
          />
        ))}
        <div className="agent-field">
          {active?.readOnly && (
            <span className="agent-lock" title="Банк, госуслуги или оплата: агенту здесь только просмотр">
              <Icon name="lock" size={13} />
            </span>
          )}
          <input
            ref={field}
            value={address}
            placeholder="Адрес или запрос для поиска"
            aria-label="Адрес или запрос для поиска"
            onChange={(e) => setAddress(e.target.value)}
            onFocus={(e) => {
              setEditing(true);
              e.target.select();
            }}
            onBlur={() => {
              setEditing(false);
              newTabPending.current = false;
            }}
            onKeyDown={(e) => e.key === "Escape" && e.currentTarget.blur()}
          />
        </div>
      </form>
      {notice && (
        <p className="agent-notice" role="alert">
          {notice}
        </p>
      )}

      {(s.on || s.status !== "idle") && (
        <div className="agent-bar">
          <span className={"agent-status " + s.status}>{AGENT_STATUS_TEXT[s.status]}</span>
          {busy &&
            (s.status === "human" ? (
              <button type="button" onClick={() => agent.giveBack()}>
                Вернуть агенту
              </button>
            ) : (
              <button
                type="button"

                title="Агент встанет на паузу - вводите пароль, код или данные карты сами"
                onClick={() => agent.takeControl()}
              >
                Взять управление
              </button>
            ))}
          {busy && (
            <button type="button" className="danger" onClick={() => agent.stop()}>
              Стоп
            </button>
          )}
          {s.status === "paused" && (
            <button
              type="button"
              className="primary"
              title="Агент продолжит задачу с того места, где остановился"
              onClick={() => agent.onContinue?.()}
            >
              Продолжить
            </button>
          )}
        </div>
      )}

      {s.question && (
        <div className="agent-question" role="alertdialog" aria-label="Подтверждение действия">
          <div className="agent-question-title">Подтверждение действия</div>
          <b>{s.question.what}</b>
          <div>{s.question.detail}</div>
          <div className="agent-note">Агент ждёт вашего решения. Проверьте страницу ниже.</div>
          <div className="agent-question-buttons">
            <button type="button" className="primary" onClick={() => agent.respond(true)}>
              Разрешить
            </button>
            <button type="button" onClick={() => agent.respond(false)}>
              Отклонить
            </button>
          </div>
        </div>
      )}

      {s.status === "human" && (
        <div className="agent-note human">
          Агент на паузе. Сделайте нужное на странице (вход, пароль, код, оплата) и нажмите «Вернуть агенту».
        </div>
      )}

      {s.log.length > 0 && (
        <details className="agent-log" open={busy}>
          <summary>Действия агента: {s.log.length}</summary>
          <ol>
            {s.log.map((e) => (
              <li key={e.id} className={e.status}>
                <span className="agent-mark">{STEP_MARKS[e.status]}</span>{" "}
                {describeAgentStep(e.name, e.input)}
                {e.status !== "ok" && e.note && <span className="agent-log-note"> - {e.note}</span>}
              </li>
            ))}
          </ol>
        </details>
      )}

      <div ref={area} className="agent-view">
        {s.tabs.windowed ? (
          <div className="agent-empty">
            <p>Браузер открыт отдельным окном.</p>
            <button type="button" onClick={() => void agentBrowserShow()}>
              Показать окно
            </button>
          </div>
        ) : s.tabs.tabs.length === 0 && (s.on || s.status !== "idle") ? (
          <div className="agent-empty">
            <p>
              Опишите задачу в поле ввода - агент откроет сайты здесь, прочитает страницы, нажмёт и заполнит
              нужное. Всё видно, и его можно остановить.
            </p>
            <ul>
              <li>Оплату, отправку форм и сообщений агент делает только после вашего подтверждения.</li>
              <li>Пароли, коды и данные карт агент не вводит - для этого «Взять управление».</li>
              <li>Банки, госуслуги, налоговая и платёжные сервисы - только просмотр.</li>
            </ul>
          </div>
        ) : s.tabs.tabs.length === 0 ? (
          <div className="agent-empty">
            <p>
              Введите адрес или запрос в строке сверху. Сайты открываются в отдельном хранилище - входы и
              cookie не смешиваются с приложением. Агент (кнопка «Агент» у поля ввода) работает с открытой
              вкладкой.
            </p>
          </div>
        ) : null}
      </div>
    </aside>
  );
}

/** The panel while it is open. */
export function AgentPanel({ agent }: { agent: AgentController }) {
  const open = useStore(agent.state, (v) => v.open);
  return open ? <BrowserPanel agent={agent} /> : null;
}
