// The dictation pill: a capsule that shows what push-to-talk is doing. The shell places and shows
// its window on "start"; the page hides it again when the text is pasted or a message has been read.
import { useEffect, useMemo } from "react";
import { listenEvent } from "../../core/host/transport";
import { applyTheme } from "../../core/ui/theme";
import { Icon } from "../../core/ui/icons";
import { useStore } from "../../core/state/store";
import { Dictation } from "./dictation";
import { storedTheme } from "../../core/ui/prefs";
import "./quick.css";

export const REC_TEXT = "Слушаю - отпустите клавиши, когда закончите";
export const WAIT_TEXT = "Распознаю…";
export const IDLE_TEXT = "Диктовка";

export function DictationPill({ dictation: given }: { dictation?: Dictation }) {
  const dictation = useMemo(() => given ?? new Dictation(), [given]);
  const { phase, message } = useStore(dictation.state, (v) => v);

  useEffect(() => {
    applyTheme(storedTheme(), false);
    const off = listenEvent("dictate", (payload) => {
      applyTheme(storedTheme(), false);
      void dictation.handle(payload);
    });
    return () => {
      void off.then((f) => f()).catch(() => {});
      if (!given) dictation.dispose();
    };
  }, [dictation, given]);

  return (
    <div className={"dictate-pill " + phase} role="status" aria-live="polite">
      {phase === "rec" ? (
        <>
          <span className="dictate-dot" aria-hidden="true" />
          <span className="dictate-text">{REC_TEXT}</span>
        </>
      ) : phase === "wait" ? (
        <>
          <span className="spinner" aria-hidden="true" />
          <span className="dictate-text">{WAIT_TEXT}</span>
        </>
      ) : phase === "err" ? (
        <span className="dictate-text">{message}</span>
      ) : (
        <>
          <Icon name="mic" />
          <span className="dictate-text">{IDLE_TEXT}</span>
        </>
      )}
    </div>
  );
}
