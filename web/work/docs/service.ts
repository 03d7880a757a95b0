// The documents screen's requests to the service.
import { api, ApiError } from "../../core/service/api";
import { download } from "../../core/service/transfers";
import { userText } from "../../core/text/errors";
import {
  count,
  idText,
  isObject,
  items,
  list,
  maybeText,
  obj,
  optional,
  readReply,
  record,
  shape,
  str,
  type Reader,
} from "../../core/service/read";
import type { ComposedDoc, DocModel, FileFormat } from "./composed";
import type { Item, VatSetting } from "./money";
import type { FieldErrors, Party } from "./requisites";
import type { DocForm } from "./templates";

export interface DocsData {
  requisites: Party[];
  history: ComposedDoc[];
  counterparties: Party[];
}

// A party and a document are read as objects with the id the screen keys them by; their other
// fields are read where they are shown.
const readParty = (v: unknown, path: string) => obj(v, path) as unknown as Party;
const readDoc: Reader<ComposedDoc> = (v, path) => {
  shape({ id: str })(v, path);
  return v as ComposedDoc;
};

export async function loadDocs(): Promise<DocsData> {
  return readReply(
    await api("/api/tools/docs"),
    shape({
      requisites: optional(list(readParty), []),
      history: optional(list(readDoc), []),
      counterparties: optional(list(readParty), []),
    }),
  );
}

const docPath = (id: string) => "/api/tools/docs/" + encodeURIComponent(id);

const docOf = (reply: unknown): ComposedDoc => readReply(reply, shape({ doc: readDoc })).doc;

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
  const r = await api("/api/tools/requisites", { method: "POST", body: party });
  return readReply(r, shape({ id: optional(idText, party.id ?? "") })).id;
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
  const r = record(await api("/api/tools/docs/parse", { method: "POST", body: { template, text } }));
  // The model's reading of a free text: whatever part it got wrong is left out, not refused.
  const f = record(r.form);
  const out: SpreadForm = {};
  for (const k of ["number", "city", "date"] as const) {
    const v = maybeText(f[k]);
    if (v !== undefined) out[k] = v;
  }
  if (isObject(f.fields)) {
    out.fields = {};
    for (const [k, v] of Object.entries(f.fields)) if (v != null) out.fields[k] = String(v);
  }
  const found = items(f.items).map(record);
  if (found.length) {
    out.items = found.map((it) => ({
      name: maybeText(it.name) ?? String(it.name ?? ""),
      qty: count(it.qty, 1),
      unit: maybeText(it.unit) ?? "шт.",
      price: count(it.price),
    }));
  }
  if (isObject(f.vat)) out.vat = f.vat as unknown as VatSetting;
  if (isObject(f.other)) out.other = f.other as unknown as Party;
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
