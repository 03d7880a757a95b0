// The settings dialog over the main shell: the account, what every model is told about the user, and
// the program's own settings (appearance, shortcuts, page keys, start at sign-in, about, updates).
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { api } from "../service/api";
import { record } from "../service/read";
import { logout, openAuthed } from "../service/auth";
import { appVersion, autostartSetting, openExternal } from "../desktop";
import { inDesktop, isMac, isWindows } from "../host/transport";
import { showToast } from "../events";
import { Icon, type IconName } from "./icons";
import { refreshMe, useAppState } from "../state/state";
import { applyTheme, type Theme } from "./theme";
import { accountLetter, accountName } from "./Rail";
import { storedTheme, writeStorage } from "./prefs";
import { ShortcutSettings } from "./ShortcutSettings";
import { UpdateCheckRow } from "./UpdaterBanner";
import { SITE_HOST } from "./update";
import { Dialog } from "./kit/Dialog";
import { arrowStep } from "./kit/focus";
import { IconButton } from "./kit/IconButton";
import { Segmented } from "./kit/Segmented";
import { Switch } from "./kit/Switch";

export const MEMORY_MAX = 2000;

export type SettingsTab = "account" | "memory" | "app";

const TABS: { id: SettingsTab; label: string; icon: IconName }[] = [
  { id: "account", label: "Аккаунт", icon: "user" },
  { id: "memory", label: "Память", icon: "brain" },
  { id: "app", label: "Приложение", icon: "settings" },
];

export interface SettingsOverlayProps {
  onClose: () => void;
  onLogout: () => void;
  onUpgrade: () => void;
}

export function SettingsOverlay({ onClose, onLogout, onUpgrade }: SettingsOverlayProps) {
  const [tab, setTab] = useState<SettingsTab>("account");
  const [memorySeen, setMemorySeen] = useState(false);
  if (tab === "memory" && !memorySeen) setMemorySeen(true);

  useEffect(() => {
    void refreshMe();
  }, []);

  // The tab list is vertical: the up and down arrows (Home, End) move between the tabs and show them.
  const onTabKey = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    const at = TABS.findIndex((t) => t.id === tab);
    const to = arrowStep(e.key, at, TABS.length, "vertical");
    if (to < 0) return;
    e.preventDefault();
    setTab(TABS[to].id);
    e.currentTarget.querySelectorAll<HTMLElement>("[role=tab]")[to]?.focus();
  };

  return (
    <Dialog label="Настройки" className="dialog settings" onClose={onClose}>
      <div className="set-nav">
        <h2>Настройки</h2>
        <div
          className="set-tabs"
          role="tablist"
          aria-label="Разделы настроек"
          aria-orientation="vertical"
          onKeyDown={onTabKey}
        >
          {TABS.map((t) => (
            <button
              key={t.id}
              id={`set-tab-${t.id}`}
              type="button"
              role="tab"
              aria-selected={tab === t.id}
              aria-controls="set-panel"
              tabIndex={tab === t.id ? 0 : -1}
              data-autofocus={tab === t.id ? "" : undefined}
              className="set-tab"
              onClick={() => setTab(t.id)}
            >
              <Icon name={t.icon} size={17} />
              {t.label}
            </button>
          ))}
        </div>
      </div>
      <div className="set-body" id="set-panel" role="tabpanel" aria-labelledby={`set-tab-${tab}`}>
        <IconButton label="Закрыть" icon="close" size={18} className="set-close" onClick={onClose} />
        {tab === "account" && <AccountTab onLogout={onLogout} onUpgrade={onUpgrade} />}
        {/* Once shown, the memory tab stays mounted (hidden) so that an edit survives a look at another tab. */}
        {memorySeen && (
          <div hidden={tab !== "memory"}>
            <MemoryTab />
          </div>
        )}
        {tab === "app" && <AppTab />}
      </div>
    </Dialog>
  );
}

