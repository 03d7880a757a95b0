// The main window's shell: boot, the login screen while nobody is signed in, and otherwise the rail,
// the chat history, one view at a time and the overlays. Every navigation request, wherever it comes
// from, becomes a view through one ShellNav.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { restoreSession } from "../service/auth";
import { deferUnsubscribe, inDesktop, isMac, listenEvent } from "../host/transport";
import { onAppAction, openChatWindow, setWorkProgress, shortcutsPause } from "../desktop";
import { screenshotCapture } from "../files";
import { modelsById, syncCatalog } from "../catalog";
import { CaptionButtons, FakeMenu } from "./controls";
import { onPageEvent, sendPageEvent, showToast } from "../events";
import { DRAG_REGION_ATTR } from "../guards";
import { Icon } from "./icons";
import { LoginScreen } from "./LoginScreen";
import { OfflineBanner } from "./offline";
import { pendingCount, startPendingPoller } from "../state/pending";
import {
  getAppState,
  loadCachedAppState,
  refreshChats,
  refreshMe,
  setAppState,
  useAppState,
} from "../state/state";
import { resetAppState } from "../state/session";
import { ToastHost } from "./toast";
import { RestartNotice } from "./RestartNotice";
import { upload } from "../service/transfers";
import { registeredVoiceMode, ViewArea } from "./AppView";
import {
  areaKey,
  viewKey,
  railGroupOf,
  ShellNav,
  SUB_TABS,
  currentSubTab,
  type AppView,
  type ShellHost,
} from "./navigation";
import { modifierText, pageKeyCommand } from "./pageKeys";
import { followStoredTheme, readStorage, writeStorage } from "./prefs";
import { Rail } from "./Rail";
import { SubTabBar, SubTabContext } from "./ViewHeader";
import { ChatSidebar } from "./ChatSidebar";
import { CommandPalette } from "./CommandPalette";
import { Dialog } from "./kit/Dialog";
import { SettingsOverlay } from "./SettingsOverlay";
import { UpdaterBanner } from "./UpdaterBanner";
import { IconButton } from "./kit/IconButton";

export const SESSION_EXPIRED_NOTE = "Сессия закончилась - войдите снова, чаты сохранены в аккаунте";

const drag = { [DRAG_REGION_ATTR]: "" };

/** Boot: theme, platform mark, the session, then everything that runs beside it. */
function useBoot(): void {
  useEffect(() => {
    const stopTheme = followStoredTheme();
    void (async () => {
      let token: string | null = null;
      try {
        token = await restoreSession();
      } catch {
        token = null;
      }
      if (!token) {
        setAppState({ authed: false });
        await resetAppState();
        return;
      }
      await loadCachedAppState().catch(() => {});
      setAppState({ authed: true });
      void refreshMe();
      void refreshChats();
    })();

    // A page that went away while a shortcut was being recorded (a crash, a reload) left the global
    // shortcuts paused: a new page resumes them.
    void shortcutsPause(false);
    void syncCatalog();
    startPendingPoller();
    return stopTheme;
  }, []);
}

