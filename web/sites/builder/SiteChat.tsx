// The site chat's messages: the answers without their files (the files show as chips that open their
// page or the code), the user's messages with their photos, and the manual edits as one short line.
import { useMemo, type MouseEvent } from "react";
import { openExternal } from "../../core/desktop";
import { absoluteUrl } from "../../core/service/origins";
import { renderMarkdown } from "../../core/text/markdown";
import { MarkdownView } from "../../core/text/MarkdownView";
import { Icon } from "../../core/ui/icons";
import type { ChatMessage } from "../../core/types";
import { isOpenableUrl } from "./messages";
import { splitAnswer } from "../projectFiles";
import type { SiteImageRun } from "./siteTurn";
import { MANUAL_MARK } from "./versions";
import "../../chat/chat.css";

const PAGE_PATH = /\.html?$/i;

export interface SiteAnswerProps {
  m: ChatMessage;
  run: SiteImageRun | null;
  busy: boolean;
  onPage: (path: string) => void;
  onCode: () => void;
  onContinue: () => void;
}

/**
 * A click on a link of an answer: an outside one opens in the system browser, any other (a page of
 * the site, a relative path, an anchor) opens nothing, so the app's window never goes to it.
 */
function openLinks(e: MouseEvent<HTMLElement>) {
  const a = (e.target as HTMLElement).closest?.("a");
  if (!a) return;
  e.preventDefault();
  const href = (a.getAttribute("href") ?? "").trim();
  if (isOpenableUrl(href)) void openExternal(href);
}

export function SiteAnswer({ m, run, busy, onPage, onCode, onContinue }: SiteAnswerProps) {
  const streaming = m.status === "streaming";
  const split = useMemo(() => splitAnswer(m.content ?? ""), [m.content]);
  const html = useMemo(
    () => (split.text ? renderMarkdown(split.text, null, false, streaming) : ""),
    [split.text, streaming],
  );
  return (
    <article className="sb-answer" aria-label="Ответ">
      {streaming && !m.content && (
        <span className="typing" aria-label="Пишет">
          <i />
          <i />
          <i />
        </span>
      )}
      {html && <MarkdownView className="sb-md md" onClick={openLinks} html={html} />}
      {(split.paths.length > 0 || split.writing) && (
        <div className="sb-chips">
          {split.paths.map((p) => (
            <button
              key={p}
              type="button"
              className="sb-chip"
              onClick={() => (PAGE_PATH.test(p) ? onPage(p) : onCode())}
            >
              <Icon name="file" size={13} />
              {p}
            </button>
          ))}
          {split.writing && (
            <span className="sb-chip is-writing">
              <span className="spinner" />
              {"Пишу " + split.writing + "…"}
            </span>
          )}
        </div>
      )}
      {m.status === "error" && <p className="sb-error">{m.error || "Ошибка"}</p>}
      {m.params?.cut === true && (
        <button type="button" className="sp-sm" disabled={busy} onClick={onContinue}>
          Продолжить
        </button>
      )}
      {run && run.id === m.id && run.t && (
        <div className="sb-run" role="status">
          <span>{run.t}</span>
          {typeof run.n === "number" && run.n > 0 && (
            <progress max={run.n} value={Math.min(run.n, run.done ?? 0)} />
          )}
        </div>
      )}
    </article>
  );
}

const timeFormat = new Intl.DateTimeFormat("ru-RU", { hour: "2-digit", minute: "2-digit" });

function UserMessage({ m }: { m: ChatMessage }) {
  const shown = (m.attachments ?? []).filter((a) => !a.gen);
  return (
    <article className="sb-user" aria-label="Вы">
      {shown.length > 0 && (
        <div className="sb-user-atts">
          {shown.map((a, i) =>
            a.type?.startsWith("image/") ? (
              <img key={i} src={absoluteUrl(a.url)} alt={a.name} />
            ) : (
              <span key={i} className="sb-chip">
                <Icon name="file" size={13} />
                {a.name}
              </span>
            ),
          )}
        </div>
      )}
      {m.content && <p>{m.content}</p>}
    </article>
  );
}

export interface SiteChatProps extends Omit<SiteAnswerProps, "m"> {
  messages: ReadonlyArray<ChatMessage>;
}

/** The messages in order; the answer right after a manual edit is that edit's own and not shown. */
export function SiteChat({ messages, ...answer }: SiteChatProps) {
  const items = [];
  for (let i = 0; i < messages.length; i++) {
    const m = messages[i];
    if (m.role === "user" && m.content.startsWith(MANUAL_MARK)) {
      items.push(
        <div key={m.id} className="sb-edit-line">
          <Icon name="pencil" size={13} />
          <span>{m.content.slice(MANUAL_MARK.length)}</span>
          <time>{timeFormat.format(new Date(m.created_at))}</time>
        </div>,
      );
      if (messages[i + 1]?.role === "assistant") i++;
    } else if (m.role === "user") items.push(<UserMessage key={m.id} m={m} />);
    else items.push(<SiteAnswer key={m.id} m={m} {...answer} />);
  }
  return <>{items}</>;
}
