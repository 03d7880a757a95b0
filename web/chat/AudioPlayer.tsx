// The page's own audio player: a play button, a 90-bar waveform that is also the seek bar, the
// time, a speed button and a slot for actions. Only one player of the page plays at a time: a
// player that starts announces its key with the page event `qelt-audio-play`, and the others pause.
import {
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent,
  type ReactNode,
} from "react";
import { onPageEvent, sendPageEvent } from "../core/events";
import { fetchBytes as fetchAnyBytes } from "../core/service/transfers";
import { Icon } from "../core/ui/icons";
import {
  SPEEDS,
  WAVE_BARS,
  WAVE_MAX_BYTES,
  formatClock,
  measureWaveform,
  nextSpeed,
  placeholderWaveform,
  speedLabel,
} from "./waveform";

export const AUDIO_PLAY_EVENT = "qelt-audio-play" as const;
export const PLAY_FAILED_TEXT = "Не получилось воспроизвести - откройте файл";
const SEEK_STEP_S = 5;

/** Measured waveforms of this page by address, the oldest going first past MEASURED_MAX. */
const measured = new Map<string, number[]>();
const MEASURED_MAX = 200;

/** Forgets the measured waveforms (tests). */
export function clearWaveformCache(): void {
  measured.clear();
}

export interface AudioPlayerProps {
  src: string;
  title?: string;
  cover?: string;
  meta?: ReactNode;
  actions?: ReactNode;
  compact?: boolean;
  fetchBytes?: (url: string) => Promise<Uint8Array>;
  /** The track's length in seconds as the service gave it: shown until the file says its own. */
  length?: number;
}

/** The waveform of an address: the cached measurement, else the placeholder while the bytes are measured. */
function useWaveform(src: string, fetchBytes?: (url: string) => Promise<Uint8Array>) {
  const [wave, setWave] = useState<{ src: string; bars: number[]; estimate: boolean }>(() => {
    const cached = measured.get(src);
    return { src, bars: cached ?? placeholderWaveform(src), estimate: !cached };
  });
  const fetcher = useRef(fetchBytes);
  fetcher.current = fetchBytes;

  useEffect(() => {
    const cached = measured.get(src);
    if (cached) {
      setWave({ src, bars: cached, estimate: false });
      return;
    }
    setWave({ src, bars: placeholderWaveform(src), estimate: true });
    let live = true;
    void (async () => {
      try {
        const bytes = await (fetcher.current ?? fetchAnyBytes)(src);
        if (bytes.length > WAVE_MAX_BYTES) return;
        const bars = await measureWaveform(bytes);
        measured.set(src, bars);
        if (measured.size > MEASURED_MAX) measured.delete(measured.keys().next().value!);
        if (live) setWave({ src, bars, estimate: false });
      } catch {
        // the placeholder stays
      }
    })();
    return () => {
      live = false;
    };
  }, [src]);
  return wave;
}

