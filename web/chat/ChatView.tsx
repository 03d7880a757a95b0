// The chat screen: the header, the message list (or the greeting of an empty chat) and the composer
// around one chat session. The main shell, the solo chat window and the code workspace show it.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { modelsById } from "../core/catalog";
import { onPageEvent } from "../core/events";
import { pageClock, useTimer } from "../core/service/clock";
import { loadMath } from "../core/text/markdown";
import { greeting } from "../core/ui/controls";
import type { Attachment, ChatMessage } from "../core/types";
import { prepareAnswers } from "./answerSample";
import { ChatHeader } from "./ChatHeader";
import { Composer } from "./Composer";
import { MessageList, type ListArtifacts, type MessageActions } from "./MessageList";
import { ModelPicker } from "../core/ui/ModelPicker";
import { artifactKey, buildArtifactSeries } from "./artifacts";
import { ArtifactsPanel } from "./ArtifactsPanel";
import { CODE_MODELS, isCodeModel } from "./models";
import { ChatSession, sessionOfCreatedChat, type ChatSeed } from "./session";
import { useStore } from "../core/state/store";
import { AgentController, NO_AGENT } from "./agent/controller";
import { AgentPanel } from "./agent/BrowserPanel";
import { inDesktop } from "../core/host/transport";
import "./chat.css";

/** How long after the chat screen shows the formula library loads without a chat asking for it. */
const MATH_AHEAD_MS = 800;

export const CODE_STATE_MS = 300;

export interface ChatViewState {
  msgs: ChatMessage[];
  atts: Attachment[];
  busy: boolean;
  chatId: string | null;
}

export interface ChatViewProps {
  chatId: string | null;
  seed?: ChatSeed | null;
  /** Code mode: the chat pane of the code workspace. */
  code?: boolean;
  /** The session to show, when the view's owner drives it (the code workspace); else the view makes one. */
  session?: ChatSession;
  onCreated?: (chatId: string) => void;
  onOpen?: (chatId: string) => void;
  onState?: (state: ChatViewState) => void;
  onVoice?: () => void;
}

function Greeting({ session }: { session: ChatSession }) {
  const model = useStore(session.state, (s) => s.model);
  const seed = session.chatSeed;
  const asst = seed?.asst;
  if (session.isCode) {
    return (
      <div className="chat-hello">
        <h1>Ассистент кода</h1>
        <p>
          Модель напишет или поправит файлы проекта - они откроются в редакторе слева с кнопками «Принять» и
          «Отклонить».
        </p>
      </div>
    );
  }
  if (seed?.builtin) {
    const b = seed.builtin;
    const line = b.description.split("\n")[0].trim();
    return (
      <div className="chat-hello">
        <h1>{b.name}</h1>
        <p>
          {line}. Отвечает {modelsById[b.model]?.name ?? b.model}.
        </p>
      </div>
    );
  }
  if (asst) {
    const line = (asst.description ?? "").split("\n")[0].trim();
    const sep = !line ? "" : /[.!?…]$/.test(line) ? " " : ". ";
    const who = model === "auto" ? "модель на выбор «Авто»" : (modelsById[model]?.name ?? model);
    return (
      <div className="chat-hello">
        <h1>{asst.name}</h1>
        <p>
          {line}
          {sep}Отвечает {who}
          {asst.search ? ", с поиском в интернете" : ""}.
        </p>
      </div>
    );
  }
  if (seed?.projectName) {
    return (
      <div className="chat-hello">
        <h1>{seed.projectName}</h1>
        <p>Чат в проекте: модель видит файлы и инструкцию проекта.</p>
      </div>
    );
  }
  return (
    <div className="chat-hello">
      <h1>{greeting()}</h1>
      <p>Спросите что угодно - «Авто» выберет подходящую нейросеть. Или выберите модель сверху.</p>
    </div>
  );
}

