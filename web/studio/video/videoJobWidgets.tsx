// The widgets the clip and dubbing tools share: the upload box, the start row, the progress and
// failure cards, the job header and the list of the user's jobs.
import { Icon } from "../../core/ui/icons";
import { ErrorLine } from "../../core/ui/kit/Field";
import { useRef } from "react";
import { mimeForName, onPathDrop } from "../../core/files";
import { pickedPath, pickOneFile, useVideoLimits, type PickedFile } from "../toolKit";
import { useDropArea } from "../widgets";
import {
  formatDateTime,
  formatDuration,
  formatSize,
  isJobRunning,
  jobStageText,
  languageName,
  pluralForm,
  ruNumber,
  timeLeftText,
  VIDEO_EXTENSIONS,
  type VideoLimits,
} from "../toolText";
import {
  CANCELLED_TEXT,
  type UploadState,
  type VideoJob,
  type VideoJobState,
  type VideoTool,
} from "./useVideoJob";

/** The per cent of an upload: 0 while the total is unknown, at most 100. */
export function uploadPercent(u: { sent: number; total: number }): number {
  return u.total > 0 ? Math.min(100, Math.round((u.sent / u.total) * 100)) : 0;
}

export function clipWord(n: number): string {
  return pluralForm(n, "клип", "клипа", "клипов");
}

/** The state part of a job's history row. */
export function jobStateText(job: VideoJob): string {
  if (job.status === "done") {
    if (job.tool === "clips") {
      const clips = job.result?.clips;
      const n = Array.isArray(clips) ? clips.length : 0;
      return `${n} ${clipWord(n)}`;
    }
    const lang = String(job.result?.lang ?? job.opts?.lang ?? "");
    return languageName(lang) ?? lang;
  }
  if (job.status === "error") return job.error === CANCELLED_TEXT ? "отменено" : "ошибка";
  if (job.status === "draft") return "не запущено";
  return `${jobStageText(job.tool, job.stage) ?? "в работе"} · ${Math.round(job.progress ?? 0)}%`;
}

/** The error line of a tool page. */
export function JobError({ err }: { err: { text: string } | null }) {
  return <ErrorLine error={err?.text} />;
}

export interface VideoDropBoxProps {
  tool: VideoTool;
  onFile: (file: PickedFile) => void;
  upload: UploadState | null;
  onAbort: () => void;
  limits: VideoLimits;
}

/**
 * A video dropped on the window or on the box: the first file only, as it is. In the desktop shell
 * its path goes on (a folder refused as the picker refuses it) and the upload streams it from disk;
 * a page drop passes the browser's file. Nothing is read here, and the tool's own limit applies
 * when the upload starts, not the chat's.
 */
function useVideoDrop(onFile: (file: PickedFile) => void) {
  const latest = useRef(onFile);
  latest.current = onFile;
  const dropped = async (path: string | undefined) => {
    const file = path ? await pickedPath(path, "Перетащите сам видеофайл") : null;
    if (file) latest.current(file);
  };
  return useDropArea(
    (setDragging) => onPathDrop((paths) => void dropped(paths[0]), setDragging),
    (files) => {
      const file = files[0]!;
      latest.current({ name: file.name, size: file.size, type: file.type || mimeForName(file.name), file });
    },
  );
}

export function VideoDropBox({ tool, onFile, upload, onAbort, limits }: VideoDropBoxProps) {
  const { dragging, area } = useVideoDrop(onFile);
  if (upload) {
    const pct = uploadPercent(upload);
    return (
      <div className="vt-upload" role="status">
        <strong>{upload.name}</strong>
        <span>
          {pct >= 100
            ? "Проверяю видео…"
            : "Загружаю… " +
              pct +
              "%" +
              (upload.total > 0 ? ` · ${formatSize(upload.sent)} из ${formatSize(upload.total)}` : "")}
        </span>
        <div className="vt-bar">
          <span style={{ width: pct + "%" }} />
        </div>
        {pct < 100 && (
          <button type="button" className="vt-link" onClick={onAbort}>
            Отменить загрузку
          </button>
        )}
      </div>
    );
  }
  const pick = async () => {
    const file = await pickOneFile("Видео", { name: "Видео", extensions: VIDEO_EXTENSIONS });
    if (file) onFile(file);
  };
  return (
    <button
      type="button"
      className={dragging ? "vt-drop over" : "vt-drop"}
      onClick={() => void pick()}
      {...area}
    >
      <Icon name="video" size={28} />
      <strong>
        {dragging
          ? "Отпустите - загрузим видео"
          : tool === "clips"
            ? "Загрузите длинное видео: подкаст, эфир, интервью"
            : "Загрузите видео с речью"}
      </strong>
      <span>
        {`Выберите файл или перетащите на окно. mp4, mov, webm, mkv - до ${ruNumber(limits.maxMb)} МБ и ${limits.maxMin} мин.`}
      </span>
    </button>
  );
}

export function JobStartRow({
  onStart,
  busy,
  onReset,
  label,
}: {
  tool: VideoTool;
  onStart: () => void;
  busy: boolean;
  onReset: () => void;
  label: string;
}) {
  return (
    <div className="vt-startrow">
      <button type="button" className="primary" onClick={onStart} disabled={busy}>
        {busy ? "Запускаю…" : label}
      </button>
      <button type="button" onClick={onReset}>
        Другое видео
      </button>
    </div>
  );
}

