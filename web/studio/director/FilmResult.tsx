// A director's film while it runs, when it failed and when it is done, with re-voicing and
// reshooting scene by scene.
import { useState } from "react";
import { absoluteUrl } from "../../core/service/origins";
import { NarratorVoicePicker, type NarratorChoice } from "./NarratorVoicePicker";
import { stopSample } from "../voices/voiceSamples";
import {
  backupVoiceText,
  characterCount,
  failedText,
  failedTitle,
  noVoiceTitle,
  partialText,
  revoiceMissingLabel,
  runningLine,
  scenePatch,
  secondsLabel,
  type DirectorJob,
  type DirectorOptions,
  type DirectorScene,
  type DirectorScript,
} from "./director";
import { ToolCheckbox, useSaveWithProgress } from "../toolKit";
import { formatSeconds, toolFileName } from "../toolText";
import { JobError, ProgressLine } from "../video/videoJobWidgets";
import { Field } from "../../core/ui/kit/Field";
import type { Err, Busy } from "./requests";

function sceneState(job: DirectorJob, i: number): { cls: string; text: string } {
  const st = job.scenes?.[i]?.st ?? "";
  if (job.redo?.includes(i)) {
    return { cls: "waiting", text: job.redoMode === "voice" ? "озвучивается" : "снимается" };
  }
  if (st === "done") return { cls: "done", text: "готова" };
  if (st === "error") return { cls: "error", text: "не снялась" };
  return { cls: st === "running" ? "running" : "waiting", text: "снимается" };
}

export function RunningFilm({
  job,
  err,
  cancelling,
  onCancel,
}: {
  job: DirectorJob;
  err: Err;
  cancelling: boolean;
  onCancel: () => void;
}) {
  const n = job.scenes?.length ?? 0;
  return (
    <section className="vt-card" aria-live="polite">
      <ProgressLine text={runningLine(job)} progress={job.progress} eta={job.eta} />
      {n > 0 && (
        <ol className="dr-marks" aria-label="Сцены">
          {Array.from({ length: n }, (_, i) => {
            const st = sceneState(job, i);
            return (
              <li key={i} className={st.cls} title={`Сцена ${i + 1}: ${st.text}`}>
                {i + 1}
              </li>
            );
          })}
        </ol>
      )}
      <p className="vt-note">
        Обычно ролик готов за 5-10 минут: сцены, диктор и музыка делаются одновременно, потом монтаж. Если у
        поставщика сбой, дольше - этап и время видно выше. Приложение можно закрыть - пришлём уведомление в
        приложение и Telegram.
      </p>
      {job.status !== "cancelling" && (
        <button type="button" className="vt-link" disabled={cancelling} onClick={onCancel}>
          Остановить съёмку
        </button>
      )}
      <JobError err={err} />
    </section>
  );
}

export function FailedFilm({ job, onReset }: { job: DirectorJob; onReset: () => void }) {
  const text = failedText(job.error);
  return (
    <section className="vt-card">
      <strong>{failedTitle(job.error)}</strong>
      {text && <p>{text}</p>}
      <div className="vt-startrow">
        <button type="button" className="primary" onClick={onReset}>
          Новая идея
        </button>
      </div>
    </section>
  );
}

interface ResultProps {
  job: DirectorJob;
  script: DirectorScript;
  o: DirectorOptions;
  busy: Busy;
  err: Err;
  onReset: () => void;
  onRevoice: (scenes: number[] | undefined, v?: NarratorChoice) => Promise<boolean>;
  onRedo: (i: number, patch: Partial<DirectorScene>) => Promise<boolean>;
  onRedoAll: () => void;
}