function ExternalButton({ path, children }: { path: string; children: string }) {
  return (
    <button type="button" className="set-link" onClick={() => void openAuthed(path).catch(showToast)}>
      {children}
      <Icon name="external" size={14} />
      <span className="sr-only"> (откроется в браузере)</span>
    </button>
  );
}

function AccountTab({ onLogout, onUpgrade }: { onLogout: () => void; onUpgrade: () => void }) {
  const user = useAppState((s) => s.me?.user ?? null);
  const [busy, setBusy] = useState(false);
  const signOut = async () => {
    setBusy(true);
    try {
      await logout();
    } finally {
      setBusy(false);
    }
    onLogout();
  };
  return (
    <section className="set-section">
      <h3 className="set-heading">Аккаунт</h3>
      <div className="account-card">
        <span className="avatar large">{accountLetter(user)}</span>
        <div className="account-text">
          <strong>{accountName(user)}</strong>
          <span className="muted small">
            {user?.email || "Войдите по почте, чтобы чаты сохранялись на всех устройствах"}
          </span>
        </div>
        <button type="button" onClick={() => void openAuthed("/account").catch(showToast)}>
          Кабинет на сайте <Icon name="external" size={14} />
        </button>
      </div>
      <h4 className="set-subheading">Ещё на сайте</h4>
      <div className="set-links">
        <ExternalButton path="/account/security">Безопасность и вход</ExternalButton>
        <ExternalButton path="/account/team">Команда</ExternalButton>
        <ExternalButton path="/account/connections">Подключения (MCP)</ExternalButton>
      </div>
      <hr className="set-sep" />
      {user?.guest ? (
        <div className="guest-block">
          <button type="button" className="primary" onClick={onUpgrade}>
            Войти по почте, сохранив чаты
          </button>
          <p className="muted small">
            Чаты, начатые без входа, перейдут в аккаунт и появятся на всех устройствах. «Выйти» их не
            сохранит.
          </p>
          <button type="button" className="danger" disabled={busy} onClick={() => void signOut()}>
            Выйти без сохранения
          </button>
        </div>
      ) : (
        <button type="button" className="danger" disabled={busy} onClick={() => void signOut()}>
          Выйти из аккаунта
        </button>
      )}
    </section>
  );
}

// The memory text is loaded the first time the tab shows after the dialog opened.
function MemoryTab() {
  const [memory, setMemory] = useState<string | null>(null);
  const [suggest, setSuggest] = useState<boolean | null>(null);
  const [saving, setSaving] = useState(false);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    api("/api/settings").then(
      (data) => {
        if (!alive.current) return;
        const reply = record(data);
        setMemory(typeof reply.memory === "string" ? reply.memory.slice(0, MEMORY_MAX) : "");
        setSuggest(reply.memSuggest !== false);
      },
      () => alive.current && setMemory(""),
    );
    return () => {
      alive.current = false;
    };
  }, []);

  const save = async () => {
    if (memory === null) return;
    setSaving(true);
    try {
      await api("/api/settings", { method: "PUT", body: { memory } });
      showToast("Память сохранена");
    } catch (e) {
      showToast(e);
    } finally {
      if (alive.current) setSaving(false);
    }
  };

  const changeSuggest = async (on: boolean) => {
    setSuggest(on);
    try {
      await api("/api/memory/suggest", { method: "PUT", body: { off: !on } });
    } catch (e) {
      if (alive.current) setSuggest(!on);
      showToast(e);
    }
  };

  return (
    <section className="set-section">
      <h3 className="set-heading">Что модели знают о вас</h3>
      <p className="muted">
        Добавляется к каждому чату на всех устройствах: кто вы, чем занимаетесь, как отвечать. До 2 000
        символов.
      </p>
      <textarea
        rows={9}
        maxLength={MEMORY_MAX}
        aria-label="Память"
        placeholder="Например: «Я маркетолог в сети кофеен. Отвечай коротко, по-русски, с примерами»"
        disabled={memory === null}
        value={memory ?? ""}
        onChange={(e) => setMemory(e.target.value.slice(0, MEMORY_MAX))}
      />
      <div className="memory-foot">
        <span className="muted small">{(memory ?? "").length} из 2 000</span>
        <button
          type="button"
          className="primary"
          disabled={memory === null || saving}
          onClick={() => void save()}
        >
          Сохранить
        </button>
      </div>
      {suggest !== null && (
        <Switch checked={suggest} onChange={(on) => void changeSuggest(on)}>
          Предлагать запомнить, когда вы рассказываете о себе в чате
        </Switch>
      )}
    </section>
  );
}

