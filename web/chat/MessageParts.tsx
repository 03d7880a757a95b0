// The smaller parts of the message list: the pager of variants and versions, the compaction
// divider, media tiles with their save and open actions, and the step logs of the agent and of the
// service's tools.
import { useState } from "react";
import { useTimer } from "../core/service/clock";
import { absoluteUrl } from "../core/service/origins";
import { openUrlFile, saveFile } from "../core/service/transfers";
import { showToast } from "../core/events";
import { Icon } from "../core/ui/icons";
import { renderMarkdown } from "../core/text/markdown";
import { MarkdownView } from "../core/text/MarkdownView";
import type { ChatMessage, MediaEntry } from "../core/types";
import { AudioPlayer } from "./AudioPlayer";
import { STEP_MARKS, describeAgentStep, type AgentLogStatus } from "./agent/tools";
import { compactLabel, mediaFileName } from "./threads";
import { IconButton } from "../core/ui/kit/IconButton";

export const COPIED_MS = 1_500;

/** A flag that is true for 1.5 s after `flash()`. */
export function useFlash(): [boolean, () => void] {
  const [on, setOn] = useState(false);
  const timer = useTimer();
  const flash = () => {
    setOn(true);
    timer.start(COPIED_MS, () => setOn(false));
  };
  return [on, flash];
}

export interface PagerProps {
  n: number;
  total: number;
  onGo: (n: number) => void;
  disabled?: boolean;
  label: string;
  fmt?: (n: number, total: number) => string;
}

export function Pager({ n, total, onGo, disabled = false, label, fmt }: PagerProps) {
  return (
    <span className="pager" role="group" aria-label={label}>
      <IconButton
        label="Предыдущий вариант"
        hint="Предыдущий"
        icon="chevronLeft"
        size={14}
        disabled={disabled || n <= 1}
        onClick={() => onGo(n - 1)}
      />
      <span className="pager-n">{fmt ? fmt(n, total) : `${n} / ${total}`}</span>
      <IconButton
        label="Следующий вариант"
        hint="Следующий"
        icon="chevronRight"
        size={14}
        disabled={disabled || n >= total}
        onClick={() => onGo(n + 1)}
      />
    </span>
  );
}

export function CompactDivider({ m }: { m: ChatMessage }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="msg-compact" data-msg={m.id}>
      <div className="msg-divider">
        <span>
          <Icon name="compress" size={14} /> {compactLabel(m.params)}
        </span>
      </div>
      {m.content && (
        <div className="msg-compact-row">
          <button type="button" className="ghost" aria-expanded={open} onClick={() => setOpen(!open)}>
            {open ? "Скрыть резюме" : "Показать резюме"}
          </button>
        </div>
      )}
      {open && (
        <div className="msg-compact-body">
          <MarkdownView className="md selectable" html={renderMarkdown(m.content)} />
          <p className="msg-note">
            Модель видит это резюме и сообщения ниже. Сообщения выше остаются для вас, но в контекст больше не
            идут.
          </p>
        </div>
      )}
    </div>
  );
}

const SLOW_OPEN = /\.(mp4|mov|webm|wav)$/i;

export function MediaActions({ url, name }: { url: string; name: string }) {
  const save = async () => {
    try {
      if (await saveFile(url, name)) showToast("Сохранено");
    } catch (e) {
      showToast(e);
    }
  };
  const open = async () => {
    if (SLOW_OPEN.test(name)) showToast("Открываем…");
    try {
      await openUrlFile(url, name);
    } catch (e) {
      showToast(e);
    }
  };
  return (
    <span className="media-actions">
      <button type="button" className="ghost" onClick={() => void save()}>
        <Icon name="download" size={14} /> Сохранить как…
      </button>
      <button type="button" className="ghost" onClick={() => void open()}>
        <Icon name="openNew" size={14} /> Открыть
      </button>
    </span>
  );
}

export function MediaTile({ x }: { x: MediaEntry }) {
  const url = absoluteUrl(x.url);
  const [name] = useState(() => mediaFileName(x, Date.now()));
  if (x.type === "audio") {
    return (
      <div className="media-tile audio">
        <AudioPlayer
          src={url}
          title={x.title || "Трек"}
          cover={x.cover && absoluteUrl(x.cover)}
          length={x.ref?.dur}
          actions={<MediaActions url={url} name={name} />}
        />
      </div>
    );
  }
  return (
    <figure className="media-tile">
      {x.type === "video" ? (
        <video src={url} controls playsInline />
      ) : (
        <img
          src={url}
          alt={x.title ?? ""}
          title="Дважды щёлкните, чтобы открыть"
          onDoubleClick={() => void openUrlFile(url, name).catch((e: unknown) => showToast(e))}
        />
      )}
      <figcaption className="media-cap">
        {x.title && <span className="media-title">{x.title}</span>}
        <MediaActions url={url} name={name} />
      </figcaption>
    </figure>
  );
}

interface LogEntry {
  id?: string;
  name?: string;
  input?: Record<string, unknown>;
  status?: string;
  note?: string;
}

const entriesOf = (log: unknown): LogEntry[] =>
  Array.isArray(log) ? log.filter((e): e is LogEntry => !!e && typeof e === "object") : [];

const markOf = (status: string | undefined) => STEP_MARKS[(status ?? "pending") as AgentLogStatus] ?? "…";

function StepLog({
  title,
  entries,
  live,
  line,
}: {
  title: string;
  entries: LogEntry[];
  live: boolean;
  line: (e: LogEntry) => string;
}) {
  if (entries.length === 0) return null;
  return (
    <details className="step-log" open={live || undefined}>
      <summary>
        {title}
        {entries.length}
      </summary>
      <ol>
        {entries.map((e, i) => (
          <li key={e.id ?? i} className={e.status ?? "pending"}>
            <span className="step-mark" aria-hidden="true">
              {markOf(e.status)}
            </span>
            <span className="step-line">{line(e)}</span>
            {e.status !== "ok" && e.note && <span className="step-note"> - {e.note}</span>}
          </li>
        ))}
      </ol>
    </details>
  );
}

export function AgentStepLog({ log, live }: { log: unknown; live: boolean }) {
  return (
    <StepLog
      title="Действия в браузере: "
      entries={entriesOf(log)}
      live={live}
      line={(e) => describeAgentStep(e.name ?? "", e.input ?? {})}
    />
  );
}

/** A service tool's line: its name and its first three inputs, values cut to 60 characters. */
export function serviceToolLine(e: { name?: string; input?: Record<string, unknown> }): string {
  const input = Object.entries(e.input ?? {}).slice(0, 3);
  const shown = input.map(([k, v]) => {
    const text = typeof v === "string" ? v : JSON.stringify(v);
    return `${k}: ${Array.from(text ?? "")
      .slice(0, 60)
      .join("")}`;
  });
  return (e.name ?? "") + (shown.length ? " (" + shown.join(", ") + ")" : "");
}

export function ServiceToolLog({ log, live }: { log: unknown; live: boolean }) {
  return (
    <StepLog title="Инструменты сервисов: " entries={entriesOf(log)} live={live} line={serviceToolLine} />
  );
}
