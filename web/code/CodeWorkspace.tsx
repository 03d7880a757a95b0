// The "Код" screen: the code editor on the left and the code assistant (the chat screen in code
// mode) on the right. A project is a chat of the kind "code"; the two sides talk through page
// events, and the assistant reports its conversation back through `onState`.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ChatView, type ChatViewState } from "../chat";
import { maximizeWhileShown } from "../core/desktop";
import { defer } from "../core/service/clock";
import { DRAG_REGION_ATTR } from "../core/guards";
import { showToast } from "../core/events";
import { saveBytesAs } from "../core/service/transfers";
import { useAppState } from "../core/state/state";
import { Icon } from "../core/ui/icons";
import { writeStorage } from "../core/ui/prefs";
import { PublishDialog, zipBytes } from "../sites";
import { CodeEditorView } from "./CodeEditorView";
import { ageText, archiveName } from "./labels";
import { CHAT_KEY, cappedChatWidth, defaultChatWidth, dragChatWidth, storedSize, storeSize } from "./layout";
import {
  adoptNewProject,
  claimNewProject,
  filesOfProject,
  folderName,
  projectKey,
  readRoot,
  ROOT_PREFIX,
} from "./project";
import { Splitter } from "./Splitter";
import { useChatPane } from "./chatPane";
import { Dialog } from "../core/ui/kit/Dialog";
import "./code.css";
import { IconButton } from "../core/ui/kit/IconButton";

export const HISTORY_MAX = 40;

export interface CodeWorkspaceProps {
  chatId: string | null;
  instanceKey: string;
  onCreated: (chatId: string) => void;
  onOpen: (chatId: string | null) => void;
  onExit: () => void;
  onNew: () => void;
}

const drag = { [DRAG_REGION_ATTR]: "" };

