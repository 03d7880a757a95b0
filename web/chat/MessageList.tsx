// The chat's message list: questions with their answers in groups, each answer with its model, step
// logs, reasoning, rendered text with artefact cards, media, sources, errors and its actions, in a
// scroll area that follows the newest content while the screen asks it to. Each message renders
// again only when its own record (or what it shows of the screen's state) changes; an answer that
// streams renders only its unfinished tail again, and groups off screen are skipped by the browser's
// layout until they come near the viewport.
import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { flushSync } from "react-dom";
import { modelsById } from "../core/catalog";
import { openExternal, showNativeMenu } from "../core/desktop";
import { sendPageEvent, showToast } from "../core/events";
import { errorDetail, errorHeading } from "../core/text/errors";
import { afterFrame, pageClock } from "../core/service/clock";
import { STOPPED_TEXT } from "../core/service/turn";
import { Icon } from "../core/ui/icons";
import { renderMarkdown, useMathReady } from "../core/text/markdown";
import { copyCodeBlock, keepCopyMark } from "../core/text/codeCopy";
import { ModelAvatar } from "../core/ui/ModelAvatar";
import type { Attachment, ChatDetail, ChatMessage } from "../core/types";
import { AttachmentThumb } from "./attachments";
import { artifactKey, detectBlockArtifact, messageArtifacts, type SeriesIndex } from "./artifacts";
import { ArtifactCard, cardHtml, cardSubtitle } from "./ArtifactsPanel";
import { AgentStepLog, CompactDivider, MediaTile, Pager, ServiceToolLog, useFlash } from "./MessageParts";
import { SelectionMenu } from "./SelectionMenu";
import { RENDER_NOW_EVENT } from "./focusHit";
import type { QuestionVersions } from "./session";
import { renderedAnswers } from "./renderCache";
import { firstSeen, keepSeen, placeIn, type SeenPlace } from "./scrollAnchor";
import { TwoStepStream } from "./streamRender";
import {
  EXPORT_MENU,
  FOLLOW_UP_PROMPTS,
  GroupKeys,
  LONG_BUBBLE_CHARS,
  bubbleParts,
  followUpChips,
  groupThreads,
  isMerged,
  isTextModel,
  offersFollowUps,
  offersMerge,
  type MessageThread,
} from "./threads";
import { IconButton } from "../core/ui/kit/IconButton";

export const STICK_BOTTOM_PX = 80;
/**
 * The answers of the last groups render as the list opens: those in view before the first frame is
 * painted (`renderInView`), the others one a task once the chat has settled (SETTLE_MS), so that
 * scrolling up from the bottom finds them rendered. Answers further up render as they come near the view.
 */
export const EAGER_GROUPS = 8;
/**
 * A chat opened at its bottom renders its last OPEN_GROUPS groups (the last one alone mostly fills
 * the view), before its first frame up to FIRST_GROUPS if those do not fill the view and as much
 * again above it, then, once the chat has settled (SETTLE_MS), the earlier ones in steps of
 * MORE_GROUPS, one a task. Where the list cannot watch sizes (no ResizeObserver: it could neither
 * tell a short view nor follow the content's growth) it renders FIRST_GROUPS at once.
 */
export const OPEN_GROUPS = 3;
export const FIRST_GROUPS = 16;
export const MORE_GROUPS = 4;
const openGroups = () => (typeof ResizeObserver === "undefined" ? FIRST_GROUPS : OPEN_GROUPS);
/**
 * What the list renders beyond the view (earlier groups, the answers of the last groups out of
 * view) waits until the chat has stayed this long without a new copy of its history: the first
 * frames and the service's copy after the cached one come first.
 */
export const SETTLE_MS = 150;
/** Typing (a key or an input anywhere on the page) puts those steps off until it pauses this long. */
export const INPUT_PAUSE_MS = 300;
export const BEFORE_COMPACT_NOTE = "Сообщение до сжатия: модель видит его через резюме";

/** The scroll position's rule, shared with the screen: whether the list keeps to the bottom. */
export interface StickFlag {
  current: boolean;
}

/** What the list's actions ask of the screen. */
export interface MessageActions {
  /** Sends the edited question into a new branch. */
  onEdit(question: ChatMessage, text: string): void;
  onVersion(question: ChatMessage, k: number): void;
  onVariant(answer: ChatMessage, n: number): void;
  /** Another model answers the question; with an answer, in its place. */
  onOther(answer: ChatMessage | null, questionId: string): void;
  onMerge(t: MessageThread): void;
  /** A question written for the user: a follow-up chip or the selection toolbar. */
  onAsk(text: string): void;
  onQuote(quote: string): void;
  onNote(answer: ChatMessage): Promise<boolean>;
  onExport(answer: ChatMessage, format: string): void;
}

