// Files to and from the service: uploads (in the shell, files named by path go through the native
// upload command with progress), transcription, downloads, saving and opening files.
import { inDesktop, invoke, newChannel } from "../host/transport";
import { tokenGet } from "../desktop";
import { mimeForName, type LocalFile } from "../files";
import type { Attachment } from "../types";
import {
  ApiError,
  apiOrigin,
  authHeaders,
  checkSession,
  clientNow,
  currentToken,
  errorOf,
  foreignFetch,
  isServiceUrl,
  parseBody,
  serviceFetch,
  type Body,
  type ServiceInit,
  type ServiceReply,
} from "./api";

// ---- uploads -------------------------------------------------------------------------------------

/** "up-<ms>-<random>": the random part keeps a cancel from ever naming another upload. */
export function newUploadId(): string {
  return "up-" + clientNow() + "-" + Math.random().toString(36).slice(2, 10);
}

const isLazy = (file: LocalFile) => !!file.path && file.data.length === 0;

function blobOf(file: LocalFile): Blob {
  return new Blob([file.data as Uint8Array<ArrayBuffer>], { type: file.type || "application/octet-stream" });
}

interface NativeUploadReply {
  status: number;
  body: string;
}

function parseText(text: string): Body {
  try {
    const v: unknown = JSON.parse(text);
    return v && typeof v === "object" && !Array.isArray(v) ? (v as Body) : {};
  } catch {
    return {};
  }
}

function progressChannel(
  onProgress?: (sent: number, total: number) => void,
  keys: [string, string] = ["sent", "total"],
): string {
  return newChannel((msg) => {
    if (!onProgress || !msg || typeof msg !== "object") return;
    const m = msg as Record<string, unknown>;
    const a = m[keys[0]];
    const b = m[keys[1]];
    if (typeof a === "number" && typeof b === "number") onProgress(a, b);
  }).arg;
}

export interface UploadSite {
  chatId?: string | null;
}

/** Stores one LocalFile as an Attachment (POST /api/upload); lazy files in the shell go by path. */
export async function upload(
  file: LocalFile,
  site?: UploadSite | null,
  { id, onProgress }: { id?: string; onProgress?: (sent: number, total: number) => void } = {},
): Promise<Attachment> {
  const fields: Record<string, string> = {};
  if (site) {
    fields.site = "1";
    if (site.chatId) fields.chatId = site.chatId;
  }
  if (inDesktop && isLazy(file)) {
    const r = await invoke<NativeUploadReply>("upload_file", {
      url: apiOrigin + "/api/upload",
      token: currentToken(),
      path: file.path,
      contentType: file.type || "application/octet-stream",
      id: id ?? newUploadId(),
      form: { name: file.name, fields },
      onProgress: progressChannel(onProgress),
    });
    const data = parseText(typeof r?.body === "string" ? r.body : "");
    if (r.status === 401) checkSession("/api/upload");
    if (r.status < 200 || r.status > 299) throw new Error(errorOf(data) ?? "Ошибка " + r.status);
    return data as Attachment;
  }
  const form = new FormData();
  form.append("file", blobOf(file), file.name);
  for (const [k, v] of Object.entries(fields)) form.append(k, v);
  const reply = await serviceFetch(apiOrigin + "/api/upload", {
    method: "POST",
    headers: authHeaders(),
    body: form,
  });
  const data = await parseBody(reply);
  if (!reply.ok) throw new Error(errorOf(data) ?? "Не удалось загрузить файл");
  return data as Attachment;
}

/** Multipart POST of one LocalFile (field "file") to a service path; the parsed reply. */
export async function uploadTo<T = Body>(path: string, file: LocalFile): Promise<T> {
  const form = new FormData();
  form.append("file", blobOf(file), file.name);
  const reply = await serviceFetch(apiOrigin + path, { method: "POST", headers: authHeaders(), body: form });
  const data = await parseBody(reply);
  if (!reply.ok) throw new ApiError(errorOf(data) ?? "Не удалось загрузить файл", reply.status, data);
  return data as T;
}

export interface StreamFile {
  path?: string;
  file?: Blob;
  type?: string;
}

/**
 * Sends one file as the raw body to a service path; {status, data} whatever the status. `signal`
 * aborts a page upload (a native one is stopped by `uploadCancel` with the same id).
 */
export async function uploadStream(
  path: string,
  file: StreamFile,
  id: string,
  onProgress?: (sent: number, total: number) => void,
  signal?: AbortSignal,
): Promise<{ status: number; data: Body }> {
  const contentType = file.type || "application/octet-stream";
  if (inDesktop && file.path) {
    const r = await invoke<NativeUploadReply>("upload_file", {
      url: apiOrigin + path,
      token: currentToken(),
      path: file.path,
      contentType,
      id,
      onProgress: progressChannel(onProgress),
    });
    return { status: r.status, data: parseText(typeof r?.body === "string" ? r.body : "") };
  }
  const reply = await serviceFetch(apiOrigin + path, {
    method: "POST",
    headers: authHeaders({ "Content-Type": contentType }),
    body: file.file ?? null,
    signal,
  });
  return { status: reply.status, data: await parseBody(reply) };
}

export async function uploadCancel(id: string): Promise<void> {
  if (inDesktop) await invoke("upload_cancel", { id });
}