function History({
  current,
  onOpen,
  onClose,
}: {
  current: string | null;
  onOpen: (id: string) => void;
  onClose: () => void;
}) {
  const chats = useAppState((s) => s.chats);
  const list = useMemo(() => chats.filter((c) => c.kind === "code").slice(0, HISTORY_MAX), [chats]);
  const now = Date.now();
  return (
    <Dialog label="История" className="code-pop" backdrop="code-pop-backdrop" onClose={onClose}>
      {list.length === 0 ? (
        <p className="code-pop-empty">Здесь появятся ваши проекты в «Коде»</p>
      ) : (
        <ul>
          {list.map((c) => (
            <li key={c.id}>
              <button
                type="button"
                className={"code-pop-item" + (c.id === current ? " is-current" : "")}
                aria-current={c.id === current ? "true" : undefined}
                onClick={() => onOpen(c.id)}
              >
                <Icon name="code" size={16} />
                <span className="code-pop-title">{c.title || "Без названия"}</span>
                <span className="code-pop-age">{ageText(Number(c.updated_at) || 0, now)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}

// The window stays maximised from one workspace to the next (another project, a new one): a
// workspace that closes hands its restore to the one that mounts in the same commit, and only when
// none does is the window restored.
let handover: { restore: () => void; cancel: () => void } | null = null;

function holdMaximised(): () => void {
  let restore: () => void;
  if (handover) {
    handover.cancel();
    restore = handover.restore;
    handover = null;
  } else restore = maximizeWhileShown();
  return () => {
    const mine = {
      restore,
      cancel: defer(() => {
        if (handover === mine) handover = null;
        restore();
      }),
    };
    handover = mine;
  };
}

export function CodeWorkspace({
  chatId: openedId,
  instanceKey,
  onCreated,
  onOpen,
  onExit,
  onNew,
}: CodeWorkspaceProps) {
  const [chat, setChat] = useState<ChatViewState>({ msgs: [], atts: [], busy: false, chatId: openedId });
  const chatId = chat.chatId ?? openedId;
  const [root, setRootState] = useState<string | null>(() => {
    if (openedId === null) claimNewProject(instanceKey);
    return readRoot(openedId);
  });
  // Another project opened in this workspace brings its own linked folder (a new project's link
  // has moved to its id by the time the id arrives); another new project starts unlinked.
  const [rootOf, setRootOf] = useState({ openedId, instanceKey });
  if (rootOf.openedId !== openedId || (openedId === null && rootOf.instanceKey !== instanceKey)) {
    setRootOf({ openedId, instanceKey });
    if (openedId === null) claimNewProject(instanceKey);
    setRootState(readRoot(openedId));
  }
  const [historyOpen, setHistoryOpen] = useState(false);
  const [publishOpen, setPublishOpen] = useState(false);
  const [winW, setWinW] = useState(() => window.innerWidth);
  const [chatW, setChatW] = useState<number | null>(() => storedSize(CHAT_KEY));
  const title = useAppState((s) => s.chats.find((c) => c.id === chatId)?.title ?? "");
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => holdMaximised(), []);
  useEffect(() => {
    const onResize = () => setWinW(window.innerWidth);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);

  // A new project's stored keys move to the chat's id the moment it has one, before the editor
  // reads them under the new id.
  const known = useRef(openedId);
  const adopt = useCallback((id: string) => {
    if (known.current === null) adoptNewProject(id);
    known.current = id;
  }, []);
  const onState = useCallback(
    (state: ChatViewState) => {
      if (state.chatId) adopt(state.chatId);
      setChat(state);
    },
    [adopt],
  );
  const created = useCallback(
    (id: string) => {
      adopt(id);
      onCreated(id);
    },
    [adopt, onCreated],
  );

  const setRoot = useCallback(
    (value: string | null) => {
      setRootState(value);
      if (value) writeStorage(ROOT_PREFIX + projectKey(chatId), value);
    },
    [chatId],
  );
  const { session, setAtts, setInput, ask } = useChatPane(openedId, instanceKey);

  const projectFilesOnly = useMemo(() => filesOfProject(chat.msgs, [], {}).files, [chat.msgs]);
  const download = async () => {
    if (projectFilesOnly.size === 0) return void showToast("В проекте пока нет файлов");
    try {
      const bytes = zipBytes(
        [...projectFilesOnly.values()].map((f) => ({ path: f.path, content: f.content })),
      );
      if (await saveBytesAs(bytes, archiveName(root ? folderName(root) : null))) showToast("Архив сохранён");
    } catch (e) {
      showToast(e);
    }
  };

  const folder = root ? folderName(root) : "";
  const heading = (folder || title ? (folder || title) + " - " : "") + "Квелт Код";
  const chatWidth = cappedChatWidth(chatW ?? defaultChatWidth(winW), winW);

  const dragChat = (x: number) => {
    const r = box.current?.getBoundingClientRect();
    if (!r) return;
    const w = dragChatWidth(x, r.right, r.width, window.innerWidth);
    setChatW(w);
    storeSize(CHAT_KEY, w);
  };

  return (
    <div className="code-ws" ref={box} style={{ "--ide-chat": chatWidth + "px" } as React.CSSProperties}>
      <header className="code-titlebar" {...drag}>
        <button type="button" className="code-tb-btn" title="Вернуться к чатам" onClick={onExit}>
          <Icon name="chat" size={16} />
          Чаты
        </button>
        <button
          type="button"
          className="code-tb-btn"
          title="Прошлые проекты в «Коде»"
          aria-expanded={historyOpen}
          onClick={() => setHistoryOpen((o) => !o)}
        >
          <Icon name="clock" size={16} />
          История
        </button>
        <button type="button" className="code-tb-btn" onClick={onNew}>
          <Icon name="plus" size={16} />
          Новый проект
        </button>
        {chatId && (
          <button
            type="button"
            className="code-tb-btn"
            title="Выложить сайт в интернет: адрес с HTTPS или свой домен"
            onClick={() => setPublishOpen(true)}
          >
            <Icon name="globe" size={16} />
            Опубликовать
          </button>
        )}
        <h1 className="code-title" {...drag}>
          {heading}
        </h1>
      </header>
      {publishOpen && chatId && (
        <PublishDialog chatId={chatId} messages={chat.msgs} onClose={() => setPublishOpen(false)} />
      )}
      {historyOpen && (
        <History
          current={chatId}
          onOpen={(id) => {
            setHistoryOpen(false);
            onOpen(id);
          }}
          onClose={() => setHistoryOpen(false)}
        />
      )}
      <div className="code-body">
        <div className="code-editor-side">
          <CodeEditorView
            chat={chat}
            chatId={chatId}
            root={root}
            setRoot={setRoot}
            setAtts={setAtts}
            setInput={setInput}
            ask={ask}
          />
        </div>
        <Splitter
          axis="x"
          label="Граница ассистента кода"
          title="Потяните, чтобы изменить ширину ассистента. Двойной клик - ширина по умолчанию"
          onDrag={dragChat}
          onReset={() => {
            setChatW(null);
            storeSize(CHAT_KEY, null);
          }}
        />
        <aside className="code-chat" style={{ width: chatWidth }}>
          <div className="code-chat-head">
            <Icon name="code" size={16} />
            <span className="code-chat-name">{folder || "Ассистент кода"}</span>
            <IconButton
              label="Скачать проект архивом .zip"
              icon="download"
              size={16}
              disabled={projectFilesOnly.size === 0}
              onClick={() => void download()}
            />
          </div>
          <ChatView
            key={instanceKey}
            chatId={openedId}
            code
            session={session}
            onCreated={created}
            onOpen={onOpen}
            onState={onState}
          />
        </aside>
      </div>
    </div>
  );
}
