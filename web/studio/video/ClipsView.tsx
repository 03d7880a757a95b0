// "Нарезка": short vertical clips cut from one long video. The options of a draft job, the clips
// as they render, and their downloads; upload, progress and the job list are the shared widgets'.
import { useRadioGroup } from "../../core/ui/kit/useRadioGroup";
import { useEffect, useState, type ReactNode } from "react";
import { showToast } from "../../core/events";
import { useTimer } from "../../core/service/clock";
import { absoluteUrl } from "../../core/service/origins";
import { ToolCheckbox, useSaveWithProgress } from "../toolKit";
import { FieldGroup } from "../../core/ui/kit/Field";
import { Segmented } from "../../core/ui/kit/Segmented";
import { isJobRunning, SUBTITLE_POSITIONS, SUBTITLE_STYLES, toolFileName } from "../toolText";
import { jobPath, useVideoJob, type VideoJob } from "./useVideoJob";
import {
  JobError,
  JobFailedCard,
  JobHeader,
  JobProgressCard,
  JobStartRow,
  ToolHistory,
  ToolUpload,
} from "./videoJobWidgets";
import { pluralForm } from "../toolText";
import { BrandStylePanel } from "./BrandStylePanel";

export interface Clip {
  i: number;
  url: string;
  poster?: string;
  start: number;
  end: number;
  title?: string;
  hook?: string;
  description?: string;
  hashtags?: string[];
}

/** The most clips a video allows: one per 30 s, between 1 and 10 (10 with no video). */
export function clipLimit(duration: number | null | undefined): number {
  if (duration === null || duration === undefined) return 10;
  return Math.max(1, Math.min(10, Math.floor(duration / 30)));
}

const two = (n: number) => String(n).padStart(2, "0");

/** m:ss, or h:mm:ss from an hour on. */
export function clipTime(s: number): string {
  const t = Math.max(0, Math.floor(s));
  const h = Math.floor(t / 3600);
  const m = Math.floor((t % 3600) / 60);
  return h > 0 ? `${h}:${two(m)}:${two(t % 60)}` : `${m}:${two(t % 60)}`;
}

/** The name a clip is saved under: "03 Title.mp4". */
export function clipFileName(clip: Clip): string {
  return `${two(clip.i + 1)} ${toolFileName(clip.title ?? "")}.mp4`;
}

const baseName = (name: string) => name.replace(/\.[^.]+$/, "");

export function zipFileName(jobName: string): string {
  return `Клипы - ${toolFileName(baseName(jobName))}.zip`;
}

/** The text "Подпись и хэштеги" copies. */
export function captionText(clip: Clip): string {
  return [clip.title ?? "", clip.description ?? "", (clip.hashtags ?? []).join(" ")].join("\n\n").trim();
}

export function clipsOf(job: VideoJob | null): Clip[] {
  const list = job?.result?.clips;
  return Array.isArray(list) ? (list as Clip[]) : [];
}

export function Row({ label, children, hint }: { label: ReactNode; children: ReactNode; hint?: ReactNode }) {
  return (
    <FieldGroup className="vt-row" label={label}>
      <div className="vt-control">
        {children}
        {hint && <p className="vt-hint">{hint}</p>}
      </div>
    </FieldGroup>
  );
}

function StyleSample({ style }: { style: string }) {
  return (
    <span className={"vt-sample vt-sample-" + style} aria-hidden="true">
      как <mark>это</mark> звучит
    </span>
  );
}

