// The user's own voices for the director's narrator: the list with its storage times, samples and
// deletion, and the form that makes a new voice from a microphone recording or a sound file.
import { useEffect, useRef, useState } from "react";
import { askConfirm } from "../../core/desktop";
import { showToast } from "../../core/events";
import { pageClock } from "../../core/service/clock";
import { uploadStream, type StreamFile } from "../../core/service/transfers";
import { chooseRecordingType, microphoneErrorText, recordingFile } from "../../core/service/VoiceRecorder";
import { Icon } from "../../core/ui/icons";
import { useRadioGroup } from "../../core/ui/kit/useRadioGroup";
import { pickOneFile, type PickedFile } from "../toolKit";
import { ErrorLine, Field, FieldGroup } from "../../core/ui/kit/Field";
import { Segmented } from "../../core/ui/kit/Segmented";
import { formatSize } from "../toolText";
import { deleteOwnVoice, loadOwnVoices, VOICE_PATH, type OwnVoice, type OwnVoicesReply } from "../service";
import { SampleButton, stopSample } from "./voiceSamples";
import "../director/cast.css";

export type { OwnVoice, OwnVoicesReply };
export const NO_RECORDER_TEXT = "Запись звука здесь недоступна - загрузите файл с голосом";
export const EMPTY_RECORDING_TEXT = "Запись не получилась - попробуйте ещё раз";
export const CHOOSE_VOICE_TEXT = "Выберите голос - иначе диктор будет готовым голосом.";
export const CONSENT_TEXT = "Используйте только свой голос или голос человека, который разрешил это";
export const VOICE_FILE_TYPES = [
  "mp3",
  "m4a",
  "wav",
  "ogg",
  "webm",
  "aac",
  "flac",
  "opus",
  "mp4",
  "mov",
  "mkv",
];
const VIDEO_SOUND_TYPES = ["mp4", "mov", "webm", "mkv"];
const DAY_MS = 86_400_000;
const CHUNK_MS = 1_000;
const CLOCK_MS = 250;

/** An expiry time in milliseconds: the service gives seconds for values below 10^12. */
export function expiryMs(expiresAt: number): number {
  return expiresAt < 1e12 ? expiresAt * 1000 : expiresAt;
}

/** How long the service keeps a voice, as the list says it. */
export function storageText(voice: Pick<OwnVoice, "expired" | "expires_at">, now: number): string {
  if (voice.expired) return "Истёк - запишите заново";
  if (typeof voice.expires_at !== "number" || !Number.isFinite(voice.expires_at)) return "Хранится постоянно";
  const days = Math.max(1, Math.ceil((expiryMs(voice.expires_at) - now) / DAY_MS));
  return `Удалится через ${days} дн., если не использовать`;
}

/** The refusal of a picked sound file by its size: video files may be larger. Null when it fits. */
export function voiceFileRefusal(file: { name: string; size: number }): string | null {
  const ext = file.name.slice(file.name.lastIndexOf(".") + 1).toLowerCase();
  const limit = VIDEO_SOUND_TYPES.includes(ext) ? 300 : 50;
  if (file.size <= limit * 1024 * 1024) return null;
  return `Файл больше ${limit} МБ - нужно аудио до 50 МБ или видео до 300 МБ`;
}

/** The upload address; every value travels as one query parameter, whatever it contains. */
export function voiceUploadPath(q: {
  name: string;
  gender: "m" | "f";
  label: string;
  src: "mic" | "file";
}): string {
  return VOICE_PATH + "?" + new URLSearchParams(q).toString();
}

/** "01:05" for 65 seconds. */
export function clockText(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  return `${String(Math.floor(s / 60)).padStart(2, "0")}:${String(s % 60).padStart(2, "0")}`;
}

interface Recording {
  blob: Blob;
  type: string;
  ms: number;
  url: string;
}

/**
 * The microphone recorder of the form: the first supported type, 1-second chunks, the elapsed time
 * every 250 ms, and a stop of its own at `maxSec`. Failures reach `onError` as their texts.
 */
