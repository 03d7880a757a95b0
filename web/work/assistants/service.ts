// The assistants' requests to the service: the catalogue with its web-page fallback, one assistant,
// votes, the own list, saving, the avatar image and the knowledge files.
import { ApiError, NoConnectionError, WEB, authHeaders, serviceFetch } from "../../core/service/api";
import { api } from "../../core/service/api";
import { uploadTo } from "../../core/service/transfers";
import type { LocalFile } from "../../core/files";
import { count, filled, idText, maybeText, readReply, record, shape } from "../../core/service/read";
import {
  catalogQuery,
  parseCatalogPage,
  readRecord,
  readRecords,
  type AssistantAvatar,
  type AssistantRecord,
  type CatalogFilter,
  type KnowledgeFile,
  type Visibility,
} from "./model";

const path = (id: string) => "/api/assistants/" + encodeURIComponent(id);

/**
 * The catalogue: the service's list, or on any failure but a lost connection the web catalogue page
 * read into entries. A failed page is "Каталог не открылся (ошибка <status>)".
 */
export async function loadCatalog(filter: CatalogFilter, signal?: AbortSignal): Promise<AssistantRecord[]> {
  const query = catalogQuery(filter);
  try {
    const reply = record(await api(query.api, { signal }));
    if (Array.isArray(reply.assistants)) return readRecords(reply.assistants);
  } catch (e) {
    if (e instanceof NoConnectionError || signal?.aborted) throw e;
  }
  const reply = await serviceFetch(WEB + query.web, {
    method: "GET",
    headers: authHeaders({ Accept: "text/html" }),
    signal,
  });
  if (!reply.ok) throw new ApiError(`Каталог не открылся (ошибка ${reply.status})`, reply.status, {});
  return parseCatalogPage(await reply.text());
}

/** One assistant; a reply without an id is a failure. */
export async function getAssistant(id: string): Promise<AssistantRecord> {
  const r = readRecord({ id, ...record(await api(path(id))) });
  if (!r) throw new Error("Ассистент не найден");
  return r;
}

export interface Votes {
  up: number;
  down: number;
  mine: number;
}

export async function vote(id: string, value: 1 | -1 | 0): Promise<Votes> {
  const r = record(await api(path(id) + "/vote", { method: "POST", body: { vote: value } }));
  return { up: count(r.up), down: count(r.down), mine: count(r.mine) };
}

export async function listOwn(): Promise<AssistantRecord[]> {
  return readRecords(record(await api("/api/assistants")).assistants);
}

/** The editor's form, also the body of create and save. */
export interface AssistantForm {
  name: string;
  avatar: AssistantAvatar;
  description: string;
  instructions: string;
  starters: string[];
  model_id: string;
  search: boolean;
  category: string;
  visibility: Visibility;
}

/** The body sent: the form with its starters trimmed and the blank ones dropped. */
export const formBody = (f: AssistantForm): AssistantForm => ({
  ...f,
  starters: f.starters.map((s) => s.trim()).filter((s) => s !== ""),
});

export async function createAssistant(f: AssistantForm): Promise<string> {
  const r = await api("/api/assistants", { method: "POST", body: formBody(f) });
  return readReply(r, shape({ id: idText })).id;
}

export interface SaveReply {
  status?: string;
  statusText?: string;
  flags: { text: string }[];
}

export async function saveAssistant(id: string, f: AssistantForm): Promise<SaveReply> {
  const r = record(await api(path(id), { method: "PATCH", body: formBody(f) }));
  const read = readRecord({ ...r, id });
  return { status: maybeText(r.status), statusText: maybeText(r.statusText), flags: read?.flags ?? [] };
}

export async function deleteAssistant(id: string): Promise<void> {
  await api(path(id), { method: "DELETE" });
}

export async function uploadAvatar(file: LocalFile): Promise<string> {
  return readReply(await uploadTo("/api/assistants/avatar", file), shape({ url: filled })).url;
}

export async function addKnowledgeFile(id: string, file: LocalFile): Promise<void> {
  await uploadTo(path(id) + "/files", file);
}

export async function removeKnowledgeFile(id: string, fileId: string): Promise<void> {
  await api(path(id) + "/files?file=" + encodeURIComponent(fileId), { method: "DELETE" });
}

export const knowledgeFiles = (r: AssistantRecord): KnowledgeFile[] =>
  Array.isArray(r.files)
    ? r.files.filter((f): f is KnowledgeFile => !!f && typeof f === "object" && typeof f.id === "string")
    : [];

/** The service refused for want of a signed-in account: a 401, or a reply that asks to sign in. */
export const needsLogin = (e: unknown): boolean =>
  e instanceof ApiError && (e.status === 401 || e.data.needLogin === true);
