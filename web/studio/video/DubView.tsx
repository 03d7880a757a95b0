// "Дубляж": the speech of an uploaded video translated and voiced anew, with subtitle files of the
// translation and of the original. Upload, progress and the job list are the shared widgets'.
import { absoluteUrl } from "../../core/service/origins";
import { modelsById } from "../../core/catalog";
import type { CatalogModel } from "../../core/catalog/types";
import { ToolCheckbox, useSaveWithProgress } from "../toolKit";
import { Segmented } from "../../core/ui/kit/Segmented";
import {
  formatDuration,
  isJobRunning,
  LANGUAGES,
  languageName,
  toolFileName,
  TOOL_VOICE_MODELS,
} from "../toolText";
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
import { Row } from "./ClipsView";
import { SampleButton, stopSample, voicePreviewPath } from "../voices/voiceSamples";

export const AUTO_VOICE_TEXT = "Подобрать по голосу спикера";

/** The speech models the catalogue has, in the tools' order. */
export function dubModels(byId: Record<string, CatalogModel | undefined> = modelsById): CatalogModel[] {
  return TOOL_VOICE_MODELS.map((id) => byId[id]).filter((m): m is CatalogModel => !!m);
}

const baseOf = (name: string) => toolFileName(name.replace(/\.[^.]+$/, ""));

/** The names the three downloads are saved under. */
export function dubFileNames(jobName: string, lang: string) {
  const base = baseOf(jobName);
  const language = languageName(lang) ?? lang;
  return {
    video: `${base} - ${language}.mp4`,
    translation: `${base} - ${language}.srt`,
    original: `${base} - оригинал.srt`,
  };
}

/** "Голоса: спикер 1 - Rachel, спикер 2 - Adam." with the model's names where it lists them. */
export function voicesLine(voices: Record<string, string>, model: CatalogModel | undefined): string | null {
  const entries = Object.entries(voices);
  if (entries.length === 0) return null;
  const nameOf = (id: string) => model?.media?.voices?.find((v) => v.id === id)?.name ?? id;
  return "Голоса: " + entries.map(([n, id]) => `спикер ${n} - ${nameOf(id)}`).join(", ") + ".";
}

function DubForm({ v }: { v: ReturnType<typeof useVideoJob> }) {
  const job = v.job as VideoJob;
  const o = v.opts ?? {};
  const set = (patch: Record<string, unknown>) => v.setOpts({ ...o, ...patch });
  const models = dubModels();
  const modelId = String(o.voiceModel ?? models[0]?.id ?? "");
  const model = modelsById[modelId];
  const voice = String(o.voice ?? "auto");
  const voices = model?.media?.voices ?? [];
  const chosen = voices.find((x) => x.id === voice);
  const canSample = voice !== "auto" && (!!model?.media?.preview || !!chosen?.preview);
  const mode = o.mode === "replace" ? "replace" : "duck";
  return (
    <div className="vt-form">
      <JobHeader job={job} />
      <Row
        label="Перевести на"
        hint="Язык оригинала определим сами. Перевод подгоняется по длине под каждую реплику."
      >
        <select
          aria-label="Перевести на"
          value={String(o.lang ?? "en")}
          onChange={(e) => set({ lang: e.currentTarget.value })}
        >
          {LANGUAGES.map((l) => (
            <option key={l.code} value={l.code}>
              {l.name}
            </option>
          ))}
        </select>
      </Row>
      <Row label="Озвучка">
        <Segmented
          className="st-seg"
          label="Озвучка"
          value={modelId}
          onChange={(id) => {
            stopSample();
            set({ voiceModel: id, voice: "auto" });
          }}
          options={models.map((m) => [m.id, m.name] as const)}
        />
      </Row>
      <Row
        label="Голос"
        hint={
          (voice === "auto"
            ? "Мужской или женский по оригиналу, разным спикерам - разные голоса. "
            : "Один голос для всех спикеров. ") + "Клонирования голоса пока нет - подбираем похожий."
        }
      >
        <div className="vt-voice">
          <select
            aria-label="Голос"
            value={voice}
            onChange={(e) => {
              stopSample();
              set({ voice: e.currentTarget.value });
            }}
          >
            <option value="auto">{AUTO_VOICE_TEXT}</option>
            {voices.map((x) => (
              <option key={x.id} value={x.id}>
                {x.note ? `${x.name} - ${x.note}` : x.name}
              </option>
            ))}
          </select>
          {canSample && (
            <SampleButton k={"dub:" + modelId + ":" + voice} path={voicePreviewPath(modelId, voice)} />
          )}
        </div>
      </Row>
      <Row
        label="Оригинальный звук"
        hint={
          mode === "duck"
            ? "Музыка и шумы остаются, оригинальная речь звучит тихо - как в закадровом переводе."
            : "Остаётся только перевод: без музыки и фоновых звуков оригинала."
        }
      >
        <Segmented
          className="st-seg"
          label="Оригинальный звук"
          value={mode}
          onChange={(m) => set({ mode: m })}
          options={[
            ["duck", "Приглушить под новым голосом"],
            ["replace", "Только новый голос"],
          ]}
        />
      </Row>
      <ToolCheckbox
        label="Вшить субтитры перевода в видео"
        checked={!!o.burn}
        onChange={(c) => set({ burn: c })}
      />
      <JobError err={v.err} />
      <JobStartRow
        tool="dub"
        label="Сделать дубляж"
        busy={v.busy}
        onStart={() => void v.start()}
        onReset={v.reset}
      />
    </div>
  );
}