function useMicRecorder(maxSec: number, onError: (e: unknown) => void) {
  const [recording, setRecording] = useState(false);
  const [elapsed, setElapsed] = useState(0);
  const [result, setResult] = useState<Recording | null>(null);
  const live = useRef<{ rec: MediaRecorder; stream: MediaStream; clock: () => void; started: number } | null>(
    null,
  );
  const url = useRef<string | null>(null);

  const drop = () => {
    if (url.current) URL.revokeObjectURL(url.current);
    url.current = null;
    setResult(null);
  };

  const stop = () => {
    const l = live.current;
    if (!l) return;
    l.clock();
    if (l.rec.state !== "inactive") l.rec.stop();
  };

  const start = async () => {
    if (live.current) return;
    if (!navigator.mediaDevices?.getUserMedia || typeof MediaRecorder === "undefined") {
      throw new Error(NO_RECORDER_TEXT);
    }
    let stream: MediaStream;
    try {
      stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    } catch (e) {
      throw new Error(microphoneErrorText(e));
    }
    stopSample();
    drop();
    const type = chooseRecordingType((t) => MediaRecorder.isTypeSupported?.(t) ?? false);
    const chunks: Blob[] = [];
    let rec: MediaRecorder;
    try {
      rec = type ? new MediaRecorder(stream, { mimeType: type }) : new MediaRecorder(stream);
    } catch (e) {
      for (const t of stream.getTracks()) t.stop();
      throw e;
    }
    rec.ondataavailable = (e) => {
      if (e.data && e.data.size > 0) chunks.push(e.data);
    };
    rec.onstop = () => {
      const l = live.current;
      live.current = null;
      for (const t of stream.getTracks()) t.stop();
      setRecording(false);
      if (!l) return;
      l.clock();
      const ms = Date.now() - l.started;
      const recorded = rec.mimeType || type || "audio/webm";
      const blob = new Blob(chunks, { type: recorded });
      if (blob.size === 0) {
        onError(new Error(EMPTY_RECORDING_TEXT));
        return;
      }
      url.current = URL.createObjectURL(blob);
      setElapsed(ms);
      setResult({ blob, type: recorded, ms, url: url.current });
    };
    const started = Date.now();
    const clock = pageClock.every(CLOCK_MS, () => {
      const ms = Date.now() - started;
      setElapsed(ms);
      if (ms >= maxSec * 1000) stop();
    });
    live.current = { rec, stream, clock, started };
    setElapsed(0);
    setRecording(true);
    rec.start(CHUNK_MS);
  };

  // A form that goes away turns the microphone off and frees the recording.
  useEffect(
    () => () => {
      const l = live.current;
      live.current = null;
      if (l) {
        l.clock();
        if (l.rec.state !== "inactive") l.rec.stop();
        for (const t of l.stream.getTracks()) t.stop();
      }
      if (url.current) URL.revokeObjectURL(url.current);
    },
    [],
  );

  return { recording, elapsed, result, start, stop, drop };
}

interface FormProps {
  reply: OwnVoicesReply;
  locked?: boolean;
  canCancel: boolean;
  onClose: () => void;
  onCreated: (voice: OwnVoice) => void;
  onError: (e: unknown) => void;
}