export function ChatView({
  chatId,
  seed = null,
  code = false,
  session: given,
  onCreated,
  onOpen,
  onState,
  onVoice,
}: ChatViewProps) {
  const [session] = useState(
    () => given ?? sessionOfCreatedChat(chatId, code) ?? new ChatSession({ code, seed, onCreated }),
  );
  // The agent and its browser panel: desktop only, not in code mode.
  const [agent] = useState(() => session.agent ?? (inDesktop && !code ? new AgentController() : null));
  session.agent = agent;
  const stick = useRef({ current: true }).current;
  const messages = useStore(session.state, (s) => s.messages);
  const busy = useStore(session.state, (s) => s.busy);
  const compacting = useStore(session.state, (s) => s.compacting);
  const atts = useStore(session.composer, (c) => c.attachments);
  const currentChat = useStore(session.state, (s) => s.chatId);

  session.setOnCreated(onCreated);
  // The list's scroll rule and the session's share one flag.
  session.stick = stick;

  useEffect(() => {
    session.attach();
    return () => session.detach();
  }, [session]);

  useEffect(() => {
    if (!agent) return;
    agent.onContinue = () => void session.sendAgentTask("Продолжить");
    return agent.attach();
  }, [agent, session]);

  useEffect(() => {
    // The formula library loads alongside a chat's messages, so that its answers are typeset in
    // their first render rather than rendered again once it arrives (code mode shows no formulas).
    if (chatId && !code) loadMath().catch(() => {});
    session.open(chatId);
  }, [session, chatId, code]);

  // A chat's saved copy arrives before the library can, so it also loads a while after the screen
  // has shown: the first chat opened is then typeset in its first render too. A sample answer is
  // laid out then, so that the first answer streamed finds the formula and code fonts ready.
  useEffect(() => {
    if (code) return;
    return pageClock.after(MATH_AHEAD_MS, () => void prepareAnswers().catch(() => {}));
  }, [code]);

  // Finished messages from elsewhere (the pending registry, other windows) are merged by id; a
  // search hit in the chat on screen is shown on the next tick.
  useEffect(() => {
    const stopUpdates = onPageEvent("msg-update", (m) => session.mergeMessage(m));
    const stopHits = onPageEvent("qelt:focus-hit", (id) => {
      if (id === session.state.get().chatId) session.takeSearchHit(0);
    });
    return () => {
      stopUpdates();
      stopHits();
    };
  }, [session]);

  // Code mode reports the conversation: at once when idle, at most every 300 ms while busy.
  const report = useRef(onState);
  report.current = onState;
  const pending = useTimer();
  const waiting = useRef(false);
  const latest = useRef<ChatViewState | null>(null);
  useEffect(() => {
    if (!report.current) return;
    latest.current = { msgs: messages, atts, busy, chatId: currentChat };
    if (!busy) {
      pending.cancel();
      waiting.current = false;
      report.current(latest.current);
      return;
    }
    if (waiting.current) return;
    waiting.current = true;
    pending.start(CODE_STATE_MS, () => {
      waiting.current = false;
      if (latest.current) report.current?.(latest.current);
    });
  }, [messages, atts, busy, currentChat, pending]);

  const empty = messages.length === 0;
  const centred = empty && !code;

  const retry = useCallback(
    (answer: ChatMessage, question: string) => {
      if (!question || session.busy) return;
      void session.retry(answer, question);
    },
    [session],
  );

  // Another model for a question, picked above the composer; with an answer, in its place.
  const [other, setOther] = useState<{ answer: ChatMessage | null; questionId: string } | null>(null);
  const model = useStore(session.state, (s) => s.model);
  const compare = useStore(session.state, (s) => s.compare);
  const alts = useStore(session.state, (s) => s.settings.alts);
  const versions = useStore(session.state, (s) => s.settings.versions);
  const uploading = useStore(session.composer, (c) => c.uploading > 0);
  const agentFlags = agent?.state ?? NO_AGENT;
  const agentOn = useStore(agentFlags, (s) => s.on);
  const agentOpen = useStore(agentFlags, (s) => s.open);

  // The open artefact series and version (null: the latest, so that the panel follows new versions).
  const [openArt, setOpenArt] = useState<{ series: string; v: number | null } | null>(null);
  const artIndex = useMemo(() => (code ? null : buildArtifactSeries(messages)), [code, messages]);
  const openSeries = openArt && artIndex ? artIndex.series.find((x) => x.id === openArt.series) : undefined;
  useEffect(() => setOpenArt(null), [currentChat]);
  useEffect(() => {
    if (openArt && artIndex && !openSeries) setOpenArt(null);
  }, [openArt, artIndex, openSeries]);
  // Stable, so that the answers (memoised) do not render again for a new artefact index.
  const showArt = useCallback((series: string, v: number | null) => setOpenArt({ series, v }), []);
  const latestArt = useCallback(() => setOpenArt((o) => (o ? { ...o, v: null } : o)), []);

  const onOpenRef = useRef(onOpen);
  onOpenRef.current = onOpen;
  const actions = useMemo<MessageActions>(
    () => ({
      onEdit: (q, text) => void session.editQuestion(q, text),
      onVersion: (q, k) => session.showQuestionVersion(q, k, onOpenRef.current),
      onVariant: (a, n) => void session.switchVariant(a, n),
      onOther: (answer, questionId) => {
        if (!session.busy) setOther({ answer, questionId });
      },
      onMerge: (t) => session.mergeAnswers(t),
      onAsk: (text) => {
        if (session.busy || session.composer.get().uploading > 0) return;
        latestArt();
        session.sendText(text);
      },
      onQuote: (quote) => session.quoteIntoComposer(quote),
      onNote: (a) => session.saveNote(a),
      onExport: (a, format) => void session.exportAnswer(a, format),
    }),
    [session, latestArt],
  );
  const artifacts = useMemo<ListArtifacts | undefined>(() => {
    if (!artIndex) return undefined;
    let open: ListArtifacts["open"] = null;
    if (openArt && openSeries) {
      const items = openSeries.items;
      const item = items[Math.min(openArt.v ?? items.length, items.length) - 1];
      open = { series: openSeries.id, key: artifactKey(item.msgId, item.idx) };
    }
    return { index: artIndex, open, onOpen: showArt };
  }, [artIndex, openArt, openSeries, showArt]);

  // The same elements while their props stay: a change of the messages or of the busy flag does
  // not render the header and the composer again (they follow the session's state themselves).
  const header = useMemo(
    () => <ChatHeader session={session} onVoice={onVoice} onOpen={onOpen} />,
    [session, onVoice, onOpen],
  );
  const composer = useMemo(() => <Composer session={session} centred={centred} />, [session, centred]);
  const view = (
    <section className={code ? "chat-view code" : "chat-view"} aria-label="Чат">
      {header}
      <div className={centred ? "chat-body centred" : "chat-body"}>
        {empty ? (
          !centred && (
            <div className="chat-empty">
              <Greeting session={session} />
            </div>
          )
        ) : (
          <MessageList
            messages={messages}
            busy={busy}
            code={code}
            compacting={compacting}
            stick={stick}
            onRetry={retry}
            alts={alts}
            versions={versions}
            actions={actions}
            artifacts={artifacts}
            compare={!!compare}
            uploading={uploading}
            agentOn={agentOn}
            canEdit={!!currentChat}
          />
        )}
        {/* One place for the composer, the greeting's or the list's: the first question keeps
            the field (its focus and selection) instead of building a new one. */}
        <div className={centred ? "chat-empty" : "composer-anchor"}>
          {centred && <Greeting session={session} />}
          {!centred && other && (
            <div className="other-model">
              <ModelPicker
                value={model}
                anchor="top"
                allowAuto={false}
                only={code ? isCodeModel : undefined}
                order={code ? CODE_MODELS : undefined}
                onPick={(id) => {
                  const { answer, questionId } = other;
                  setOther(null);
                  void session.askOtherModel(id, questionId, answer);
                }}
                onClose={() => setOther(null)}
              />
            </div>
          )}
          {composer}
        </div>
      </div>
    </section>
  );
  if (agent && agentOpen) {
    return (
      <div className="chat-with-agent">
        {view}
        <AgentPanel agent={agent} />
      </div>
    );
  }
  const panel = openSeries && !code && (
    <ArtifactsPanel
      series={openSeries}
      v={openArt?.v ?? null}
      onV={(v) => setOpenArt((o) => (o ? { ...o, v } : o))}
      onClose={() => setOpenArt(null)}
      onAsk={(text) => session.sendText(text)}
      busy={busy || uploading}
    />
  );
  if (!agent && !panel) return view;
  return (
    <div className={panel ? "chat-with-agent with-art" : "chat-with-agent"}>
      {view}
      {panel}
      {agent && <AgentPanel agent={agent} />}
    </div>
  );
}
