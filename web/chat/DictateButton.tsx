// Dictation into a text field: click to record, click again to stop; the recognised text goes to
// `onText`. A recording left running stops by itself (after three minutes unless told otherwise).
import { useEffect, useRef, useState } from "react";
import { Icon } from "../core/ui/icons";
import { showToast } from "../core/events";
import { pageClock } from "../core/service/clock";
import { VoiceRecorder } from "../core/service/VoiceRecorder";
import { formatClock } from "./waveform";

export const DICTATE_MAX_S = 180;
export const NOTHING_HEARD_TEXT = "Ничего не расслышали - попробуйте ещё раз";
export const NOT_RECOGNISED_TEXT = "Не получилось распознать";

type Phase = "idle" | "rec" | "wait";

const isAbort = (e: unknown) => e instanceof Error && e.name === "AbortError";

export function DictateButton({
  onText,
  disabled = false,
  maxSeconds = DICTATE_MAX_S,
  label = "Надиктовать",
  hint = "Надиктовать: нажмите, говорите, нажмите ещё раз",
  quietDrop = false,
}: {
  onText: (text: string) => void;
  disabled?: boolean;
  /** The recording stops by itself at this second. */
  maxSeconds?: number;
  label?: string;
  hint?: string;
  /** A recording too short to transcribe is dropped without the "nothing heard" notice. */
  quietDrop?: boolean;
}) {
  const [phase, setPhase] = useState<Phase>("idle");
  const [seconds, setSeconds] = useState(0);
  const recorder = useRef<VoiceRecorder | null>(null);
  /** The recorder whose microphone is opening; none once it records or the button has gone. */
  const starting = useRef<VoiceRecorder | null>(null);
  const timer = useRef<(() => void) | null>(null);
  const counter = useRef(0);
  const stopRef = useRef<() => void>(() => {});
  const onTextRef = useRef(onText);
  onTextRef.current = onText;

  const clearTimer = () => {
    timer.current?.();
    timer.current = null;
  };

  const stop = async () => {
    const rec = recorder.current;
    if (!rec) return;
    clearTimer();
    setPhase("wait");
    try {
      const text = await rec.stop();
      if (text) onTextRef.current(text);
      else if (!(quietDrop && rec.dropped)) showToast(NOTHING_HEARD_TEXT);
    } catch (e) {
      if (!isAbort(e)) showToast(e instanceof Error && e.message ? e.message : NOT_RECOGNISED_TEXT);
    } finally {
      recorder.current = null;
      setPhase("idle");
    }
  };
  stopRef.current = () => void stop();

  const start = async () => {
    // One recorder at a time: clicks while the microphone opens are ignored.
    if (starting.current || recorder.current) return;
    const rec = new VoiceRecorder();
    starting.current = rec;
    try {
      await rec.start();
    } catch (e) {
      if (starting.current === rec) {
        starting.current = null;
        showToast(e instanceof Error ? e.message : e);
      }
      return;
    } finally {
      if (starting.current !== rec) rec.cancel();
    }
    if (starting.current !== rec) return;
    starting.current = null;
    recorder.current = rec;
    counter.current = 0;
    setSeconds(0);
    setPhase("rec");
    timer.current = pageClock.every(1000, () => {
      if (counter.current >= maxSeconds - 1) {
        stopRef.current();
        return;
      }
      counter.current += 1;
      setSeconds(counter.current);
    });
  };

  useEffect(
    () => () => {
      clearTimer();
      recorder.current?.cancel();
      recorder.current = null;
      // A recorder still opening the microphone stops as soon as it has opened it.
      starting.current = null;
    },
    [],
  );

  if (phase === "rec") {
    return (
      <button
        type="button"
        className="dictate rec"
        title="Остановить и вставить текст"
        aria-label="Остановить запись"
        onClick={() => void stop()}
      >
        <span className="rec-dot" />
        {formatClock(seconds)}
      </button>
    );
  }
  return (
    <button
      type="button"
      className="dictate icon-btn"
      title={hint}
      aria-label={label}
      disabled={disabled || phase === "wait"}
      onClick={() => void start()}
    >
      {phase === "wait" ? <span className="spinner" /> : <Icon name="mic" />}
    </button>
  );
}