export function JobHeader({ job }: { job: VideoJob }) {
  return (
    <div className="vt-jobhead">
      <Icon name="video" size={18} />
      <strong>{job.name}</strong>
      <span>{formatDuration(job.duration)}</span>
    </div>
  );
}

/** A running job's bold line with its per cent and time left, and its bar (at least 2 %). */
export function ProgressLine({
  text,
  progress,
  eta,
}: {
  text: string;
  progress?: number;
  eta?: number | null;
}) {
  const pct = Math.round(progress ?? 0);
  const left = timeLeftText(eta);
  return (
    <>
      <div className="vt-progline">
        <strong>{text}</strong>
        <span>
          {pct}%{left ? " · " + left : ""}
        </span>
      </div>
      <div className="vt-bar">
        <span style={{ width: Math.max(2, pct) + "%" }} />
      </div>
    </>
  );
}

export function JobProgressCard({ job, onCancel }: { job: VideoJob; onCancel: () => void }) {
  const cancelling = job.status === "cancelling";
  return (
    <div className="vt-card" aria-live="polite">
      <JobHeader job={job} />
      <ProgressLine
        text={cancelling ? "Останавливаю…" : (jobStageText(job.tool, job.stage) ?? "Обрабатываю")}
        progress={job.progress}
        eta={job.eta}
      />
      <p className="vt-note">
        {(job.tool === "clips"
          ? "Длинное видео обрабатывается несколько минут."
          : "Дубляж занимает от пары минут до получаса - зависит от длины.") +
          " Приложение можно закрыть: пришлём уведомление в приложение и Telegram, а задача останется в списке ниже."}
      </p>
      {!cancelling && (
        <button type="button" className="vt-link" onClick={onCancel}>
          Остановить обработку
        </button>
      )}
    </div>
  );
}

export function JobFailedCard({ job, onReset }: { job: VideoJob; onReset: () => void }) {
  return (
    <div className="vt-card">
      <JobHeader job={job} />
      <p>
        <strong>{job.error === CANCELLED_TEXT ? "Задача отменена" : "Не получилось"}</strong>
        {job.error === CANCELLED_TEXT ? "" : " " + (job.error ?? "")}
      </p>
      <button type="button" className="primary" onClick={onReset}>
        Загрузить видео
      </button>
    </div>
  );
}

export interface JobHistoryProps {
  items: VideoJob[];
  current: string | null;
  onPick: (id: string) => void;
  onRemove: (id: string) => void;
  tool: VideoTool;
}

export function JobHistory({ items, current, onPick, onRemove }: JobHistoryProps) {
  return (
    <HistoryList
      title="Ваши задачи"
      rows={items.map((j) => ({
        id: j.id,
        name: j.name,
        line: `${formatDateTime(j.created_at)} · ${formatDuration(j.duration)} · ${jobStateText(j)}`,
        removable: !isJobRunning(j),
      }))}
      current={current}
      onPick={onPick}
      onRemove={onRemove}
    />
  );
}

export interface HistoryRow {
  id: string;
  name: string;
  line: string;
  removable: boolean;
}

/** A tool's list of earlier work: rows that open an item, the open one marked, with remove buttons. */
export function HistoryList({
  title,
  rows,
  current,
  onPick,
  onRemove,
}: {
  title: string;
  rows: HistoryRow[];
  current: string | null;
  onPick: (id: string) => void;
  onRemove: (id: string) => void;
}) {
  if (rows.length === 0) return null;
  return (
    <section className="vt-history">
      <h3>{title}</h3>
      <ul>
        {rows.map((r) => (
          <li key={r.id} className={r.id === current ? "on" : undefined}>
            <button type="button" className="vt-histpick" onClick={() => onPick(r.id)}>
              <strong>{r.name}</strong>
              <small>{r.line}</small>
            </button>
            {r.removable && (
              <button
                type="button"
                className="vt-iconbtn"
                aria-label="Убрать из списка"
                title="Убрать из списка"
                onClick={() => onRemove(r.id)}
              >
                <Icon name="trash" size={15} />
              </button>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}

/** A tool page without a job: the upload box and its error line. */
export function ToolUpload({ tool, v }: { tool: VideoTool; v: VideoJobState }) {
  const limits = useVideoLimits();
  return (
    <>
      <VideoDropBox
        tool={tool}
        upload={v.upload}
        onAbort={v.abortUpload}
        onFile={(f) => void v.send(f, limits.maxMb)}
        limits={limits}
      />
      <JobError err={v.err} />
    </>
  );
}

/** The tool's job list; picking a job opens it and scrolls the page to the top. */
export function ToolHistory({
  tool,
  v,
  onScrollTop,
}: {
  tool: VideoTool;
  v: VideoJobState;
  onScrollTop?: () => void;
}) {
  return (
    <JobHistory
      tool={tool}
      items={v.history}
      current={v.job?.id ?? null}
      onPick={(id) => {
        void v.open(id);
        onScrollTop?.();
      }}
      onRemove={(id) => void v.remove(id)}
    />
  );
}