export async function transcribeFile(
  file: LocalFile,
  {
    speakers = false,
    summary = false,
    dictation = false,
  }: { speakers?: boolean; summary?: boolean; dictation?: boolean } = {},
  signal?: AbortSignal,
): Promise<Body & { text?: string }> {
  const form = new FormData();
  form.append("file", blobOf(file), file.name);
  form.append("speakers", speakers ? "1" : "0");
  form.append("summary", summary ? "1" : "0");
  if (dictation) form.append("dictation", "1");
  const reply = await serviceFetch(apiOrigin + "/api/transcribe", {
    method: "POST",
    headers: authHeaders(),
    body: form,
    signal,
  });
  const data = await parseBody(reply);
  if (!reply.ok) throw new ApiError(errorOf(data) ?? "Не удалось расшифровать", reply.status, data);
  return data;
}

// ---- downloads and bytes -------------------------------------------------------------------------

/** GET of a service path with the token; the bytes. */
export async function download(path: string): Promise<Uint8Array> {
  const reply = await serviceFetch(apiOrigin + path, { method: "GET", headers: authHeaders() });
  if (!reply.ok) {
    const data = await parseBody(reply);
    throw new Error(errorOf(data) ?? "Ошибка " + reply.status);
  }
  return new Uint8Array(await reply.arrayBuffer());
}

// Service addresses go through the service transport; any other host through the page's own fetch.
function fetchAny(url: string, init: ServiceInit = {}): Promise<ServiceReply> {
  if (!inDesktop || !/^https?:/.test(url) || isServiceUrl(url)) return serviceFetch(url, init);
  return foreignFetch(url, init);
}

/** GET of any address (up to 10 redirects); the bytes. */
export async function fetchBytes(url: string): Promise<Uint8Array> {
  const reply = await fetchAny(url, { method: "GET", maxRedirections: 10 });
  if (!reply.ok) throw new Error("Ошибка " + reply.status);
  return new Uint8Array(await reply.arrayBuffer());
}

export async function fetchBlobUrl(url: string, type?: string): Promise<string> {
  const bytes = await fetchBytes(url);
  return URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], type ? { type } : {}));
}

function browserDownload(href: string, name: string): void {
  const a = document.createElement("a");
  a.href = href;
  a.download = name;
  a.rel = "noopener";
  document.body.appendChild(a);
  a.click();
  a.remove();
}

/** Saves a file where the user picks; whether it was saved. */
export async function saveFile(
  urlOrPath: string,
  name: string,
  onProgress?: (got: number, total: number) => void,
): Promise<boolean> {
  const url = urlOrPath.startsWith("http") ? urlOrPath : apiOrigin + urlOrPath;
  if (!inDesktop) {
    browserDownload(url, name);
    return true;
  }
  if (!isServiceUrl(url)) return saveUrlAs(url, name);
  const saved = await invoke<unknown>("download_save", {
    url,
    token: currentToken(),
    name,
    onProgress: progressChannel(onProgress, ["got", "total"]),
  });
  return typeof saved === "string" && saved !== "";
}

/** Fetches an address (no token) and writes it where the user picks; false when cancelled. */
export async function saveUrlAs(url: string, name: string): Promise<boolean> {
  const reply = await fetchAny(url, { method: "GET", maxRedirections: 10 });
  const bytes = new Uint8Array(await reply.arrayBuffer());
  return saveBytesAs(bytes, name);
}

export async function saveBytesAs(bytes: Uint8Array, name: string): Promise<boolean> {
  if (!inDesktop) {
    const href = URL.createObjectURL(
      new Blob([bytes as Uint8Array<ArrayBuffer>], { type: mimeForName(name) }),
    );
    browserDownload(href, name);
    setTimeout(() => URL.revokeObjectURL(href), 60_000);
    return true;
  }
  const { saveDialog } = await import("../host/dialog");
  const target = await saveDialog({ title: "Сохранить", defaultPath: name });
  if (!target) return false;
  const { writeFile } = await import("../host/fs");
  await writeFile(target, bytes);
  return true;
}

/** The name with \ / : * ? < > | and the double quote replaced by a space. */
export function cleanFileName(name: string): string {
  return name.replace(/[\\/:*?<>|"]/g, " ");
}

async function openTempFile(bytes: Uint8Array, name: string): Promise<void> {
  const [{ tempDir, join }, { writeFile }, { openPath }] = await Promise.all([
    import("../host/path"),
    import("../host/fs"),
    import("../host/opener"),
  ]);
  const target = await join(await tempDir(), "qelt-" + clientNow() + "-" + cleanFileName(name));
  await writeFile(target, bytes);
  await openPath(target);
}

/** Opens a file from an address with the system's default application (a new tab in a browser). */
export async function openUrlFile(url: string, name: string): Promise<void> {
  if (!inDesktop) {
    window.open(url, "_blank", "noopener");
    return;
  }
  if (isServiceUrl(url)) {
    await invoke("download_open", { url, token: await tokenGet(), name, onProgress: progressChannel() });
    return;
  }
  const reply = await fetchAny(url, { method: "GET", maxRedirections: 10 });
  await openTempFile(new Uint8Array(await reply.arrayBuffer()), name);
}

export async function openBytesFile(bytes: Uint8Array, name: string): Promise<void> {
  if (!inDesktop) {
    const href = URL.createObjectURL(
      new Blob([bytes as Uint8Array<ArrayBuffer>], { type: mimeForName(name) }),
    );
    window.open(href, "_blank", "noopener");
    return;
  }
  await openTempFile(bytes, name);
}