function ClipsForm({ v }: { v: ReturnType<typeof useVideoJob> }) {
  const job = v.job as VideoJob;
  const o = v.opts ?? {};
  const set = (k: string, value: unknown) => v.setOpts({ ...o, [k]: value });
  const limit = clipLimit(job.duration);
  const count = Math.min(limit, Math.max(1, Number(o.count) || 1));
  // The count sent is the count shown: options over the video's limit are brought within it.
  const given = o.count;
  useEffect(() => {
    if (v.opts && Number(given) !== count) v.setOpts({ ...v.opts, count });
  }, [given, count, v]);
  const subs = String(o.subs ?? "word");
  const subsOn = subs !== "none";
  const styles = useRadioGroup({
    label: "Стиль субтитров",
    values: SUBTITLE_STYLES.map((s) => s.id),
    value: o.style ?? "classic",
    onChange: (id) => set("style", id),
  });
  const brandOn = o.brand !== false;
  return (
    <div className="vt-form">
      <JobHeader job={job} />
      <Row
        label={"Сколько клипов: " + count}
        hint={`Каждый - законченная мысль на 30-90 секунд с цепляющим началом. Выбирает ${v.quote?.model || "модель"} по расшифровке.`}
      >
        <input
          type="range"
          aria-label="Сколько клипов"
          min={1}
          max={limit}
          step={1}
          value={count}
          onChange={(e) => set("count", Number(e.currentTarget.value))}
        />
      </Row>
      <Row
        label="Кадр 9:16"
        hint={
          o.fit === "blur"
            ? "Кадр не обрезается - подходит для экрана, слайдов и нескольких людей в кадре."
            : "Для записей, где говорящий в центре кадра."
        }
      >
        <Segmented
          className="st-seg"
          label="Кадр 9:16"
          value={o.fit === "blur" ? "blur" : "crop"}
          onChange={(x) => set("fit", x)}
          options={[
            ["crop", "Обрезать по центру"],
            ["blur", "Целиком на размытом фоне"],
          ]}
        />
      </Row>
      <Row label="Субтитры">
        <Segmented
          className="st-seg"
          label="Субтитры"
          value={subs as "word" | "phrase" | "none"}
          onChange={(x) => set("subs", x)}
          options={[
            ["word", "По словам"],
            ["phrase", "Фразами"],
            ["none", "Без субтитров"],
          ]}
        />
      </Row>
      {subsOn && (
        <Row label="Стиль субтитров">
          <div className="vt-styles" {...styles.group}>
            {SUBTITLE_STYLES.map((s, i) => (
              <button key={s.id} type="button" {...styles.item(i)}>
                <StyleSample style={s.id} />
                <span>{s.label}</span>
              </button>
            ))}
          </div>
        </Row>
      )}
      {subsOn && (
        <Row label="Положение субтитров">
          <Segmented
            className="st-seg"
            label="Положение субтитров"
            value={String(o.subPos ?? "bottom")}
            onChange={(x) => set("subPos", x)}
            options={SUBTITLE_POSITIONS.map((p) => [p.id, p.label] as const)}
          />
        </Row>
      )}
      <details className="vt-brand" open={!!o.brand}>
        <summary>
          Фирменный стиль <small>{brandOn ? "логотип, шрифт и цвета" : "выключен для этих клипов"}</small>
        </summary>
        <ToolCheckbox label="Применить к этим клипам" checked={brandOn} onChange={(c) => set("brand", c)} />
        <BrandStylePanel
          style={String(o.style ?? "classic")}
          mode={subs === "phrase" ? "phrase" : "word"}
          caps={!!o.caps}
          format="9:16"
          pos={String(o.subPos ?? "bottom")}
        />
      </details>
      <div className="vt-checks">
        <ToolCheckbox label="Заголовок клипа сверху" checked={!!o.title} onChange={(c) => set("title", c)} />
        {subsOn && (
          <ToolCheckbox label="Субтитры заглавными" checked={!!o.caps} onChange={(c) => set("caps", c)} />
        )}
      </div>
      <JobError err={v.err} />
      <JobStartRow
        tool="clips"
        label="Сделать клипы"
        busy={v.busy}
        onStart={() => void v.start()}
        onReset={v.reset}
      />
    </div>
  );
}