export function AudioPlayer({
  src,
  title,
  cover,
  meta,
  actions,
  compact = false,
  fetchBytes,
  length,
}: AudioPlayerProps) {
  const audio = useRef<HTMLAudioElement>(null);
  const key = useMemo(() => Math.random().toString(36).slice(2), []);
  const wave = useWaveform(src, fetchBytes);
  const [playing, setPlaying] = useState(false);
  const [position, setPosition] = useState(0);
  const given = length !== undefined && Number.isFinite(length) && length > 0 ? length : 0;
  const [reported, setDuration] = useState(0);
  // A file that does not say its length (a stream, an unread header) keeps the given one.
  const duration = Number.isFinite(reported) && reported > 0 ? reported : given;
  const [hover, setHover] = useState<number | null>(null);
  const [speed, setSpeed] = useState(SPEEDS[0]);
  const [error, setError] = useState<string | null>(null);

  useEffect(
    () =>
      onPageEvent(AUDIO_PLAY_EVENT, (other) => {
        if (other !== key) audio.current?.pause();
      }),
    [key],
  );

  useEffect(() => {
    if (audio.current) audio.current.playbackRate = speed;
  }, [speed]);

  const known = Number.isFinite(duration) && duration > 0;

  const play = async () => {
    const el = audio.current;
    if (!el) return;
    sendPageEvent(AUDIO_PLAY_EVENT, key);
    try {
      await el.play();
    } catch {
      setError(PLAY_FAILED_TEXT);
    }
  };
  const toggle = () => {
    const el = audio.current;
    if (!el) return;
    if (el.paused) void play();
    else el.pause();
  };
  const seekTo = (seconds: number) => {
    const el = audio.current;
    if (!el || !known) return;
    const t = Math.max(0, Math.min(duration, seconds));
    el.currentTime = t;
    setPosition(t);
  };
  const fractionAt = (e: PointerEvent<HTMLDivElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    return r.width > 0 ? Math.max(0, Math.min(1, (e.clientX - r.left) / r.width)) : 0;
  };
  const onKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === " " || e.key === "Enter") {
      e.preventDefault();
      toggle();
    } else if (e.key === "ArrowRight") {
      e.preventDefault();
      seekTo((audio.current?.currentTime ?? position) + SEEK_STEP_S);
    } else if (e.key === "ArrowLeft") {
      e.preventDefault();
      seekTo((audio.current?.currentTime ?? position) - SEEK_STEP_S);
    }
  };

  const played = known ? position / duration : 0;
  const clock = `${formatClock(position)} из ${formatClock(duration)}`;

  return (
    <div className={compact ? "aplayer compact" : "aplayer"}>
      <audio
        ref={audio}
        src={src}
        preload="metadata"
        onPlay={() => {
          setPlaying(true);
          setError(null);
        }}
        onPause={() => setPlaying(false)}
        onEnded={() => {
          setPlaying(false);
          if (audio.current) audio.current.currentTime = 0;
          setPosition(0);
        }}
        onTimeUpdate={(e) => setPosition(e.currentTarget.currentTime)}
        onLoadedMetadata={(e) => setDuration(e.currentTarget.duration)}
        onDurationChange={(e) => setDuration(e.currentTarget.duration)}
        onError={() => setError(PLAY_FAILED_TEXT)}
      />
      {cover && !compact && <img className="ap-cover" src={cover} alt="" />}
      <button
        type="button"
        className="ap-play"
        aria-label={playing ? "Пауза" : "Слушать"}
        title={playing ? "Пауза" : "Слушать"}
        onClick={toggle}
      >
        {playing ? (
          <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true">
            <rect x="6" y="5" width="4" height="14" rx="1" fill="currentColor" />
            <rect x="14" y="5" width="4" height="14" rx="1" fill="currentColor" />
          </svg>
        ) : (
          <Icon name="play" size={18} />
        )}
      </button>
      <div className="ap-main">
        {(title || meta) && (
          <div className="ap-head">
            {title && <span className="ap-title">{title}</span>}
            {meta && <span className="ap-meta">{meta}</span>}
          </div>
        )}
        <div
          className={wave.estimate ? "ap-wave estimate" : "ap-wave"}
          role="slider"
          tabIndex={0}
          aria-label="Перемотка"
          aria-valuemin={0}
          aria-valuemax={known ? Math.round(duration) : 0}
          aria-valuenow={Math.round(position)}
          aria-valuetext={clock}
          onKeyDown={onKey}
          onPointerDown={(e) => {
            if (!known) return;
            e.currentTarget.setPointerCapture?.(e.pointerId);
            seekTo(fractionAt(e) * duration);
          }}
          onPointerMove={(e) => {
            const f = fractionAt(e);
            setHover(f);
            if (known && e.buttons & 1) seekTo(f * duration);
          }}
          onPointerLeave={() => setHover(null)}
        >
          {wave.bars.map((h, i) => {
            const centre = (i + 0.5) / WAVE_BARS;
            const cls = centre <= played ? "on" : hover !== null && centre <= hover ? "hov" : undefined;
            return <span key={i} className={cls} style={{ height: `${Math.round(h * 100)}%` }} />;
          })}
          {hover !== null && known && (
            <span className="ap-hover" style={{ left: `${hover * 100}%` }}>
              {formatClock(hover * duration)}
            </span>
          )}
        </div>
        <div className="ap-row">
          <span className="ap-time">
            {formatClock(position)} / {formatClock(duration)}
          </span>
          {error && <span className="ap-err">{error}</span>}
          <span className="ap-actions">
            <button
              type="button"
              className="ap-speed"
              title="Скорость"
              onClick={() => setSpeed((s) => nextSpeed(s))}
            >
              {speedLabel(speed)}
            </button>
            {actions}
          </span>
        </div>
      </div>
    </div>
  );
}