/** The artefacts of the chat and the one open in the panel. */
export interface ListArtifacts {
  index: SeriesIndex;
  /** The open series and the key of the item shown. */
  open: { series: string; key: string } | null;
  onOpen(seriesId: string, v: number | null): void;
}

export interface MessageListProps {
  messages: ChatMessage[];
  busy: boolean;
  /** Code mode: code blocks that name a file become file cards; no artefacts, no follow-ups. */
  code?: boolean;
  /** A compaction request runs: a divider with a spinner closes the list. */
  compacting?: boolean;
  stick: StickFlag;
  /** Answers the answer's question again, replacing the answer. */
  onRetry?: (answer: ChatMessage, questionId: string) => void;
  /** Extra content after an answer (actions of later screens). */
  renderAnswerExtra?: (answer: ChatMessage) => ReactNode;
  alts?: ChatDetail["alts"];
  versions?: ChatDetail["versions"];
  actions?: MessageActions;
  artifacts?: ListArtifacts;
  /** Compare mode is on: no follow-up chips. */
  compare?: boolean;
  /** Files upload: the chips wait. */
  uploading?: boolean;
  /** The agent is on: the selection's sending buttons wait. */
  agentOn?: boolean;
  /** A question can be edited into a branch (there is a chat). */
  canEdit?: boolean;
}

function AttachmentChips({ atts }: { atts: Attachment[] }) {
  if (atts.length === 0) return null;
  return (
    <div className="msg-atts">
      {atts.map((a) => (
        <span key={a.url} className="msg-att" title={a.name}>
          <AttachmentThumb a={a} />
          <span>{a.name}</span>
        </span>
      ))}
    </div>
  );
}

function QuestionEditor({
  text,
  onSend,
  onCancel,
}: {
  text: string;
  onSend: (t: string) => void;
  onCancel: () => void;
}) {
  const [value, setValue] = useState(text);
  return (
    <div className="q-edit">
      <textarea
        rows={3}
        autoFocus
        value={value}
        aria-label="Вопрос"
        onChange={(e) => setValue(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            onCancel();
          } else if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
            e.preventDefault();
            if (value.trim()) onSend(value);
          }
        }}
      />
      <div className="q-edit-row">
        <span className="msg-note">Ответ придёт в новой ветке, эта версия разговора сохранится</span>
        <button type="button" className="ghost" onClick={onCancel}>
          Отмена
        </button>
        <button type="button" className="primary" disabled={!value.trim()} onClick={() => onSend(value)}>
          Отправить
        </button>
      </div>
    </div>
  );
}

/** The question's text; a long one in parts laid out only near the viewport. */
function QuestionText({ text }: { text: string }) {
  const parts = useMemo(() => (text.length > LONG_BUBBLE_CHARS ? bubbleParts(text) : null), [text]);
  if (!parts) return <div className="msg-bubble selectable">{text}</div>;
  return (
    <div className="msg-bubble long selectable">
      {parts.map((p, i) => (
        <span key={i} className="bubble-part">
          {p}
        </span>
      ))}
    </div>
  );
}

export const QuestionItem = memo(function QuestionItem({
  m,
  canEdit,
  onEdit,
  vn,
  vt,
  busy,
  onVer,
}: {
  m: ChatMessage;
  canEdit: boolean;
  onEdit?: (q: ChatMessage, text: string) => void;
  vn: number;
  vt: number;
  busy: boolean;
  onVer?: (q: ChatMessage, k: number) => void;
}) {
  const [editing, setEditing] = useState(false);
  const editable = canEdit && !!onEdit && !busy && !m.id.startsWith("tmp") && !!m.content;
  return (
    <div className="msg msg-user" data-msg={m.id}>
      <AttachmentChips atts={m.attachments ?? []} />
      {editing ? (
        <QuestionEditor
          text={m.content}
          onCancel={() => setEditing(false)}
          onSend={(t) => {
            setEditing(false);
            onEdit?.(m, t);
          }}
        />
      ) : (
        m.content && <QuestionText text={m.content} />
      )}
      {!editing && (editable || vt > 1) && (
        <div className="msg-actions q-actions">
          {vt > 1 && onVer && (
            <Pager n={vn} total={vt} label="Версии вопроса" disabled={busy} onGo={(k) => onVer(m, k)} />
          )}
          {editable && (
            <IconButton
              label="Изменить вопрос"
              hint="Изменить вопрос - ответ придёт в новой ветке"
              icon="pencil"
              size={14}
              onClick={() => setEditing(true)}
            />
          )}
        </div>
      )}
    </div>
  );
});