const THEMES: [Theme, string][] = [
  ["system", "Как в системе"],
  ["light", "Светлое"],
  ["dark", "Тёмное"],
];

/** The page's keys as the settings list them; Ctrl is "⌘" and Ctrl+Shift "⌘⇧" on macOS. */
export function pageKeyRows(mac: boolean): [string, string][] {
  const c = mac ? "⌘" : "Ctrl+";
  const cs = mac ? "⌘⇧" : "Ctrl+Shift+";
  return [
    [c + "N", "Новый чат"],
    [c + "K", "Найти чат или команду"],
    [`${c}1 … ${c}9`, "Разделы на левой панели"],
    [c + "\\", "Скрыть или показать историю чатов"],
    [cs + "2", "Снимок экрана в чат"],
    [cs + "N", "Открытый чат - в отдельном окне"],
    [c + ",", "Настройки"],
  ];
}

/** The about line's platform name. */
export function platformName(): string {
  if (isMac) return "macOS";
  if (isWindows) return "Windows";
  return "Linux";
}

function AppTab() {
  const [theme, setTheme] = useState<Theme>(() => storedTheme());
  const [autostart, setAutostart] = useState(false);
  const [version, setVersion] = useState("");
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    const setting = autostartSetting();
    setting.get().then(
      (on) => alive.current && setAutostart(on),
      () => {},
    );
    if (inDesktop)
      appVersion().then(
        (v) => alive.current && setVersion(v || ""),
        () => {},
      );
    return () => {
      alive.current = false;
    };
  }, []);

  const chooseTheme = (t: Theme) => {
    setTheme(t);
    writeStorage("theme", t);
    applyTheme(t);
  };

  const changeAutostart = async (on: boolean) => {
    setAutostart(on);
    try {
      await autostartSetting().set(on);
    } catch (e) {
      if (alive.current) setAutostart(!on);
      showToast(e);
    }
  };

  return (
    <section className="set-section">
      <h3 className="set-heading">Оформление</h3>
      <Segmented label="Оформление" options={THEMES} value={theme} onChange={chooseTheme} />

      <h3 className="set-heading">Из любой программы</h3>
      <p className="muted">
        Быстрый вопрос - окно поверх всех, ответ приходит прямо в нём. «Спросить про экран» - снимок окна
        сразу в быстрый вопрос. Диктовка - держите сочетание и говорите, текст вставится туда, где курсор.
      </p>
      <ShortcutSettings />

      <h3 className="set-heading">Клавиши</h3>
      <div className="keys-list">
        {pageKeyRows(isMac).map(([keys, text]) => (
          <div className="set-row" key={text}>
            <span>{text}</span>
            <kbd>{keys}</kbd>
          </div>
        ))}
      </div>

      <h3 className="set-heading">Запуск</h3>
      <Switch checked={autostart} onChange={(on) => void changeAutostart(on)}>
        Открывать Квелт при входе в систему (в трее, без окна)
      </Switch>

      <h3 className="set-heading">О программе</h3>
      <p className="about-line">
        Квелт для {platformName()}
        {version && " · версия " + version}
        {" · "}
        <a
          href={"https://" + SITE_HOST}
          onClick={(e) => {
            e.preventDefault();
            void openExternal("https://" + SITE_HOST).catch(() => {});
          }}
        >
          {SITE_HOST}
        </a>
      </p>
      <UpdateCheckRow />
    </section>
  );
}
