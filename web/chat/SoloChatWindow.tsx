// One chat in a window of its own (the page "index.html?chat=<id>"): the chat screen for that chat
// and voice mode, with no rail, history, palette or settings. The window's title follows the chat's
// title; a media answer that finished in the main window arrives as `msg-update-remote`.
import { useEffect, useState } from "react";
import { syncCatalog } from "../core/catalog";
import { sendPageEvent } from "../core/events";
import { DRAG_REGION_ATTR } from "../core/guards";
import { deferUnsubscribe, inDesktop, isMac, listenEvent } from "../core/host/transport";
import { windowControl } from "../core/desktop";
import { loadCachedAppState, refreshChats, refreshMe, setAppState, useAppState } from "../core/state/state";
import type { SoloChatProps } from "../core/ui/AppView";
import { registeredVoiceMode } from "../core/ui/AppView";
import { ErrorBoundary } from "../core/ui/boundary";
import { CaptionButtons, FakeMenu } from "../core/ui/controls";
import { Logo } from "../core/ui/icons";
import { OfflineBanner } from "../core/ui/offline";
import { followStoredTheme } from "../core/ui/prefs";
import { ToastHost } from "../core/ui/toast";
import type { ChatMessage } from "../core/types";
import { ChatView } from "./ChatView";
import { hasSignIn } from "./service";
import "./solo.css";

const drag = { [DRAG_REGION_ATTR]: "" };

export const UNKNOWN_TITLE = "Квелт - чат";

/** The window's title for a chat title: "<title> - Квелт", or "Квелт - чат" while it is unknown. */
export const soloTitle = (title: string | null | undefined): string =>
  title ? title + " - Квелт" : UNKNOWN_TITLE;

function useSoloBoot(): void {
  useEffect(() => {
    const stopTheme = followStoredTheme();
    void (async () => {
      // Signed out here: the main window signs in; this page's state is left as it is.
      if (!(await hasSignIn())) return setAppState({ authed: false });
      await loadCachedAppState().catch(() => {});
      setAppState({ authed: true });
      void refreshMe();
      void refreshChats();
    })();
    void syncCatalog();
    // The main window's poller saw a media answer finish: the chat screen merges it.
    const stopRemote = deferUnsubscribe(
      listenEvent<ChatMessage>("msg-update-remote", (m) => {
        if (m && typeof m === "object") sendPageEvent("msg-update", m);
      }),
    );
    return () => {
      stopTheme();
      stopRemote();
    };
  }, []);
}

function useWindowTitle(chatId: string): void {
  // The window is renamed only when its text changes (an untitled chat keeps the program's name).
  const text = useAppState((s) => soloTitle(s.chats.find((c) => c.id === chatId)?.title ?? null));
  useEffect(() => {
    document.title = text;
    if (inDesktop) void import("../core/host/window").then((w) => w.setTitle(text)).catch(() => {});
  }, [text]);
}

/** Ctrl+W (Cmd+W on a Mac) closes the chat's window, as in other programs, on any keyboard layout. */
export function isCloseKey(
  e: Pick<KeyboardEvent, "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">,
): boolean {
  return e.code === "KeyW" && (isMac ? e.metaKey : e.ctrlKey) && !e.altKey && !e.shiftKey;
}

function useCloseKey(): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isCloseKey(e)) return;
      e.preventDefault();
      void windowControl("close").catch(() => {});
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

export function SoloChatWindow({ chatId: first }: SoloChatProps) {
  useSoloBoot();
  useCloseKey();
  const [chatId, setChatId] = useState(first);
  const [voiceOpen, setVoiceOpen] = useState(false);
  const authed = useAppState((s) => s.authed);
  useWindowTitle(chatId);
  const VoiceMode = registeredVoiceMode();

  // A chat the screen switched to that the list does not know yet (a new branch, say): the list is
  // asked again, so that its title shows.
  const known = useAppState((s) => s.chats.some((c) => c.id === chatId));
  useEffect(() => {
    if (authed && chatId !== first && !known) void refreshChats();
  }, [authed, chatId, first, known]);

  let body;
  if (authed === null) body = <div className="boot" {...drag} />;
  else if (authed === false)
    body = (
      <div className="solo-out" {...drag}>
        <Logo height={40} />
        <p>Войдите в основном окне Квелт - разговор откроется здесь</p>
      </div>
    );
  else
    body = (
      <ErrorBoundary key={chatId} scope="chat">
        <ChatView
          key={chatId}
          chatId={chatId}
          onOpen={(id) => id && setChatId(id)}
          onCreated={() => void refreshChats()}
          onVoice={() => setVoiceOpen(true)}
        />
      </ErrorBoundary>
    );

  return (
    <div className="shell solo-chat">
      {body}
      {voiceOpen && VoiceMode && (
        <VoiceMode
          onClose={() => {
            setVoiceOpen(false);
            void refreshMe();
          }}
        />
      )}
      <OfflineBanner />
      <ToastHost />
      <FakeMenu />
      <CaptionButtons />
    </div>
  );
}