/**
 * What one task of a streaming answer may spend rendering its finished blocks; the rest go in later
 * tasks. Short tasks let the frame's layout and paint, and input, come between them.
 */
export const STREAM_BUDGET_MS = 6;
/**
 * How much of a streaming answer's new text one frame takes in (characters of its blocks): a
 * screenful of formulas, tables and code takes some 30 ms to lay out, a paragraph 3 ms.
 */
export const STREAM_PUT_CHARS = 600;

/** Answers this far outside the visible list wait with their plain text until they come near. */
export const RENDER_AHEAD = "1500px 0px";

/**
 * The answer text: streamed block by block (what a change adds is rendered in tasks after its commit
 * and put in by a later one), rendered whole once finished. An answer far from the
 * viewport shows its plain text until it comes near, so that opening a long chat renders only the
 * answers around the place shown.
 */
function AnswerText({
  text,
  streaming,
  render,
  renderDone,
  renderKey,
  onClick,
}: {
  text: string;
  streaming: boolean;
  render: (text: string) => string;
  /** The render of a finished block while the answer streams. */
  renderDone: (text: string) => string;
  renderKey: string;
  onClick: (e: React.MouseEvent<HTMLDivElement>) => void;
}) {
  const el = useRef<HTMLDivElement>(null);
  const streamed = useRef<TwoStepStream | null>(null);
  const [near, setNear] = useState(() => streaming || typeof IntersectionObserver === "undefined");
  const shown = near || streaming;
  const askedInView = useRef(false);
  useLayoutEffect(() => {
    if (!el.current) return;
    if (!shown) {
      el.current.textContent = text;
      return;
    }
    if (!streamed.current) {
      const node = el.current;
      const pace = {
        clock: pageClock,
        budgetMs: STREAM_BUDGET_MS,
        putChars: STREAM_PUT_CHARS,
        frame: afterFrame,
      };
      // The list follows content that grows after its commit only where it can watch sizes;
      // elsewhere each change goes into the page in the commit that brings it.
      const twoSteps = typeof ResizeObserver !== "undefined";
      streamed.current = new TwoStepStream(node, pace, () => keepCopyMark(node), twoSteps);
    }
    streamed.current.update(text, streaming, render, renderKey, renderDone);
    // Asked by the list as it opened: it keeps to its bottom again before the frame is painted.
    if (askedInView.current) {
      askedInView.current = false;
      el.current.dispatchEvent(new Event(RENDERED_IN_VIEW_EVENT, { bubbles: true }));
    }
  });
  // A later mount starts from what the element shows (StrictMode mounts twice).
  useEffect(
    () => () => {
      streamed.current?.dispose();
      streamed.current = null;
    },
    [],
  );
  // In a layout effect, so that the list's own layout effects may already ask (RENDER_IN_VIEW_EVENT).
  useLayoutEffect(() => {
    const node = el.current;
    if (shown || !node) return;
    const now = () => flushSync(() => setNear(true));
    const inView = () => {
      askedInView.current = true;
      setNear(true);
    };
    node.addEventListener(RENDER_IN_VIEW_EVENT, inView);
    const io = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && setNear(true), {
      root: node.closest(".msg-scroll"),
      rootMargin: RENDER_AHEAD,
    });
    io.observe(node);
    const message = node.closest("[data-msg]");
    message?.addEventListener(RENDER_NOW_EVENT, now);
    return () => {
      io.disconnect();
      node.removeEventListener(RENDER_IN_VIEW_EVENT, inView);
      message?.removeEventListener(RENDER_NOW_EVENT, now);
    };
  }, [shown]);
  return <div ref={el} className="md selectable" data-wait={shown ? undefined : ""} onClick={onClick} />;
}

/** Asks a waiting answer to render within the commit that sends it (from a layout effect). */
const RENDER_IN_VIEW_EVENT = "qelt:render-in-view";
/** An answer asked so has rendered (it bubbles to the list). */
const RENDERED_IN_VIEW_EVENT = "qelt:rendered-in-view";

/**
 * Asks the answers of the last groups that are in view and still show their plain text to render:
 * called after the list has been laid out, before the frame is painted.
 */
