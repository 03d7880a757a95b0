// The documents screen's requests to the service.
import { api, ApiError, download, userText } from "./core";
import type { ComposedDoc, DocModel, FileFormat } from "./composed";
import type { Item, VatSetting } from "./money";
import type { FieldErrors, Party } from "./requisites";
import type { DocForm } from "./templates";

export interface DocsData {
  requisites: Party[];
  history: ComposedDoc[];
  counterparties: Party[];
}

const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

export async function loadDocs(): Promise<DocsData> {
  const r = await api<Record<string, unknown>>("/api/tools/docs");
  return {
    requisites: list<Party>(r.requisites),
    history: list<ComposedDoc>(r.history),
    counterparties: list<Party>(r.counterparties),
  };
}

const docPath = (id: string) => "/api/tools/docs/" + encodeURIComponent(id);

function docOf(r: Record<string, unknown>): ComposedDoc {
  const doc = r.doc as ComposedDoc | undefined;
  if (!doc || typeof doc !== "object" || typeof doc.id !== "string")
    throw new Error("Сервис не вернул документ");
  return doc;
}

export async function composeDoc(body: DocForm): Promise<ComposedDoc> {
  return docOf(await api("/api/tools/docs", { method: "POST", body }));
}

export async function openDoc(id: string): Promise<ComposedDoc> {
  return docOf(await api(docPath(id)));
}

export async function saveDocText(id: string, model: DocModel): Promise<ComposedDoc> {
  return docOf(await api(docPath(id), { method: "PATCH", body: { model } }));
}

export async function deleteDoc(id: string): Promise<void> {
  await api(docPath(id), { method: "DELETE" });
}

export function docFile(id: string, format: FileFormat): Promise<Uint8Array> {
  return download(docPath(id) + "/file?f=" + format);
}

/** Saves a party; the service's id of it. */
export async function saveRequisites(party: Party): Promise<string> {
  const r = await api<{ id?: unknown }>("/api/tools/requisites", { method: "POST", body: party });
  return typeof r.id === "string" ? r.id : String(r.id ?? party.id ?? "");
}

export async function deleteRequisites(id: string): Promise<void> {
  await api("/api/tools/requisites?id=" + encodeURIComponent(id), { method: "DELETE" });
}

/** What a spread description fills in: only the parts the reply has. */
export interface SpreadForm {
  number?: string;
  city?: string;
  date?: string;
  fields?: Record<string, string>;
  items?: Item[];
  vat?: VatSetting;
  other?: Party;
}

export async function spreadText(template: string, text: string): Promise<SpreadForm> {
  const r = await api<{ form?: Record<string, unknown> }>("/api/tools/docs/parse", {
    method: "POST",
    body: { template, text },
  });
  const f = r.form && typeof r.form === "object" ? r.form : {};
  const out: SpreadForm = {};
  for (const k of ["number", "city", "date"] as const) if (typeof f[k] === "string") out[k] = f[k] as string;
  if (f.fields && typeof f.fields === "object") {
    out.fields = {};
    for (const [k, v] of Object.entries(f.fields as Record<string, unknown>))
      if (v != null) out.fields[k] = String(v);
  }
  const items = list<Record<string, unknown>>(f.items);
  if (items.length) {
    out.items = items.map((it) => ({
      name: typeof it.name === "string" ? it.name : String(it.name ?? ""),
      qty: typeof it.qty === "number" && Number.isFinite(it.qty) ? it.qty : 1,
      unit: typeof it.unit === "string" ? it.unit : "шт.",
      price: typeof it.price === "number" && Number.isFinite(it.price) ? it.price : 0,
    }));
  }
  if (f.vat && typeof f.vat === "object") out.vat = f.vat as VatSetting;
  if (f.other && typeof f.other === "object") out.other = f.other as Party;
  return out;
}

/** The field errors of a refused request: its `data.fields`, none when absent. */
export function fieldErrorsOf(error: unknown): FieldErrors {
  if (!(error instanceof ApiError)) return {};
  const fields = error.data.fields;
  if (!fields || typeof fields !== "object") return {};
  const out: FieldErrors = {};
  for (const [k, v] of Object.entries(fields as Record<string, unknown>))
    if (typeof v === "string") out[k] = v;
  return out;
}

/** The text of a failure for the user, or the fallback when it carries no message. */
export function messageOf(error: unknown, fallback: string): string {
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return message ? userText(error) : fallback;
}

/** The errors under "<prefix>." without the prefix: "own.inn" -> "inn". */
export function errorsUnder(errors: FieldErrors, prefix: string): FieldErrors {
  const out: FieldErrors = {};
  for (const [k, v] of Object.entries(errors))
    if (k.startsWith(prefix + ".")) out[k.slice(prefix.length + 1)] = v;
  return out;
}
