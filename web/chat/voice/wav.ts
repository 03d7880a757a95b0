// The audio of voice mode as bytes: a phrase of microphone frames turned into a 16 kHz mono
// 16-bit WAV file in Base64 for the upload, and the service's reply pieces (24 kHz 16-bit mono
// samples in Base64) turned back into samples for playback.
import { base64ToBytes } from "../../core/host/base64";

export const WAV_RATE = 16000;

const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

/**
 * The frames joined and taken down to 16 kHz by picking sample floor(i × rate / 16,000), each
 * clamped to -1..1 and scaled to 16 bits, behind a 44-byte header; Base64 (built in pieces).
 */
export function encodeWav16k(frames: readonly Float32Array[], sampleRate: number): string {
  let total = 0;
  for (const f of frames) total += f.length;
  const joined = new Float32Array(total);
  let at = 0;
  for (const f of frames) {
    joined.set(f, at);
    at += f.length;
  }
  const ratio = sampleRate / WAV_RATE;
  const n = Math.floor(total / ratio);
  const bytes = new Uint8Array(44 + 2 * n);
  const view = new DataView(bytes.buffer);
  const ascii = (offset: number, text: string) => {
    for (let i = 0; i < text.length; i++) bytes[offset + i] = text.charCodeAt(i);
  };
  ascii(0, "RIFF");
  view.setUint32(4, 36 + 2 * n, true);
  ascii(8, "WAVE");
  ascii(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true); // PCM
  view.setUint16(22, 1, true); // one channel
  view.setUint32(24, WAV_RATE, true);
  view.setUint32(28, WAV_RATE * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  ascii(36, "data");
  view.setUint32(40, 2 * n, true);
  // Typed arrays use the machine's byte order; WAV wants little-endian, which is what every machine
  // the program runs on has. The DataView path keeps a big-endian machine right.
  if (LITTLE_ENDIAN) {
    const samples = new Int16Array(bytes.buffer, 44, n);
    for (let i = 0; i < n; i++) {
      const s = Math.max(-1, Math.min(1, joined[Math.floor(i * ratio)]!));
      samples[i] = s < 0 ? s * 32768 : s * 32767;
    }
  } else {
    for (let i = 0; i < n; i++) {
      const s = Math.max(-1, Math.min(1, joined[Math.floor(i * ratio)]!));
      view.setInt16(44 + 2 * i, s < 0 ? s * 32768 : s * 32767, true);
    }
  }
  return base64Of(bytes);
}

const B64 = new TextEncoder().encode("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
const PIECE = 32766; // a multiple of 3 near 32,768 bytes, so the pieces' texts join without padding
const ascii = new TextDecoder("latin1");

/**
 * Base64 of a recording, built in pieces of about 32 KB through a table into bytes: a minute of
 * speech is almost 2 MB, where the character-code string and btoa of the bridge's encoder would take
 * several times longer.
 */
export function base64Of(bytes: Uint8Array): string {
  const parts: string[] = [];
  const out = new Uint8Array(((PIECE + 2) / 3) * 4);
  for (let start = 0; start < bytes.length; start += PIECE) {
    const end = Math.min(bytes.length, start + PIECE);
    let o = 0;
    let i = start;
    for (; i + 2 < end; i += 3) {
      const n = (bytes[i]! << 16) | (bytes[i + 1]! << 8) | bytes[i + 2]!;
      out[o++] = B64[n >> 18]!;
      out[o++] = B64[(n >> 12) & 63]!;
      out[o++] = B64[(n >> 6) & 63]!;
      out[o++] = B64[n & 63]!;
    }
    if (i < end) {
      const two = i + 1 < end;
      const n = (bytes[i]! << 16) | (two ? bytes[i + 1]! << 8 : 0);
      out[o++] = B64[n >> 18]!;
      out[o++] = B64[(n >> 12) & 63]!;
      out[o++] = two ? B64[(n >> 6) & 63]! : 61;
      out[o++] = 61; // "="
    }
    parts.push(ascii.decode(out.subarray(0, o)));
  }
  return parts.join("");
}

/** A reply piece: 16-bit little-endian samples in Base64, as values of -1..1 (value / 32,768). */
export function decodePcm16(b64: string): Float32Array {
  const bytes = base64ToBytes(b64);
  const n = bytes.length >> 1;
  const view = new DataView(bytes.buffer, bytes.byteOffset, n * 2);
  const out = new Float32Array(n);
  for (let i = 0; i < n; i++) out[i] = view.getInt16(i * 2, true) / 32768;
  return out;
}

/** The root mean square of a frame. */
export function rms(frame: Float32Array): number {
  let sum = 0;
  for (let i = 0; i < frame.length; i++) sum += frame[i]! * frame[i]!;
  return frame.length > 0 ? Math.sqrt(sum / frame.length) : 0;
}