function renderInView(scroller: Element, list: Element): void {
  const view = scroller.getBoundingClientRect();
  const groups = list.children;
  for (let i = groups.length - 1; i >= Math.max(0, groups.length - EAGER_GROUPS); i--) {
    const box = groups[i].getBoundingClientRect();
    if (box.bottom < view.top) break;
    if (box.top > view.bottom) continue;
    for (const md of groups[i].querySelectorAll(".md[data-wait]"))
      md.dispatchEvent(new Event(RENDER_IN_VIEW_EVENT));
  }
}

function hostOf(url: string): string {
  try {
    return new URL(url).hostname.replace(/^www\./, "");
  } catch {
    return url;
  }
}

interface AnswerProps {
  m: ChatMessage;
  code: boolean;
  multi: boolean;
  busy: boolean;
  qid: string | null;
  altN: number;
  altT: number;
  /** Artefacts are on for this answer. */
  art: boolean;
  /** The key of the open artefact (message id and index), or null. */
  artOpen: string | null;
  /** What the answer's cards show of the series: a version signature. */
  artKey: string;
  verOf?: (key: string) => { v: number; total: number; series: string } | null;
  openArt?: (seriesId: string, v: number | null) => void;
  onRetry?: (answer: ChatMessage, questionId: string) => void;
  actions?: MessageActions;
  extra?: ReactNode;
}