function ClipCard({ clip, saver }: { clip: Clip; saver: ReturnType<typeof useSaveWithProgress> }) {
  const [copied, setCopied] = useState(false);
  const copiedMark = useTimer();
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(captionText(clip));
      setCopied(true);
      copiedMark.start(1500, () => setCopied(false));
    } catch {
      showToast("Не удалось скопировать");
    }
  };
  const key = "clip-" + clip.i;
  return (
    <li className="vt-clip">
      <video
        controls
        preload="none"
        poster={clip.poster ? absoluteUrl(clip.poster) : undefined}
        src={absoluteUrl(clip.url)}
      />
      <div className="vt-clipbody">
        <small>
          Клип {clip.i + 1} · {clipTime(clip.start)}-{clipTime(clip.end)} ·{" "}
          {Math.round(clip.end - clip.start)} с
        </small>
        <strong>{clip.title}</strong>
        {clip.hook && <p>«{clip.hook}»</p>}
        {clip.description && <p>{clip.description}</p>}
        {clip.hashtags && clip.hashtags.length > 0 && <p className="vt-tags">{clip.hashtags.join(" ")}</p>}
        <div className="vt-actions">
          <button
            type="button"
            disabled={saver.busy}
            onClick={() => void saver.save(key, clip.url, clipFileName(clip))}
          >
            {saver.label(key, "Сохранить")}
          </button>
          <button type="button" onClick={() => void copy()}>
            {copied ? "Скопировано" : "Подпись и хэштеги"}
          </button>
        </div>
      </div>
    </li>
  );
}

function ClipsResult({ job, onReset }: { job: VideoJob; onReset: () => void }) {
  const saver = useSaveWithProgress();
  const clips = clipsOf(job);
  const done = job.status === "done";
  const zip = jobPath(job.id, "/zip");
  return (
    <section className="vt-result">
      <div className="vt-resulthead">
        <h3>
          {done
            ? `${clips.length} ${pluralForm(clips.length, "клип готов", "клипа готовы", "клипов готовы")}`
            : `Готово ${clips.length} из ${job.opts?.count ?? "?"}`}
        </h3>
        {done && (
          <div className="vt-actions">
            {zip && (
              <button
                type="button"
                className="primary"
                disabled={saver.busy}
                onClick={() => void saver.save("zip", zip, zipFileName(job.name))}
              >
                {saver.label("zip", "Сохранить все (zip)")}
              </button>
            )}
            <button type="button" onClick={onReset}>
              Новое видео
            </button>
          </div>
        )}
      </div>
      <ol className="vt-clips">
        {clips.map((c) => (
          <ClipCard key={c.i} clip={c} saver={saver} />
        ))}
      </ol>
    </section>
  );
}

export interface ClipsViewProps {
  jobId: string | null;
  onScrollTop?: () => void;
}

export function ClipsView({ jobId, onScrollTop }: ClipsViewProps) {
  const v = useVideoJob("clips", jobId);
  const job = v.job;
  const draft = job?.status === "draft" && !!v.opts;
  const running = isJobRunning(job);
  const hasClips = clipsOf(job).length > 0;
  return (
    <div className="vt-page">
      <h2>Нарезка на Reels и Shorts</h2>
      <p className="vt-intro">
        Длинное видео - 5-10 коротких вертикальных клипов. Модель читает расшифровку и выбирает законченные
        моменты на 30-90 секунд с цепляющим началом, а мы собираем 9:16 с субтитрами по словам, заголовком и
        подписью с хэштегами.
      </p>
      {!job && <ToolUpload tool="clips" v={v} />}
      {draft && <ClipsForm v={v} />}
      {job && running && <JobProgressCard job={job} onCancel={() => void v.cancel()} />}
      {job?.status === "error" && <JobFailedCard job={job} onReset={v.reset} />}
      {job && (job.status === "done" || (running && hasClips)) && <ClipsResult job={job} onReset={v.reset} />}
      {job && job.status !== "draft" && <JobError err={v.err} />}
      <ToolHistory tool="clips" v={v} onScrollTop={onScrollTop} />
    </div>
  );
}