export function FinishedFilm({
  job,
  script,
  o,
  busy,
  err,
  onReset,
  onRevoice,
  onRedo,
  onRedoAll,
}: ResultProps) {
  const saver = useSaveWithProgress();
  const r = job.result ?? {};
  const noVoice = r.noVoice ?? [];
  const backup = r.backupVoice ?? [];
  const voiced = script.scenes.flatMap((s, i) => (s.voice.trim() ? [i] : []));
  const [panel, setPanel] = useState<number[] | null>(null);
  const [editing, setEditing] = useState<{ i: number; s: DirectorScene } | null>(null);
  const fileBase = toolFileName(job.name);
  const format = o.format;
  const names = (s: DirectorScene) => {
    if (o.cast?.length)
      return s.who
        .map((k) => o.cast?.[k]?.name)
        .filter(Boolean)
        .join(", ");
    return s.hero ? "с героем" : "";
  };
  const openPanel = () => setPanel(voiced);
  return (
    <section className="vt-result dr-result">
      <div className="vt-resulthead">
        <div>
          <h3>{job.name}</h3>
          <small className="vt-hint">
            {formatSeconds(r.duration ?? job.duration ?? 0)} · {format}
          </small>
        </div>
        <button type="button" onClick={onReset}>
          Новый ролик
        </button>
      </div>
      {job.error && <p>{job.error}</p>}
      {noVoice.length > 0 && (
        <div className="dr-warn">
          <strong>{noVoiceTitle(noVoice)}</strong>
          <p>
            Сервис озвучки не ответил на эти реплики. Видео сцен и музыка останутся, переозвучим только эти
            реплики.
          </p>
          <button
            type="button"
            className="primary"
            disabled={busy !== null}
            onClick={() => void onRevoice(noVoice.map((k) => k - 1))}
          >
            {busy === "revoice" && !panel ? "Запускаю…" : revoiceMissingLabel(noVoice)}
          </button>
        </div>
      )}
      {backup.length > 0 && <p className="vt-hint">{backupVoiceText(backup)}</p>}
      {(r.partial ?? 0) > 0 && <p className="dr-warn">{partialText(r.partial ?? 0)}</p>}
      {r.video && (
        <video
          className={"dr-video f" + format.replace(":", "x")}
          controls
          preload="metadata"
          poster={r.poster ? absoluteUrl(r.poster) : undefined}
          src={absoluteUrl(r.video)}
        />
      )}
      <div className="vt-actions">
        {r.video && (
          <button
            type="button"
            className="primary"
            disabled={saver.busy}
            onClick={() => void saver.save("film", r.video!, fileBase + ".mp4")}
          >
            {saver.label("film", "Сохранить ролик")}
          </button>
        )}
        {o.voiceover && voiced.length > 0 && !panel && (
          <button type="button" disabled={busy !== null} onClick={openPanel}>
            Переозвучить
          </button>
        )}
        <button type="button" disabled={busy !== null} onClick={onRedoAll}>
          Переснять весь ролик
        </button>
      </div>
      {panel && (
        <RevoicePanel
          voiced={voiced}
          initial={panel}
          o={o}
          busy={busy}
          err={err}
          onClose={() => setPanel(null)}
          onGo={async (scenes, v) => {
            if (await onRevoice(scenes.length === voiced.length ? undefined : scenes, v)) setPanel(null);
          }}
        />
      )}
      <h4>Сцены</h4>
      <ol className="dr-shots">
        {script.scenes.map((s, i) => {
          const shot = job.scenes?.[i];
          const ed = editing?.i === i ? editing.s : null;
          const who = names(s);
          return (
            <li key={i}>
              <div className="dr-shotvideo">
                {shot?.st === "done" && shot.url ? (
                  <video
                    controls
                    preload="none"
                    poster={shot.poster ? absoluteUrl(shot.poster) : undefined}
                    src={absoluteUrl(shot.url)}
                  />
                ) : (
                  <span>{shot?.st === "error" ? "Не снялась" : "-"}</span>
                )}
              </div>
              <div className="dr-shotbody">
                <small>
                  {`Сцена ${i + 1} · ${secondsLabel(s.dur)}`}
                  {who && (o.cast?.length ? " · " + who : " · с героем")}
                  {shot?.st === "error" && shot.error ? " · " + shot.error : ""}
                </small>
                {!ed ? (
                  <>
                    <p>{s.visual}</p>
                    <div className="vt-actions">
                      <button type="button" disabled={busy !== null} onClick={() => setEditing({ i, s })}>
                        Переснять
                      </button>
                      {shot?.st === "done" && shot.url && (
                        <button
                          type="button"
                          disabled={saver.busy}
                          onClick={() =>
                            void saver.save("scene" + i, shot.url!, `${fileBase} - сцена ${i + 1}.mp4`)
                          }
                        >
                          {saver.label("scene" + i, "Файл")}
                        </button>
                      )}
                    </div>
                  </>
                ) : (
                  <div className="dr-shotedit">
                    <Field label="Кадр для видеомодели">
                      <textarea
                        rows={2}
                        maxLength={1500}
                        value={ed.visual}
                        onChange={(e) => setEditing({ i, s: { ...ed, visual: e.currentTarget.value } })}
                      />
                    </Field>
                    <Field label="Надпись">
                      <input
                        type="text"
                        maxLength={60}
                        value={ed.text}
                        onChange={(e) => setEditing({ i, s: { ...ed, text: e.currentTarget.value } })}
                      />
                    </Field>
                    {o.voiceover && (
                      <Field label="Голос диктора">
                        <input
                          type="text"
                          maxLength={400}
                          value={ed.voice}
                          onChange={(e) => setEditing({ i, s: { ...ed, voice: e.currentTarget.value } })}
                        />
                      </Field>
                    )}
                    {characterCount(o) > 0 && (
                      <ToolCheckbox
                        label="Главный герой в кадре"
                        checked={ed.hero}
                        onChange={(c) => setEditing({ i, s: { ...ed, hero: c } })}
                      />
                    )}
                    <div className="vt-actions">
                      <button
                        type="button"
                        className="primary"
                        disabled={busy !== null}
                        onClick={() => void onRedo(i, scenePatch(s, ed)).then((ok) => ok && setEditing(null))}
                      >
                        {busy === "redo" ? "Запускаю…" : "Переснять"}
                      </button>
                      <button type="button" onClick={() => setEditing(null)}>
                        Отмена
                      </button>
                    </div>
                  </div>
                )}
              </div>
            </li>
          );
        })}
      </ol>
      {!panel && <JobError err={err} />}
    </section>
  );
}

