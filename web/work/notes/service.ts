// The notes screen's requests to the service, and the name its Word file is offered under.
import { api } from "../../core/service/api";
import { cleanFileName, download } from "../../core/service/transfers";
import { RU_MONTHS_SHORT } from "../../core/text/dates";
import { modelsById } from "../../core/catalog";
import { list, optional, readReply, shape, str, num } from "../../core/service/read";

export interface Note {
  id: string;
  title: string;
  content: string;
  created_at: number;
  model_id?: string | null;
  chat_id?: string | null;
}

/** The list path: the unfiltered list for a search of blanks. */
export function notesPath(search: string): string {
  const q = search.trim();
  return q ? "/api/notes?q=" + encodeURIComponent(q) : "/api/notes";
}

const readNote = shape({
  id: str,
  title: optional(str, ""),
  content: optional(str, ""),
  created_at: optional(num, 0),
  model_id: optional(str, null),
  chat_id: optional(str, null),
});

export async function loadNotes(search: string, signal?: AbortSignal): Promise<Note[]> {
  return readReply(await api(notesPath(search), { signal }), shape({ notes: optional(list(readNote), []) }))
    .notes;
}

export async function deleteNote(id: string): Promise<void> {
  await api("/api/notes?id=" + encodeURIComponent(id), { method: "DELETE" });
}

export function noteWord(id: string): Promise<Uint8Array> {
  return download("/api/export/" + encodeURIComponent(id) + "?f=docx");
}

/** The Word file's name: the title without characters a file name cannot hold, at most 80 of them. */
export function wordFileName(title: string): string {
  const base = Array.from(cleanFileName(title ?? "").trim())
    .slice(0, 80)
    .join("")
    .trim();
  return (base || "Заметка") + ".docx";
}

/** The line under a note's title: "5 янв. · <model>" or "заметка" for a model not in the catalogue. */
export function noteLine(note: Note): string {
  const d = new Date(note.created_at);
  const date = Number.isNaN(d.getTime()) ? "" : `${d.getDate()} ${RU_MONTHS_SHORT[d.getMonth()]}`;
  const model = (note.model_id && modelsById[note.model_id]?.name) || "заметка";
  return date ? `${date} · ${model}` : model;
}
