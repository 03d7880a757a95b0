// The three system-wide shortcuts with their recorder. While a new combination is being recorded the
// global shortcuts are paused, so the old combination can be pressed without firing; they are resumed
// however the recording ends, the settings screen closing or crashing included.
import { useEffect, useRef, useState } from "react";
import { accelFromKeyEvent, shortcutActionLabels } from "../keys";
import { inDesktop } from "../host/transport";
import { shortcutSet, shortcutsGet, shortcutsPause } from "../desktop";
import { errorText } from "../text/errors";
import type { ShortcutKind, ShortcutMap } from "../types";

const KINDS = Object.keys(shortcutActionLabels) as ShortcutKind[];

export function ShortcutSettings({ desktop = inDesktop }: { desktop?: boolean }) {
  const [map, setMap] = useState<ShortcutMap | null>(null);
  const [recording, setRecording] = useState<ShortcutKind | null>(null);
  const [error, setError] = useState("");
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    if (desktop)
      shortcutsGet().then(
        (m) => alive.current && setMap(m),
        () => {},
      );
    return () => {
      alive.current = false;
    };
  }, [desktop]);

  const apply = async (kind: ShortcutKind, accel: string | null) => {
    try {
      const next = await shortcutSet(kind, accel);
      if (!alive.current) return;
      setMap(next);
      setError("");
    } catch (e) {
      if (alive.current) setError(errorText(e));
    }
  };

  // One recording: pause, listen to every key before anything else does, resume on the way out.
  useEffect(() => {
    if (!recording) return;
    const kind = recording;
    let resumed = false;
    const resume = () => {
      if (resumed) return Promise.resolve();
      resumed = true;
      return shortcutsPause(false).catch(() => {});
    };
    void shortcutsPause(true).catch(() => {});
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.key === "Escape" && !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey) {
        setRecording(null);
        return;
      }
      const accel = accelFromKeyEvent(e);
      if (!accel) return;
      window.removeEventListener("keydown", onKey, true);
      setRecording(null);
      void resume().then(() => apply(kind, accel));
    };
    // A page that goes away mid-recording resumes the shortcuts too.
    const onHide = () => void resume();
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("pagehide", onHide);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("pagehide", onHide);
      void resume();
    };
  }, [recording]);

  if (!desktop) {
    return <p className="muted small">Сочетания работают в приложении Квелт для компьютера.</p>;
  }
  if (!map) return null;

  return (
    <div className="shortcuts">
      {KINDS.map((kind) => {
        const entry = map[kind];
        if (!entry) return null;
        const isRecording = recording === kind;
        return (
          <div className="set-row" key={kind}>
            <span className="set-row-title">{shortcutActionLabels[kind]}</span>
            <div className="set-row-controls">
              <button
                type="button"
                className={"key-button" + (isRecording ? " recording" : "")}
                title="Нажмите и затем новое сочетание"
                onClick={() => {
                  setError("");
                  setRecording(isRecording ? null : kind);
                }}
              >
                {isRecording ? (
                  "Нажмите сочетание… (Esc - отмена)"
                ) : entry.label ? (
                  <span className="keycap">{entry.label}</span>
                ) : (
                  <span className="muted">Выключено</span>
                )}
              </button>
              {entry.label !== entry.default && (
                <button
                  type="button"
                  className="ghost small"
                  title={"По умолчанию: " + entry.default}
                  onClick={() => void apply(kind, null)}
                >
                  По умолчанию
                </button>
              )}
              {kind !== "quick" && entry.accel && (
                <button type="button" className="ghost small" onClick={() => void apply(kind, "")}>
                  Выключить
                </button>
              )}
            </div>
          </div>
        );
      })}
      {error && (
        <p className="err small" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