export const AnswerItem = memo(function AnswerItem({
  m,
  code,
  multi,
  busy,
  qid,
  altN,
  altT,
  art,
  artOpen,
  artKey,
  verOf,
  openArt,
  onRetry,
  actions,
  extra,
}: AnswerProps) {
  const mathReady = useMathReady();
  const [copied, flashCopied] = useFlash();
  const [noted, flashNoted] = useFlash();
  const model = modelsById[m.model_id];
  const streaming = m.status === "streaming";
  const name = model?.name ?? "Модель";
  const arts = art ? messageArtifacts(m) : [];

  // The renderer's block hook: qualifying fenced blocks become artefact cards. `live` renders text
  // that may still change (no highlighting, open artefacts shown as unfinished).
  const renderAs = (text: string, live: boolean) => {
    const hook = art
      ? (lang: string, meta: string, content: string) => {
          const head = content.slice(0, 80);
          const partial = live && arts.some((a) => a.partial && a.content.slice(0, 80) === head);
          const a = detectBlockArtifact(lang, meta, content, !partial);
          if (!a) return null;
          const own =
            arts.find((x) => x.src === "block" && x.content === content) ??
            arts.find((x) => x.src === "block" && x.content.slice(0, 200) === content.slice(0, 200));
          const index = own && !partial ? own.idx : null;
          const ver = index !== null ? verOf?.(artifactKey(m.id, index)) : null;
          const open = index !== null && artOpen === artifactKey(m.id, index);
          return cardHtml(a, index, cardSubtitle(a, ver?.v ?? 1, ver?.total ?? 1), open);
        }
      : undefined;
    return renderMarkdown(text, m.sources, code, live, hook);
  };
  // What a finished answer's render depends on besides its text: kept renders are found by it.
  const cacheKey = [
    m.id,
    code,
    art,
    mathReady,
    artOpen ?? "",
    artKey,
    (m.sources ?? []).map((s) => s.url).join(" "),
  ].join("\u0001");
  const render = (text: string) =>
    streaming ? renderAs(text, true) : renderedAnswers.get(cacheKey, text, (t) => renderAs(t, false));
  // A finished block of a streaming answer is rendered as it will stay.
  const renderDone = (text: string) => renderAs(text, false);

  const onTextClick = (e: React.MouseEvent<HTMLDivElement>) => {
    const t = e.target as Element;
    const file = t.closest<HTMLElement>("[data-open]");
    if (file) {
      sendPageEvent("qelt:open-file", file.dataset.open ?? "");
      return;
    }
    const card = t.closest<HTMLElement>("[data-art]");
    if (card && card.dataset.art !== undefined) {
      const ver = verOf?.(artifactKey(m.id, Number(card.dataset.art)));
      if (ver) openArt?.(ver.series, ver.v >= ver.total ? null : ver.v);
      return;
    }
    if (copyCodeBlock(t, e.currentTarget)) return;
    // Links never navigate the window: web addresses open in the system browser.
    const link = t.closest<HTMLAnchorElement>("a[href]");
    if (link) {
      e.preventDefault();
      if (/^(https?|mailto):/i.test(link.href))
        void openExternal(link.href).catch((err: unknown) => showToast(err));
    }
  };

  const canAct = !!qid && !busy;
  const textModel = isTextModel(m.model_id);
  const wholeAnswer = !streaming ? arts.filter((a) => a.src === "answer") : [];
  const finished = m.status === "done" || m.status === "error";
  return (
    <div className={`msg msg-bot ${m.status}`} data-msg={m.id}>
      <div className="msg-who">
        <ModelAvatar m={model} size={22} />
        <span>{m.params?.auto && !multi ? `Авто: ${name}` : name}</span>
      </div>
      <AgentStepLog log={m.params?.agent?.log} live={streaming} />
      <ServiceToolLog log={m.params?.mcp?.log} live={streaming} />
      {m.reasoning && (
        <details className="msg-reason">
          <summary>Ход рассуждений</summary>
          <p className="selectable">{m.reasoning}</p>
        </details>
      )}
      {streaming && !m.content && (
        <div className="typing" aria-label="Модель пишет">
          <i />
          <i />
          <i />
        </div>
      )}
      {m.content && (
        <AnswerText
          text={m.content}
          streaming={streaming}
          render={render}
          renderDone={renderDone}
          renderKey={`${mathReady}|${artOpen ?? ""}|${artKey}|${m.sources?.length ?? 0}`}
          onClick={onTextClick}
        />
      )}
      {wholeAnswer.map((a) => {
        const key = artifactKey(m.id, a.idx);
        const ver = verOf?.(key);
        return (
          <ArtifactCard
            key={key}
            a={a}
            ver={ver?.v ?? 1}
            versions={ver?.total ?? 1}
            on={artOpen === key}
            onOpen={() => ver && openArt?.(ver.series, ver.v >= ver.total ? null : ver.v)}
          />
        );
      })}
      {(m.media ?? []).length > 0 && (
        <div className={`msg-media n${Math.min(4, m.media.length)}`}>
          {m.media.map((x, i) => (
            <MediaTile key={x.url + i} x={x} />
          ))}
        </div>
      )}
      {m.status === "pending" && (
        <div className="msg-pending">
          <span className="spinner" /> Генерация идёт - пришлём уведомление, когда будет готово
        </div>
      )}
      {m.stopped && m.status === "done" && <div className="msg-note msg-stopped">{STOPPED_TEXT}</div>}
      {m.status === "error" && (
        <div className="msg-error" role="alert">
          <b>{errorHeading(m.error ?? "")}</b>
          <p>{errorDetail(m.error ?? "")}</p>
          {qid && (onRetry || actions) && (
            <div className="msg-error-row">
              {onRetry && (
                <button type="button" disabled={!canAct} onClick={() => onRetry(m, qid)}>
                  <Icon name="refresh" /> Повторить
                </button>
              )}
              {actions && !multi && textModel && (
                <button
                  type="button"
                  className="ghost"
                  disabled={!canAct}
                  onClick={() => actions.onOther(m, qid)}
                >
                  <Icon name="swap" /> На другой модели
                </button>
              )}
            </div>
          )}
        </div>
      )}
      {m.sources?.length > 0 && (
        <div className="msg-sources">
          {m.sources.slice(0, 8).map((s, i) => (
            <button
              key={s.url + i}
              type="button"
              title={s.url}
              onClick={() => void openExternal(s.url).catch((err: unknown) => showToast(err))}
            >
              <b>{i + 1}</b> <span>{s.title || hostOf(s.url)}</span>
            </button>
          ))}
        </div>
      )}
      {finished && (
        <div className="msg-actions">
          {altT > 1 && actions && (
            <Pager
              n={altN}
              total={altT}
              label="Варианты ответа"
              disabled={busy}
              onGo={(n) => actions.onVariant(m, n)}
            />
          )}
          {m.content && (
            <IconButton
              label="Копировать ответ"
              icon={copied ? "check" : "copy"}
              size={15}
              onClick={() =>
                void navigator.clipboard
                  .writeText(m.content)
                  .then(flashCopied, () => showToast("Не удалось скопировать"))
              }
            />
          )}
          {m.status !== "error" && (
            <>
              {qid && onRetry && (
                <button type="button" className="ghost" disabled={!canAct} onClick={() => onRetry(m, qid)}>
                  <Icon name="refresh" size={14} /> Ответить заново
                </button>
              )}
              {actions && m.content && (
                <button
                  type="button"
                  className="ghost"
                  aria-label="В заметки"
                  title="В заметки"
                  onClick={() => void actions.onNote(m).then((ok) => ok && flashNoted())}
                >
                  <Icon name={noted ? "check" : "bookmark"} size={14} />{" "}
                  <span className="opt">В заметки</span>
                </button>
              )}
              {actions && m.content && (
                <button
                  type="button"
                  className="ghost"
                  aria-label="Экспорт"
                  title="Экспорт"
                  onClick={(e) => {
                    const at = { x: e.clientX, y: e.clientY };
                    void showNativeMenu(EXPORT_MENU, (id) => actions.onExport(m, id), at);
                  }}
                >
                  <Icon name="download" size={14} /> <span className="opt">Экспорт</span>
                </button>
              )}
              {actions && qid && !multi && (
                <button
                  type="button"
                  className="ghost"
                  title="Спросить другую модель - она увидит вопрос и историю"
                  disabled={!canAct}
                  onClick={() => actions.onOther(null, qid)}
                >
                  <Icon name="swap" size={14} /> Другая модель
                </button>
              )}
            </>
          )}
        </div>
      )}
      {extra}
    </div>
  );
});

