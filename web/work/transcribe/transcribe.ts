// Meeting transcription without the screen: which files are recordings, the reply of the service
// as a checked result, and the name the transcript is saved under.
import { transcribeFile } from "../../core/service/transfers";
import type { LocalFile } from "../../core/files";
import { someText } from "../../core/service/read";

export const RECORDING_ENDINGS = ["mp3", "m4a", "wav", "ogg", "webm", "flac", "opus", "aac"] as const;

export const NOT_A_RECORDING = "Нужна запись: mp3, m4a, wav, ogg, webm, flac, opus или aac";

/** Whether a file name ends in one of the recordings' endings (letter case ignored). */
export function isRecording(name: string): boolean {
  const dot = name.lastIndexOf(".");
  return dot >= 0 && (RECORDING_ENDINGS as readonly string[]).includes(name.slice(dot + 1).toLowerCase());
}

/** The first file of a drop that is a recording, if any. */
export const firstRecording = (files: LocalFile[]): LocalFile | undefined =>
  files.find((f) => isRecording(f.name));

/** The recording's name without its last extension, plus ".txt". */
export function transcriptFileName(name: string): string {
  const dot = name.lastIndexOf(".");
  return (dot > 0 ? name.slice(0, dot) : name) + ".txt";
}

export interface Transcript {
  name: string;
  text: string;
  minutes: number | null;
  chatId: string | null;
  summaryError: string | null;
}

/** Sends the recording with the two options; the service's reply as a `Transcript`. */
export async function transcribe(
  file: LocalFile,
  options: { speakers: boolean; summary: boolean },
): Promise<Transcript> {
  const reply = await transcribeFile(file, options);
  return {
    name: file.name,
    text: typeof reply.text === "string" ? reply.text : "",
    minutes: typeof reply.minutes === "number" && Number.isFinite(reply.minutes) ? reply.minutes : null,
    chatId: someText(reply.chatId),
    summaryError: someText(reply.summaryError),
  };
}