function RevoicePanel({
  voiced,
  initial,
  o,
  busy,
  err,
  onClose,
  onGo,
}: {
  voiced: number[];
  initial: number[];
  o: DirectorOptions;
  busy: Busy;
  err: Err;
  onClose: () => void;
  onGo: (scenes: number[], v: NarratorChoice) => void;
}) {
  const [chosen, setChosen] = useState<number[]>(initial);
  const [v, setV] = useState<NarratorChoice>({
    voiceModel: o.voiceModel,
    voice: o.voice ?? "",
    myVoice: o.myVoice,
  });
  const toggle = (i: number) =>
    setChosen((c) => (c.includes(i) ? c.filter((x) => x !== i) : [...c, i].sort((a, b) => a - b)));
  return (
    <div className="vt-panel dr-revoice">
      <strong>Переозвучить</strong>
      <p className="vt-hint">
        Видео сцен и музыка останутся, заново запишем выбранные реплики и смонтируем ролик.
      </p>
      <div className="vt-checks">
        {voiced.map((i) => (
          <ToolCheckbox
            key={i}
            label={`Сцена ${i + 1}`}
            checked={chosen.includes(i)}
            onChange={() => toggle(i)}
          />
        ))}
      </div>
      <NarratorVoicePicker v={v} onChange={(p) => setV((x) => ({ ...x, ...p }))} locked={busy !== null} />
      <JobError err={err} />
      <div className="vt-actions">
        <button
          type="button"
          className="primary"
          disabled={chosen.length === 0 || busy !== null}
          onClick={() => onGo(chosen, v)}
        >
          {chosen.length === 0 ? "Выберите сцены" : busy === "revoice" ? "Запускаю…" : "Переозвучить"}
        </button>
        <button
          type="button"
          onClick={() => {
            stopSample();
            onClose();
          }}
        >
          Отмена
        </button>
      </div>
    </div>
  );
}