function DubResult({ job, onReset }: { job: VideoJob; onReset: () => void }) {
  const saver = useSaveWithProgress();
  const r = (job.result ?? {}) as {
    video?: string;
    poster?: string;
    lang?: string;
    voices?: Record<string, string>;
  };
  const lang = String(r.lang ?? job.opts?.lang ?? "");
  const names = dubFileNames(job.name, lang);
  const tr = jobPath(job.id, "/srt?lang=tr");
  const src = jobPath(job.id, "/srt?lang=src");
  const line =
    r.voices && typeof r.voices === "object"
      ? voicesLine(r.voices, modelsById[String(job.opts?.voiceModel ?? "")])
      : null;
  const button = (key: string, url: string | null, name: string, text: string) =>
    url && (
      <button type="button" disabled={saver.busy} onClick={() => void saver.save(key, url, name)}>
        {saver.label(key, text)}
      </button>
    );
  return (
    <section className="vt-result">
      <div className="vt-resulthead">
        <div>
          <h3>Дубляж готов: {languageName(lang) ?? lang}</h3>
          <small className="vt-hint">
            {job.name} · {formatDuration(job.duration)}
          </small>
        </div>
        <button type="button" onClick={onReset}>
          Новое видео
        </button>
      </div>
      <video
        className="vt-dubvideo"
        controls
        preload="metadata"
        poster={r.poster ? absoluteUrl(r.poster) : undefined}
        src={r.video ? absoluteUrl(r.video) : undefined}
      />
      <div className="vt-actions">
        {button("video", r.video ?? null, names.video, "Сохранить видео")}
        {button("tr", tr, names.translation, "Субтитры перевода .srt")}
        {button("src", src, names.original, "Субтитры оригинала .srt")}
      </div>
      {line && <p className="vt-hint">{line}</p>}
    </section>
  );
}

export function DubView({ jobId, onScrollTop }: { jobId: string | null; onScrollTop?: () => void }) {
  const v = useVideoJob("dub", jobId);
  const job = v.job;
  return (
    <div className="vt-page">
      <h2>Дубляж видео</h2>
      <p className="vt-intro">
        Речь в видео - перевод на другой язык и новая озвучка. Перевод подгоняется под длину каждой реплики,
        голос подбирается по полу спикера, оригинальный звук приглушается под новым голосом. Субтитры .srt - в
        подарок.
      </p>
      {!job && <ToolUpload tool="dub" v={v} />}
      {job?.status === "draft" && v.opts && <DubForm v={v} />}
      {job && isJobRunning(job) && <JobProgressCard job={job} onCancel={() => void v.cancel()} />}
      {job?.status === "error" && <JobFailedCard job={job} onReset={v.reset} />}
      {job?.status === "done" && !!job.result?.video && <DubResult job={job} onReset={v.reset} />}
      {job && job.status !== "draft" && job.status !== "done" && <JobError err={v.err} />}
      <ToolHistory tool="dub" v={v} onScrollTop={onScrollTop} />
    </div>
  );
}