function NewVoiceForm({ reply, locked, canCancel, onClose, onCreated, onError }: FormProps) {
  const [label, setLabel] = useState("");
  const [gender, setGender] = useState<"m" | "f">("m");
  const [src, setSrc] = useState<"mic" | "file">("mic");
  const [file, setFile] = useState<PickedFile | null>(null);
  const [upload, setUpload] = useState<number | null>(null);
  const [creating, setCreating] = useState(false);
  const mic = useMicRecorder(reply.maxSec, onError);
  const minutes = Math.round(reply.maxSec / 60);
  const short = !!mic.result && mic.result.ms < reply.minSec * 1000;
  const ready = src === "mic" ? !!mic.result && !short : !!file;
  const off = !!locked || creating;

  const record = async () => {
    onError(null);
    try {
      await mic.start();
    } catch (e) {
      onError(e);
    }
  };

  const choose = async () => {
    onError(null);
    try {
      const picked = await pickOneFile("Запись голоса", {
        name: "Аудио или видео",
        extensions: VOICE_FILE_TYPES,
      });
      if (!picked) return;
      const refusal = voiceFileRefusal(picked);
      if (refusal) throw new Error(refusal);
      setFile(picked);
    } catch (e) {
      onError(e);
    }
  };

  const create = async () => {
    let sound: StreamFile;
    let name: string;
    if (src === "mic") {
      if (!mic.result) return;
      const f = recordingFile(mic.result.type);
      sound = { file: mic.result.blob, type: f.type };
      name = f.name;
    } else {
      if (!file) return;
      sound = { path: file.path, file: file.file, type: "application/octet-stream" };
      name = file.name;
    }
    onError(null);
    setCreating(true);
    setUpload(null);
    try {
      const r = await uploadStream(
        voiceUploadPath({ name, gender, label: label.trim(), src }),
        sound,
        "voice-" + Date.now(),
        (sent, total) => {
          if (total > 0) setUpload(Math.min(99, Math.max(1, Math.round((sent / total) * 100))));
        },
      );
      const voice = r.data?.voice as OwnVoice | undefined;
      if (r.status !== 200 || !voice || typeof voice.id !== "string") {
        throw new Error(
          typeof r.data?.error === "string" && r.data.error ? r.data.error : "Не удалось создать голос",
        );
      }
      onCreated(voice);
    } catch (e) {
      onError(e);
    } finally {
      setCreating(false);
      setUpload(null);
    }
  };

  const busyText = upload !== null && upload < 100 ? `Загружаю… ${upload}%` : "Создаю голос…";

  return (
    <div className="dc-form" aria-label="Новый голос" role="group">
      <Field label="Название голоса">
        <input
          value={label}
          maxLength={60}
          placeholder="Например: Мой голос"
          disabled={off}
          onChange={(e) => setLabel(e.currentTarget.value)}
        />
      </Field>
      <FieldGroup label="Голос">
        <Segmented
          className="st-seg"
          label="Голос"
          value={gender}
          onChange={setGender}
          disabled={off}
          options={[
            ["m", "Мужской"],
            ["f", "Женский"],
          ]}
        />
      </FieldGroup>
      <Segmented
        className="st-seg"
        label="Источник записи"
        value={src}
        disabled={off || mic.recording}
        onChange={(v) => {
          onError(null);
          setSrc(v);
        }}
        options={[
          ["mic", "Записать с микрофона"],
          ["file", "Загрузить файл"],
        ]}
      />
      {src === "mic" ? (
        <div className="dc-mic">
          {reply.text && (
            <div className="dc-read">
              <strong>Прочитайте вслух</strong>
              <p>{reply.text}</p>
            </div>
          )}
          <div className="dc-microw">
            {mic.recording ? (
              <>
                <span className="dc-recmark" role="timer" aria-label="Идёт запись">
                  <span aria-hidden="true" />
                  {clockText(mic.elapsed)}
                </span>
                <button type="button" onClick={mic.stop}>
                  <Icon name="stop" size={14} />
                  Стоп
                </button>
              </>
            ) : mic.result ? (
              <>
                {/* eslint-disable-next-line no-restricted-syntax -- the recording's object URL */}
                <audio controls src={mic.result.url} aria-label="Запись голоса" />
                <button type="button" disabled={off} onClick={() => void record()}>
                  Перезаписать
                </button>
              </>
            ) : (
              <button type="button" disabled={off} onClick={() => void record()}>
                <Icon name="mic" size={14} />
                Записать с микрофона
              </button>
            )}
          </div>
          {short && <p className="dc-warn">Запись короче {reply.minSec} секунд - перезапишите подольше.</p>}
          <p className="vt-hint">
            От {reply.minSec} секунд до {minutes} минут речи, лучше 30 с - 1 мин в тишине, без музыки.
          </p>
        </div>
      ) : (
        <div className="dc-file">
          <button type="button" disabled={off} onClick={() => void choose()}>
            {file ? "Другой файл" : "Выбрать файл"}
          </button>
          <p className="vt-hint">
            {file
              ? `${file.name} · ${formatSize(file.size)}`
              : `Аудио до 50 МБ или видео до 300 МБ - звук возьмём из него. Нужно от ${reply.minSec} секунд до ${minutes} минут речи.`}
          </p>
        </div>
      )}
      <p className="vt-hint">{CONSENT_TEXT}</p>
      <div className="dc-actions">
        <button
          type="button"
          className="primary"
          disabled={!ready || off || mic.recording}
          onClick={() => void create()}
        >
          {creating ? busyText : "Создать голос"}
        </button>
        {canCancel && (
          <button
            type="button"
            disabled={creating || !!locked}
            onClick={() => {
              mic.stop();
              onClose();
            }}
          >
            Отмена
          </button>
        )}
      </div>
    </div>
  );
}

