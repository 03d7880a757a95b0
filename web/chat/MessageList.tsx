// The chat's message list: questions as bubbles, answers with their model, rendered text, media,
// sources, errors and the retry action, in a scroll area that follows the newest content while the
// screen asks it to. Each message renders again only when its own record changes.
import { memo, useLayoutEffect, useRef, type ReactNode } from "react";
import { absoluteUrl } from "../core/service/api";
import { modelsById } from "../core/catalog";
import { errorDetail, errorHeading } from "../core/text/errors";
import { Icon } from "../core/ui/icons";
import { renderMarkdown, useMathReady } from "../core/text/markdown";
import { ModelAvatar } from "../core/ui/ModelAvatar";
import type { Attachment, ChatMessage, MediaEntry } from "../core/types";
import { AttachmentThumb } from "./attachments";
import { AudioPlayer } from "./AudioPlayer";

export const STICK_BOTTOM_PX = 80;

/** The scroll position's rule, shared with the screen: whether the list keeps to the bottom. */
export interface StickFlag {
  current: boolean;
}

export interface MessageListProps {
  messages: ChatMessage[];
  busy: boolean;
  /** Code mode: code blocks that name a file become file cards. */
  code?: boolean;
  /** A compaction request runs: a divider with a spinner closes the list. */
  compacting?: boolean;
  stick: StickFlag;
  /** Answers the answer's question again, replacing the answer. */
  onRetry?: (answer: ChatMessage) => void;
  /** Extra content after an answer (actions of later screens). */
  renderAnswerExtra?: (answer: ChatMessage) => ReactNode;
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

function MediaGrid({ media }: { media: MediaEntry[] }) {
  if (media.length === 0) return null;
  return (
    <div className={`msg-media n${Math.min(4, media.length)}`}>
      {media.map((x, i) => {
        const url = absoluteUrl(x.url);
        if (x.type === "audio")
          return (
            <AudioPlayer
              key={i}
              src={url}
              title={x.title || "Трек"}
              cover={x.cover && absoluteUrl(x.cover)}
            />
          );
        if (x.type === "video") return <video key={i} src={url} controls playsInline />;
        return <img key={i} src={url} alt={x.title ?? ""} />;
      })}
    </div>
  );
}

const Question = memo(function Question({ m }: { m: ChatMessage }) {
  return (
    <div className="msg msg-user" data-msg={m.id}>
      <AttachmentChips atts={m.attachments ?? []} />
      {m.content && <div className="msg-bubble selectable">{m.content}</div>}
    </div>
  );
});

const Answer = memo(function Answer({
  m,
  code,
  busy,
  onRetry,
  extra,
}: {
  m: ChatMessage;
  code: boolean;
  busy: boolean;
  onRetry?: (answer: ChatMessage) => void;
  extra?: ReactNode;
}) {
  useMathReady();
  const model = modelsById[m.model_id];
  const streaming = m.status === "streaming";
  const name = model?.name ?? "Модель";
  const html = m.content ? renderMarkdown(m.content, m.sources, code, streaming) : "";
  const canRetry = !!onRetry && !!m.group_id && !busy;
  return (
    <div className={`msg msg-bot ${m.status}`} data-msg={m.id}>
      <div className="msg-who">
        <ModelAvatar m={model} size={22} />
        <span>{m.params?.auto ? `Авто: ${name}` : name}</span>
      </div>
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
      {html && <div className="md selectable" dangerouslySetInnerHTML={{ __html: html }} />}
      <MediaGrid media={m.media ?? []} />
      {m.status === "pending" && (
        <div className="msg-pending">
          <span className="spinner" /> Генерация идёт - пришлём уведомление, когда будет готово
        </div>
      )}
      {m.status === "error" && (
        <div className="msg-error" role="alert">
          <b>{errorHeading(m.error ?? "")}</b>
          <p>{errorDetail(m.error ?? "")}</p>
          {m.group_id && onRetry && (
            <button type="button" disabled={!canRetry} onClick={() => onRetry(m)}>
              <Icon name="refresh" /> Повторить
            </button>
          )}
        </div>
      )}
      {m.sources?.length > 0 && (
        <div className="msg-sources">
          {m.sources.slice(0, 8).map((s, i) => (
            <a key={s.url + i} href={s.url} target="_blank" rel="noopener noreferrer">
              <b>{i + 1}</b> {s.title || hostOf(s.url)}
            </a>
          ))}
        </div>
      )}
      {m.status === "done" && m.group_id && onRetry && (
        <div className="msg-actions">
          <button type="button" className="ghost" disabled={!canRetry} onClick={() => onRetry(m)}>
            <Icon name="refresh" /> Ответить заново
          </button>
        </div>
      )}
      {extra}
    </div>
  );
});

function hostOf(url: string): string {
  try {
    return new URL(url).hostname.replace(/^www\./, "");
  } catch {
    return url;
  }
}

function CompactMark({ m }: { m: ChatMessage }) {
  const count = typeof m.params?.count === "number" ? m.params.count : null;
  return (
    <div className="msg-divider" data-msg={m.id}>
      <span>Контекст сжат{count !== null ? `: ${count} → резюме` : ""}</span>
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
}: MessageListProps) {
  const scroller = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const el = scroller.current;
    if (el && stick.current) el.scrollTop = el.scrollHeight;
  }, [messages, compacting, stick]);

  return (
    <div
      ref={scroller}
      className="msg-scroll"
      onScroll={(e) => {
        const el = e.currentTarget;
        stick.current = el.scrollHeight - el.scrollTop - el.clientHeight < STICK_BOTTOM_PX;
      }}
    >
      <div className="msg-list" role="log" aria-live="polite">
        {messages.map((m) =>
          m.params?.compact ? (
            <CompactMark key={m.id} m={m} />
          ) : m.role === "user" ? (
            <Question key={m.id} m={m} />
          ) : (
            <Answer
              key={m.id}
              m={m}
              code={code}
              busy={busy}
              onRetry={onRetry}
              extra={renderAnswerExtra?.(m)}
            />
          ),
        )}
        {compacting && (
          <div className="msg-divider busy">
            <span>
              <span className="spinner" /> Сжимаю переписку…
            </span>
          </div>
        )}
      </div>
    </div>
  );
}
