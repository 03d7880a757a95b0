// The meeting transcription view: a recording picked or dropped on the window goes to the service
// in one request; the transcript is shown with its length, a link to the summary chat, copy and
// save. One transcription runs at a time; nothing is kept after leaving the view.
import { useRef, useState } from "react";
import "../kit/work.css";
import { Icon } from "../../core/ui/icons";
import { pickFiles, type LocalFile } from "../../core/files";
import { saveBytesAs } from "../../core/service/transfers";
import { showToast } from "../../core/events";
import { ViewHeader } from "../../core/ui/ViewHeader";
import type { HostedViewProps } from "../../core/ui/AppView";
import { userText } from "../kit/kit";
import { useFileInput } from "../../core/ui/kit/useFileInput";
import {
  firstRecording,
  NOT_A_RECORDING,
  transcribe,
  transcriptFileName,
  type Transcript,
} from "./transcribe";

export function TranscribeView({ onOpen }: HostedViewProps) {
  const [speakers, setSpeakers] = useState(true);
  const [summary, setSummary] = useState(true);
  const [running, setRunning] = useState<string | null>(null);
  const [result, setResult] = useState<Transcript | null>(null);
  // The running file is also kept outside the render, so that a second start in the same tick is
  // refused too.
  const busy = useRef(false);

  const start = async (file: LocalFile) => {
    if (busy.current) return;
    busy.current = true;
    setRunning(file.name);
    setResult(null);
    try {
      const done = await transcribe(file, { speakers, summary });
      setResult(done);
      if (done.summaryError) showToast("Итоги не получились: " + done.summaryError);
    } catch (e) {
      showToast(userText(e));
    } finally {
      busy.current = false;
      setRunning(null);
    }
  };
  // A drop starts its first recording, with the options of the latest render.
  const { dragging } = useFileInput((files) => {
    const file = firstRecording(files);
    if (file) void start(file);
    else showToast(NOT_A_RECORDING);
  });

  const pick = async () => {
    if (busy.current) return;
    const [file] = await pickFiles("audio");
    if (file) await start(file);
  };

  return (
    <div className="view wt-view transcribe-view">
      <ViewHeader title="Расшифровка встреч" sub="Запись созвона - в текст по участникам, итоги и задачи" />
      <div className="wt-body">
        <section className={dragging ? "wt-card tr-card on" : "wt-card tr-card"} aria-label="Запись встречи">
          <div className="wt-row-icon tr-icon" aria-hidden="true">
            <Icon name="mic" size={22} />
          </div>
          <p className="tr-line">
            {dragging
              ? "Отпустите - начнём расшифровку"
              : "Выберите или перетащите запись: mp3, m4a, wav, ogg, webm, flac"}
          </p>
          <p className="muted small">Час разговора в mp3 - около 28 МБ.</p>
          <div className="tr-options">
            <label className="tr-check">
              <input type="checkbox" checked={speakers} onChange={(e) => setSpeakers(e.target.checked)} />
              Разделить по участникам
            </label>
            <label className="tr-check">
              <input type="checkbox" checked={summary} onChange={(e) => setSummary(e.target.checked)} />
              Сделать итоги и задачи в новом чате (GPT-6.1)
            </label>
          </div>
          <button
            type="button"
            className="primary tr-go"
            disabled={running !== null}
            onClick={() => void pick()}
          >
            {running !== null ? (
              <>
                <span className="spinner" aria-hidden="true" /> Расшифровываем «{running}»…
              </>
            ) : (
              <>
                <Icon name="file" /> Выбрать запись
              </>
            )}
          </button>
        </section>
        {result && <TranscriptBlock result={result} onOpen={onOpen} />}
      </div>
    </div>
  );
}

function TranscriptBlock({ result, onOpen }: { result: Transcript; onOpen: (chatId: string) => void }) {
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(result.text);
      showToast("Стенограмма скопирована");
    } catch (e) {
      showToast(userText(e));
    }
  };
  const save = async () => {
    try {
      await saveBytesAs(new TextEncoder().encode(result.text), transcriptFileName(result.name));
    } catch (e) {
      showToast(userText(e));
    }
  };
  return (
    <section className="wt-card tr-result" aria-label="Стенограмма">
      <div className="tr-head">
        <strong className="tr-name">{result.name}</strong>
        {result.minutes !== null && <span className="muted">{result.minutes} мин</span>}
        <span className="vh-spacer" />
        {result.chatId && (
          <button type="button" onClick={() => onOpen(result.chatId!)}>
            <Icon name="chat" /> Итоги в чате
          </button>
        )}
        <button type="button" onClick={() => void copy()}>
          <Icon name="copy" /> Копировать
        </button>
        <button type="button" onClick={() => void save()}>
          <Icon name="download" /> Сохранить
        </button>
      </div>
      <pre className="tr-text selectable">{result.text}</pre>
    </section>
  );
}