function FollowUps({
  answer,
  disabled,
  onAsk,
}: {
  answer: ChatMessage;
  disabled: boolean;
  onAsk: (t: string) => void;
}) {
  const chips = useMemo(() => followUpChips(answer.content, messageArtifacts(answer)), [answer]);
  return (
    <div className="follow-ups" role="group" aria-label="Что дальше">
      {chips.map((label) => (
        <button
          key={label}
          type="button"
          className="chip"
          disabled={disabled}
          onClick={() => onAsk(FOLLOW_UP_PROMPTS[label])}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

export function MessageList({
  messages,
  busy,
  code = false,
  compacting = false,
  stick,
  onRetry,
  renderAnswerExtra,
  alts = {},
  versions = {},
  actions,
  artifacts,
  compare = false,
  uploading = false,
  agentOn = false,
  canEdit = false,
}: MessageListProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const threads = useMemo(() => groupThreads(messages), [messages]);
  const groupKeys = useRef<GroupKeys | null>(null);
  groupKeys.current ??= new GroupKeys();
  const threadKey = (t: MessageThread, i: number) => groupKeys.current!.of(t, i);
  const lastCompact = threads.findLastIndex((t) => !!t.compact);
  const wide = threads.some((t) => t.answers.filter((a) => !isMerged(a)).length > 1);

  // A chat opened at its bottom renders its last groups first and the earlier ones a step at a
  // time in later tasks, so that its last message shows without waiting for the whole history. A
  // chat opened elsewhere (a search hit) renders whole. The first group tells one chat from the next;
  // more of the same chat's history before it (the service's copy after the page's cached one)
  // keeps the groups shown as they are.
  const head = threads[0] ? threadKey(threads[0], 0) : null;
  const [shown, setShown] = useState({ head: null as string | null, from: 0 });
  const firstShown = useRef<string | null>(null);
  let from = shown.from;
  if (shown.head !== head) {
    const kept =
      stick.current && firstShown.current !== null
        ? threads.findIndex((t, i) => threadKey(t, i) === firstShown.current)
        : -1;
    from = kept >= 0 ? kept : stick.current ? Math.max(0, threads.length - openGroups()) : 0;
    setShown({ head, from });
  }
  from = Math.min(from, Math.max(0, threads.length - openGroups()));
  firstShown.current = threads[from] ? threadKey(threads[from], from) : null;
  const firstFrom = useRef(0);
  firstFrom.current = Math.max(0, threads.length - FIRST_GROUPS);
  const list = useRef<HTMLDivElement>(null);
  // The first group shown and its place in the content before earlier groups go in above it.
  const anchor = useRef<SeenPlace | null>(null);
  const showFrom = (to: number) => {
    const node = list.current?.firstElementChild;
    anchor.current = node && scroller.current ? placeIn(scroller.current, node) : null;
    setShown((w) => ({ ...w, from: Math.min(w.from, to) }));
  };
  // When the person last typed anywhere on the page: the list's background steps wait for a pause.
  const typed = useRef(-Infinity);
  useEffect(() => {
    const note = () => void (typed.current = pageClock.now());
    document.addEventListener("keydown", note, true);
    document.addEventListener("input", note, true);
    return () => {
      document.removeEventListener("keydown", note, true);
      document.removeEventListener("input", note, true);
    };
  }, []);
  const whenIdle = useCallback((ms: number, fn: () => void) => {
    const run = () => {
      const wait = typed.current + INPUT_PAUSE_MS - pageClock.now();
      if (wait > 0) cancel = pageClock.after(wait, run);
      else fn();
    };
    let cancel = pageClock.after(ms, run);
    return () => cancel();
  }, []);
  // Each step renders in its own task, so that frames go on between the steps.
  const settled = useRef<string | null>(null);
  useEffect(() => {
    if (from === 0) return;
    return whenIdle(settled.current === head ? 0 : SETTLE_MS, () => {
      settled.current = head;
      flushSync(() => showFrom(Math.max(0, from - MORE_GROUPS)));
    });
  }, [from, head, whenIdle]);
  // The other answers of the last groups render once the chat has settled, one a task (EAGER_GROUPS).
  useEffect(() => {
    const content = list.current;
    if (!content) return;
    let left = EAGER_GROUPS * 4;
    const next = () => {
      if (--left < 0) return;
      const groups = content.children;
      for (let i = groups.length - 1; i >= Math.max(0, groups.length - EAGER_GROUPS); i--) {
        const waiting = groups[i].querySelector(".md[data-wait]")?.closest("[data-msg]");
        if (!waiting) continue;
        waiting.dispatchEvent(new Event(RENDER_NOW_EVENT));
        cancel = whenIdle(0, next);
        return;
      }
    };
    let cancel = whenIdle(SETTLE_MS, next);
    return () => cancel();
  }, [head, whenIdle]);
  // Where the list last put itself at the bottom. The engine reports a scroll only after the layout
  // that follows it: a scroll up from there that it has not reported yet is the reader's, and the
  // list lets it stand instead of going back to the bottom.
  const pinned = useRef<number | null>(null);
  // The message the reader looks at, noted on each scroll (scrollAnchor.ts).
  const seen = useRef<SeenPlace | null>(null);
  const toBottom = useCallback(
    (el: HTMLElement) => {
      if (!stick.current) return false;
      const at = pinned.current;
      if (
        at !== null &&
        el.scrollTop < at - 1 &&
        el.scrollHeight - el.scrollTop - el.clientHeight >= STICK_BOTTOM_PX
      ) {
        stick.current = false;
        pinned.current = null;
        return false;
      }
      el.scrollTop = el.scrollHeight;
      pinned.current = el.scrollTop;
      return true;
    },
    [stick],
  );
  // Groups put in above keep what the user looks at in place (the list at the bottom stays there).
  useLayoutEffect(() => {
    const was = anchor.current;
    anchor.current = null;
    const el = scroller.current;
    if (!el) return;
    // At once, before the engine reports a scroll of the content that went in above; the answers
    // then in view render before the frame is painted (their own commit follows this one's).
    if (toBottom(el)) {
      // The last groups alone leave the view short (or nothing is laid out to tell): the others
      // up to FIRST_GROUPS go in before the frame is painted.
      if (from > firstFrom.current && el.scrollHeight <= 2 * el.clientHeight) {
        setShown((w) => ({ ...w, from: Math.min(w.from, firstFrom.current) }));
        return;
      }
      if (list.current) renderInView(el, list.current);
      return;
    }
    if (!was) return;
    keepSeen(el, was);
    // The view is in place again: what the reader looks at has only moved with the content.
    if (seen.current) keepSeen(el, seen.current, false);
  }, [from, toBottom]);
  useLayoutEffect(() => {
    const el = scroller.current;
    if (el && toBottom(el) && list.current) renderInView(el, list.current);
  }, [messages, compacting, toBottom]);
  // The content also grows without a change of the messages: formulas typeset once their library
  // has loaded, pictures arrive, answers far up render when they come near, and groups that the
  // browser skipped get their real height. While the list keeps to the bottom it follows that too;
  // scrolled up, it keeps the message the reader looks at where it was.
  useLayoutEffect(() => {
    const el = scroller.current;
    const content = list.current;
    if (!el || !content || typeof ResizeObserver === "undefined") return;
    const follow = new ResizeObserver(() => {
      if (!toBottom(el) && seen.current) keepSeen(el, seen.current);
    });
    follow.observe(content);
    follow.observe(el);
    // Answers rendered as the list opened: at once, before the engine reports the scroll to the
    // bottom against the taller content.
    const rendered = () => void toBottom(el);
    content.addEventListener(RENDERED_IN_VIEW_EVENT, rendered);
    return () => {
      follow.disconnect();
      content.removeEventListener(RENDERED_IN_VIEW_EVENT, rendered);
    };
  }, [toBottom]);

  // Read through a ref, so that a new index (every change of the list) does not render every answer
  // again: an answer whose cards change gets a new `artKey`.
  const index = useRef(artifacts?.index);
  index.current = artifacts?.index;
  const verOf = useCallback((key: string) => {
    const hit = index.current?.byBlock.get(key);
    return hit ? { v: hit.v, total: hit.series.items.length, series: hit.series.id } : null;
  }, []);
  const openArt = artifacts?.onOpen;
  const openKey = artifacts?.open?.key ?? null;

  const answer = (a: ChatMessage, t: MessageThread, multi: boolean) => {
    const qid = a.group_id ?? t.q?.id ?? null;
    const art = !code && !!artifacts && t.answers.length === 1;
    // The cards of an answer change when the versions of its artefacts or the open one change.
    const mine = art ? messageArtifacts(a) : [];
    const artKey = mine.map((x) => verOf(artifactKey(a.id, x.idx))?.total ?? 1).join(",");
    const ownOpen = openKey && openKey.startsWith(a.id + ":") ? openKey : null;
    return (
      <AnswerItem
        key={a.id}
        m={a}
        code={code}
        multi={multi}
        busy={busy}
        qid={qid}
        altN={alts[a.id]?.n ?? 1}
        altT={alts[a.id]?.total ?? 1}
        art={art}
        artOpen={ownOpen}
        artKey={artKey}
        verOf={art ? verOf : undefined}
        openArt={openArt}
        onRetry={onRetry}
        actions={actions}
        extra={renderAnswerExtra?.(a)}
      />
    );
  };

  return (
    <div
      ref={scroller}
      className="msg-scroll"
      onScroll={(e) => {
        const el = e.currentTarget;
        // The list's own scroll to the bottom: content that went in after it, before the engine
        // reported it (a streamed answer's next blocks), does not make the list let go.
        const own = pinned.current !== null && el.scrollTop === pinned.current;
        if (!own) pinned.current = null;
        // Content above that changed since the last look (the layout this reading forces may hold
        // it) moves the view back first.
        if (seen.current) keepSeen(el, seen.current);
        stick.current = own || el.scrollHeight - el.scrollTop - el.clientHeight < STICK_BOTTOM_PX;
        seen.current = !stick.current && list.current ? firstSeen(el, list.current) : null;
        // Near the top, the groups still waiting above go in at once, FIRST_GROUPS for each scroll
        // there (all of a long chat at once would hold the frame).
        if (from > 0 && el.scrollTop < el.clientHeight)
          flushSync(() => showFrom(Math.max(0, from - FIRST_GROUPS)));
      }}
    >
      <div ref={list} className={wide ? "msg-list wide" : "msg-list"} role="log" aria-live="polite">
        {threads.slice(from).map((t, at) => {
          const i = from + at;
          if (t.compact) return <CompactDivider key={t.compact.id} m={t.compact} />;
          const own = t.answers.filter((a) => !isMerged(a));
          const merged = t.answers.filter(isMerged);
          const last = i === threads.length - 1;
          const v = t.q ? (versions[t.q.id] as QuestionVersions | undefined) : undefined;
          const chips = last && !busy && !code && !compare && !!actions && offersFollowUps(t) ? own[0] : null;
          return (
            <section
              key={threadKey(t, i)}
              className={`msg-group${i < lastCompact ? " before-compact" : ""}${last ? " last" : ""}`}
            >
              {i < lastCompact && <div className="msg-note before">{BEFORE_COMPACT_NOTE}</div>}
              {t.q && (
                <QuestionItem
                  m={t.q}
                  canEdit={canEdit}
                  onEdit={actions?.onEdit}
                  vn={v?.n ?? 1}
                  vt={v?.total ?? 1}
                  busy={busy}
                  onVer={actions?.onVersion}
                />
              )}
              {own.length > 1 ? (
                <div className="msg-side">{own.map((a) => answer(a, t, true))}</div>
              ) : (
                own.map((a) => answer(a, t, false))
              )}
              {chips && <FollowUps answer={chips} disabled={uploading} onAsk={(p) => actions!.onAsk(p)} />}
              {actions && offersMerge(t) && (
                <div className="merge-row">
                  <button
                    type="button"
                    className="secondary"
                    disabled={busy}
                    onClick={() => actions.onMerge(t)}
                  >
                    <Icon name="merge" size={15} /> Склеить в один лучший ответ
                  </button>
                  <span className="msg-note">Ещё одна модель соберёт сильные стороны всех ответов</span>
                </div>
              )}
              {merged.length > 0 && (
                <div className="msg-merged">
                  <h3>Сводный ответ</h3>
                  {merged.map((a) => answer(a, t, false))}
                </div>
              )}
            </section>
          );
        })}
        {compacting && (
          <div className="msg-divider busy">
            <span>
              <span className="spinner" /> Сжимаю переписку…
            </span>
          </div>
        )}
      </div>
      {actions && (
        <SelectionMenu
          scope={scroller}
          busy={busy || agentOn}
          onQuote={actions.onQuote}
          onAsk={actions.onAsk}
          say={showToast}
        />
      )}
    </div>
  );
}