export function MainShell() {
  useBoot();
  const authed = useAppState((s) => s.authed);
  const me = useAppState((s) => s.me);
  // The first new chat has its instance key from the start, as later ones get it from `newChat`: the
  // chat it creates keeps it, and its screen is not started afresh when its first answer ends.
  const [view, setView] = useState<AppView>({ kind: "chat", id: null, k: "new-0" });
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [voiceOpen, setVoiceOpen] = useState(false);
  const [guestOpen, setGuestOpen] = useState(false);
  const [sideHidden, setSideHidden] = useState(() => readStorage("side") === "hidden");
  const [note, setNote] = useState("");
  const [pending, setPending] = useState(() => pendingCount());
  const [, setCatalogTick] = useState(0);

  const viewRef = useRef(view);
  const lastChatId = useRef<string | null>(null);

  const nav = useMemo(() => {
    const host: ShellHost = {
      view: () => viewRef.current,
      show: (next) => {
        viewRef.current = next;
        setView(next);
      },
      chats: () => getAppState().chats,
      modelKind: (id) => modelsById[id]?.kind,
      lastChatId: () => lastChatId.current,
      openSettings: () => setSettingsOpen(true),
      openPalette: () => setPaletteOpen(true),
      closeMenus: () => {
        setSettingsOpen(false);
        setPaletteOpen(false);
      },
      toggleSidebar: () =>
        setSideHidden((hidden) => {
          writeStorage("side", hidden ? "shown" : "hidden");
          return !hidden;
        }),
      openVoice: () => setVoiceOpen(true),
      refreshChats: () => void refreshChats(),
      readStorage,
      writeStorage,
      desktop: inDesktop,
      capture: () => screenshotCapture(),
      upload: (file) => upload(file),
      attach: (files) => sendPageEvent("qelt:attach", files),
      openChatWindow: (id, title) => openChatWindow(id, title),
      toast: showToast,
    };
    return new ShellNav(host);
  }, []);

  // After every change of view: the group's sub-tab, and the last chat the chat view showed.
  useEffect(() => {
    nav.remember(view);
    if (view.kind === "chat" && view.id) lastChatId.current = view.id;
  }, [view, nav]);

  const endSession = useCallback(
    (expired: boolean) => {
      setSettingsOpen(false);
      setPaletteOpen(false);
      setVoiceOpen(false);
      setGuestOpen(false);
      nav.show({ kind: "chat", id: null });
      if (expired) setNote(SESSION_EXPIRED_NOTE);
      if (getAppState().authed !== false) void resetAppState();
    },
    [nav],
  );

  // Desktop events, page events, focus and the page's keys.
  useEffect(() => {
    const stopAction = deferUnsubscribe(onAppAction((p) => nav.appAction(p?.action ?? "", p?.arg)));
    const stopEnded = deferUnsubscribe(
      listenEvent<{ expired?: boolean }>("session-ended", (p) => endSession(!!p?.expired)),
    );
    const stopPage = [
      onPageEvent("session-ended", (p) => endSession(!!p?.expired)),
      onPageEvent("pending-count", (count) => {
        setPending(Number(count) || 0);
        void setWorkProgress(Number(count) || 0);
      }),
      onPageEvent("catalog-updated", () => setCatalogTick((n) => n + 1)),
      onPageEvent("qelt:cmd", (cmd) => {
        if (cmd && typeof cmd.id === "string") nav.viewCommand(cmd.id, cmd.seed);
      }),
    ];
    const onFocus = () => {
      if (getAppState().authed === true) void refreshMe();
    };
    const onKey = (e: KeyboardEvent) => {
      if (getAppState().authed !== true) return;
      const command = pageKeyCommand(e, isMac);
      if (!command) return;
      e.preventDefault();
      if ("toggle" in command) setPaletteOpen((open) => !open);
      else if ("open" in command) setSettingsOpen(true);
      else if ("dispatch" in command) nav.dispatchAction(command.dispatch);
      else nav.runAction(command.run);
    };
    window.addEventListener("focus", onFocus);
    document.addEventListener("keydown", onKey);
    void setWorkProgress(pendingCount());
    return () => {
      stopAction();
      stopEnded();
      for (const stop of stopPage) stop();
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("keydown", onKey);
      void setWorkProgress(0);
    };
  }, [nav, endSession]);

  const signedIn = () => {
    setNote("");
    setAppState({ authed: true });
    void refreshMe();
    void refreshChats();
    nav.newChat();
  };

  const always = (
    <>
      <OfflineBanner />
      <RestartNotice />
      <ToastHost />
      <FakeMenu />
      <CaptionButtons />
    </>
  );

  if (authed === null) {
    return (
      <div className="boot" {...drag}>
        <CaptionButtons />
      </div>
    );
  }

  if (authed === false) {
    return (
      <div className="shell shell-out">
        <LoginScreen note={note || undefined} onDone={signedIn} />
        {always}
        <UpdaterBanner />
      </div>
    );
  }

  const group = railGroupOf(view.kind);
  const mod = modifierText(isMac);
  const showSidebar = group === "chat" && !sideHidden;
  // The group's tabs: work and tools through the headers' context, the studio's handed to the studio.
  const tabBar =
    group === "work" || group === "tools" || group === "studio" ? (
      <SubTabBar
        tabs={SUB_TABS[group]}
        current={currentSubTab(view)}
        onPick={nav.runAction}
        label={group === "work" ? "Проекты" : group === "tools" ? "Инструменты" : "Студия"}
      />
    ) : null;
  const firstOtherChat = () => getAppState().chats.find((c) => c.kind !== "code")?.id ?? null;
  const VoiceMode = registeredVoiceMode();

  return (
    <div className="shell">
      {view.kind !== "code" && (
        <Rail
          group={group}
          onGo={nav.goToGroup}
          onSettings={() => setSettingsOpen(true)}
          onVoice={() => setVoiceOpen(true)}
          pending={pending}
          user={me?.user ?? null}
          mod={mod}
        />
      )}
      {showSidebar && (
        <ChatSidebar
          current={view.kind === "chat" ? (view.id ?? null) : null}
          view={view.kind}
          onOpen={nav.openChat}
          onNew={() => nav.newChat()}
          onCmd={nav.runAction}
          onSearch={() => setPaletteOpen(true)}
        />
      )}
      {group === "chat" && sideHidden && (
        <div className="side-mini" {...drag}>
          <IconButton
            label="Показать историю"
            hint={`Показать историю · ${mod}\\`}
            icon="sidebar"
            size={18}
            onClick={() => nav.runAction("sidebar")}
          />
          <IconButton
            label="Новый чат"
            hint={`Новый чат · ${mod}N`}
            icon="plus"
            size={18}
            onClick={() => nav.newChat()}
          />
        </div>
      )}
      <main className="main-area" key={areaKey(view)} data-view={viewKey(view)}>
        <SubTabContext.Provider value={group === "studio" ? null : tabBar}>
          <ViewArea
            view={view}
            nav={nav}
            firstOtherChat={firstOtherChat}
            onVoice={() => setVoiceOpen(true)}
            studioTabs={group === "studio" ? tabBar : null}
          />
        </SubTabContext.Provider>
      </main>

      {settingsOpen && (
        <SettingsOverlay
          onClose={() => setSettingsOpen(false)}
          onLogout={() => {
            setSettingsOpen(false);
            nav.show({ kind: "chat", id: null });
            void resetAppState();
          }}
          onUpgrade={() => {
            setSettingsOpen(false);
            setGuestOpen(true);
          }}
        />
      )}
      {guestOpen && (
        <Dialog
          label="Вход по почте"
          backdrop="modal-backdrop guest-overlay"
          closeOnBackdrop={false}
          onClose={() => setGuestOpen(false)}
        >
          <LoginScreen
            upgrade
            onCancel={() => setGuestOpen(false)}
            onDone={() => {
              setGuestOpen(false);
              void refreshMe();
              void refreshChats();
            }}
          />
        </Dialog>
      )}
      {paletteOpen && (
        <CommandPalette
          onClose={() => setPaletteOpen(false)}
          onOpen={nav.openChat}
          onAsk={(text) => nav.newChat({ text })}
          onCmd={nav.dispatchAction}
        />
      )}
      {voiceOpen && VoiceMode && (
        <VoiceMode
          onClose={(chatId) => {
            setVoiceOpen(false);
            void refreshMe();
            if (chatId) {
              void refreshChats();
              nav.openChat(chatId);
            }
          }}
        />
      )}
      {voiceOpen && !VoiceMode && <VoiceMissing onClose={() => setVoiceOpen(false)} />}
      {always}
      <UpdaterBanner />
    </div>
  );
}

/** Voice mode in a build without its screen: a small dialog that says so. */
function VoiceMissing({ onClose }: { onClose: () => void }) {
  return (
    <Dialog label="Голосовой режим" className="dialog small-dialog" onClose={onClose}>
      <div className="es-icon">
        <Icon name="mic" size={26} />
      </div>
      <h2>Голосовой режим</h2>
      <p>Этот раздел появится в одном из следующих обновлений Квелт.</p>
      <button type="button" className="primary" onClick={onClose}>
        Понятно
      </button>
    </Dialog>
  );
}
