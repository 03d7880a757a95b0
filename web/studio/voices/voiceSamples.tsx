// The page's one voice-sample player: at most one sample plays in the whole page, a second one stops
// the first, and every sample button learns which sample is loading or playing. A counter raised by
// every stop makes the latest click win: a fetch that finishes after it moved is dropped.
import { useEffect, useSyncExternalStore } from "react";
import { showToast } from "../../core/events";
import { WEB, apiOrigin } from "../../core/service/origins";
import { download, fetchBytes } from "../../core/service/transfers";
import { Icon } from "../../core/ui/icons";

export const SAMPLE_FAILED_TEXT = "Образец голоса сейчас недоступен";

interface PlayerState {
  key: string | null;
  loading: string | null;
}

let state: PlayerState = { key: null, loading: null };
let counter = 0;
let audio: HTMLAudioElement | null = null;
let objectUrl: string | null = null;
const subscribers = new Set<() => void>();

function set(next: PlayerState): void {
  state = next;
  for (const tell of [...subscribers]) tell();
}

/** The sample address of a catalogue voice. */
export function voicePreviewPath(modelId: string, voiceId: string): string {
  return `/api/voice-preview?model=${encodeURIComponent(modelId)}&voice=${encodeURIComponent(voiceId)}`;
}

export function stopSample(): void {
  counter += 1;
  if (audio) {
    audio.onended = null;
    audio.pause();
    audio = null;
  }
  if (objectUrl) {
    URL.revokeObjectURL(objectUrl);
    objectUrl = null;
  }
  if (state.key !== null || state.loading !== null) set({ key: null, loading: null });
}

async function sampleBytes(address: string): Promise<Uint8Array> {
  let path = address;
  for (const origin of [apiOrigin, WEB]) {
    if (origin && path.startsWith(origin + "/")) path = path.slice(origin.length);
  }
  return /^[a-z][a-z0-9+.-]*:/i.test(path) ? fetchBytes(path) : download(path);
}

export async function toggleSample(id: string, address: string): Promise<void> {
  const wasThis = state.key === id || state.loading === id;
  stopSample();
  if (wasThis) return;
  const mine = counter;
  set({ key: null, loading: id });
  try {
    const bytes = await sampleBytes(address);
    if (counter !== mine) return;
    objectUrl = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "audio/mpeg" }));
    const el = new Audio(objectUrl);
    audio = el;
    el.onended = () => {
      if (audio === el) stopSample();
    };
    await el.play();
    if (counter !== mine) return;
    set({ key: id, loading: null });
  } catch {
    if (counter !== mine) return;
    stopSample();
    showToast(SAMPLE_FAILED_TEXT);
  }
}

const subscribe = (tell: () => void) => {
  subscribers.add(tell);
  return () => {
    subscribers.delete(tell);
  };
};

// Mounted controls that show sample state; the sample stops when the last one goes away.
let users = 0;

export function useVoiceSamples() {
  const s = useSyncExternalStore(
    subscribe,
    () => state,
    () => state,
  );
  useEffect(() => {
    users += 1;
    return () => {
      users -= 1;
      if (users === 0) stopSample();
    };
  }, []);
  return { playing: s.key, loading: s.loading, toggle: toggleSample, stop: stopSample };
}

export interface SampleButtonProps {
  k: string;
  path: string;
  name?: string;
  disabled?: boolean;
}

/** A small ghost button that plays or stops one sample. */
export function SampleButton({ k, path, name, disabled }: SampleButtonProps) {
  const { playing, loading, toggle } = useVoiceSamples();
  const on = playing === k;
  const base = on ? "Остановить образец" : "Послушать образец";
  return (
    <button
      type="button"
      className="st-sample ghost"
      aria-pressed={on}
      aria-label={name ? `${base}: ${name}` : base}
      title={on ? "Остановить" : "Послушать образец"}
      disabled={disabled}
      onClick={() => void toggle(k, path)}
    >
      {loading === k ? (
        <span className="st-spin" aria-hidden="true" />
      ) : (
        <Icon name={on ? "stop" : "play"} size={12} />
      )}
      {on ? "Стоп" : "Образец"}
    </button>
  );
}
