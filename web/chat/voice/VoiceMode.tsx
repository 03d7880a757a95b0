// Voice mode: a full-window spoken conversation. The screen shows the orb that follows the level,
// the phase, the subtitles, the voice choice and the controls; the conversation itself runs in
// VoiceSession. Esc or "Завершить разговор" closes it with the chat the service saved it into.
import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { isMac, isWindows } from "../../core/host/transport";
import { apiStream } from "../../core/service/stream";
import { Icon } from "../../core/ui/icons";
import { writeStorage } from "../../core/ui/prefs";
import { Dialog } from "../../core/ui/kit/Dialog";
import { Segmented } from "../../core/ui/kit/Segmented";
import type { VoiceModeProps } from "../../core/ui/AppView";
import {
  NO_MIC_TEXT,
  NO_MIC_TEXT_MAC,
  NO_MIC_TEXT_LINUX,
  PHASE_TEXT,
  storedVoice,
  VOICE_CHOICES,
  VOICE_KEY,
  VoiceSession,
  type VoiceId,
} from "./session";
import "./voice.css";

function browserDeps() {
  const media = typeof navigator !== "undefined" ? navigator.mediaDevices : undefined;
  const Context = typeof AudioContext !== "undefined" ? AudioContext : undefined;
  return {
    getUserMedia:
      media?.getUserMedia && Context ? (c: MediaStreamConstraints) => media.getUserMedia(c) : undefined,
    makeContext: (options?: AudioContextOptions) => new Context!(options),
    stream: apiStream,
    voice: storedVoice,
    noMicText: isMac ? NO_MIC_TEXT_MAC : isWindows ? NO_MIC_TEXT : NO_MIC_TEXT_LINUX,
  };
}

export function VoiceMode({ onClose }: VoiceModeProps) {
  const session = useMemo(() => new VoiceSession(browserDeps()), []);
  const state = useSyncExternalStore(
    (l) => session.subscribe(l),
    () => session.state,
  );
  const [voice, setVoice] = useState<VoiceId>(storedVoice);
  const [subtitles, setSubtitles] = useState(true);

  useEffect(() => {
    void session.open();
    const root = document.querySelector<HTMLElement>(".voice-mode");
    let frame = requestAnimationFrame(function draw() {
      root?.style.setProperty("--lvl", String(session.level()));
      frame = requestAnimationFrame(draw);
    });
    return () => {
      cancelAnimationFrame(frame);
      session.close();
    };
  }, [session]);

  const pick = (id: VoiceId) => {
    setVoice(id);
    writeStorage(VOICE_KEY, id);
  };

  const { phase, paused, user, reply, error, micOpen } = state;
  const pauseDisabled = phase === "starting" || phase === "error";
  return (
    <Dialog
      label="Голосовой режим"
      className="voice-mode"
      backdrop={null}
      data={{ phase }}
      onClose={() => onClose(session.state.chatId)}
    >
      <header className="vm-top" data-drag-region="" title="Голосовой режим">
        <Segmented
          label="Голос"
          className="vm-voices"
          options={VOICE_CHOICES}
          value={voice}
          onChange={pick}
        />
      </header>
      <main className="vm-stage">
        <div className="vm-orb" aria-hidden="true">
          <span className="vm-orb-core" />
        </div>
        <p className="vm-phase" role="status">
          {PHASE_TEXT[phase]}
        </p>
        {subtitles && (
          <div className="vm-subtitles" aria-live="polite">
            {error && <p className="vm-error">{error}</p>}
            {user && <p className="vm-user">{user}</p>}
            {reply && <p className="vm-reply">{reply}</p>}
            {phase === "listening" && !user && !reply && !error && (
              <p className="vm-hint">Просто говорите - я отвечу, когда вы сделаете паузу</p>
            )}
          </div>
        )}
        {!subtitles && phase === "error" && error && <p className="vm-error">{error}</p>}
        {phase === "error" && micOpen && (
          <button type="button" className="primary" onClick={() => session.listenAgain()}>
            Слушать снова
          </button>
        )}
      </main>
      <footer className="vm-controls">
        <button
          type="button"
          className={subtitles ? "vm-cc on" : "vm-cc"}
          aria-label="Субтитры"
          title="Субтитры"
          aria-pressed={subtitles}
          onClick={() => setSubtitles((v) => !v)}
        >
          CC
        </button>
        <button type="button" disabled={pauseDisabled} onClick={() => session.togglePause()}>
          <Icon name={paused ? "play" : "stop"} /> {paused ? "Продолжить" : "Пауза"}
        </button>
        <button
          type="button"
          className="vm-end"
          title="Завершить · Esc"
          onClick={() => onClose(session.state.chatId)}
        >
          <Icon name="close" /> Завершить разговор
        </button>
        <p className="vm-fine muted small">разговор сохранится в чат</p>
      </footer>
    </Dialog>
  );
}