export interface OwnVoicesProps {
  value: string | null;
  onPick: (id: string | null) => void;
  locked?: boolean;
}

export function OwnVoices({ value, onPick, locked }: OwnVoicesProps) {
  const [reply, setReply] = useState<OwnVoicesReply | null>(null);
  const [err, setErr] = useState<unknown>(null);
  const [form, setForm] = useState(false);
  const [formKey, setFormKey] = useState(0);
  const [deleting, setDeleting] = useState<string | null>(null);
  const loads = useRef(0);

  const load = async () => {
    const mine = ++loads.current;
    try {
      const r = await loadOwnVoices();
      if (mine !== loads.current) return;
      setReply(r);
      if (r.voices.length === 0) setForm(true);
    } catch (e) {
      if (mine === loads.current) setErr(e);
    }
  };

  useEffect(() => {
    void load();
    return () => void (loads.current += 1);
  }, []);

  const voices = reply?.voices ?? [];
  const list = useRadioGroup({
    label: "Мои голоса",
    values: voices.map((v) => v.id),
    value: value ?? undefined,
    onChange: onPick,
    disabled: locked,
    optionDisabled: (id) => !!voices.find((v) => v.id === id)?.expired,
  });

  if (!reply) {
    if (err) return <ErrorLine error={err} />;
    return <p className="dc-loading">Загружаю ваши голоса…</p>;
  }

  const remove = async (voice: OwnVoice) => {
    const yes = await askConfirm(`Удалить голос «${voice.name}»? Запись и голос удалятся насовсем.`, {
      danger: true,
      ok: "Удалить",
    });
    if (!yes) return;
    setErr(null);
    setDeleting(voice.id);
    try {
      await deleteOwnVoice(voice.id);
      setReply((r) => r && { ...r, voices: r.voices.filter((x) => x.id !== voice.id) });
      if (value === voice.id) onPick(null);
    } catch (e) {
      setErr(e);
    } finally {
      setDeleting(null);
    }
  };

  const created = (voice: OwnVoice) => {
    setReply((r) => r && { ...r, voices: [voice, ...r.voices.filter((x) => x.id !== voice.id)] });
    onPick(voice.id);
    setForm(false);
    setFormKey((k) => k + 1);
    showToast(`Голос «${voice.name}» готов`);
    void load();
  };

  const now = Date.now();
  return (
    <div className="dc-voices">
      {voices.length > 0 && (
        <div className="dc-list" {...list.group}>
          {voices.map((v, i) => (
            <div key={v.id} className={"dc-item" + (value === v.id ? " on" : "")}>
              <button type="button" className="dc-pick" {...list.item(i)}>
                <span className="dc-tick" aria-hidden="true">
                  {value === v.id && <Icon name="check" size={12} />}
                </span>
                <span className="dc-text">
                  <strong>{v.name}</strong>
                  <small>
                    {v.gender === "f" ? "Женский" : "Мужской"}
                    {" · "}
                    <span className={v.expired ? "dc-expired" : undefined}>{storageText(v, now)}</span>
                  </small>
                </span>
              </button>
              {!v.expired && (v.preview || v.sample) && (
                <SampleButton
                  k={"own:" + v.id}
                  path={(v.preview || v.sample)!}
                  name={v.name}
                  disabled={locked}
                />
              )}
              <button
                type="button"
                className="ghost dc-del"
                aria-label={"Удалить голос " + v.name}
                title="Удалить голос"
                disabled={locked || deleting !== null}
                onClick={() => void remove(v)}
              >
                <Icon name="trash" size={14} />
              </button>
            </div>
          ))}
        </div>
      )}
      {voices.length > 0 && !voices.some((v) => v.id === value) && (
        <p className="vt-hint">{CHOOSE_VOICE_TEXT}</p>
      )}
      {form ? (
        <NewVoiceForm
          key={formKey}
          reply={reply}
          locked={locked}
          canCancel={voices.length > 0}
          onClose={() => setForm(false)}
          onCreated={created}
          onError={setErr}
        />
      ) : (
        <button type="button" className="dc-new" disabled={locked} onClick={() => setForm(true)}>
          <Icon name="plus" size={14} />
          Новый голос
        </button>
      )}
      <ErrorLine error={err} />
    </div>
  );
}
