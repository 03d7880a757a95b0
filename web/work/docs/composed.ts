// A composed document as the service keeps it: its text, the numbering it reads with, the names of
// its downloads and the date shown beside it.
import type { DocForm, DocTemplate, TemplateId } from "./templates";
import { RU_MONTHS_SHORT } from "../../core/text/dates";

export interface DocSection {
  heading: string;
  clauses: string[];
}

export interface DocModel {
  preamble: string;
  sections: DocSection[];
  closing: string[];
}

export interface ComposedDoc {
  id: string;
  title: string;
  template: TemplateId;
  updated_at: string;
  form: DocForm;
  model: DocModel;
}

export type NumberingStyle = "sections" | "clauses" | "none";

/** Numbered templates read "2.3. ", a power of attorney numbers only its clauses, the rest nothing. */
export function numberingOf(t: DocTemplate): NumberingStyle {
  if (t.id === "poa") return "clauses";
  return t.numbered ? "sections" : "none";
}

export function headingPrefix(style: NumberingStyle, section: number): string {
  return style === "sections" ? `${section + 1}. ` : "";
}

export function clausePrefix(style: NumberingStyle, section: number, clause: number): string {
  if (style === "sections") return `${section + 1}.${clause + 1}. `;
  if (style === "clauses") return `${clause + 1}. `;
  return "";
}

export type FileFormat = "docx" | "pdf" | "xlsx";

/** The download's name: the title without characters file systems refuse (and the guillemets). */
export function docFileName(title: string, format: FileFormat): string {
  const base = (title ?? "")
    .replace(/[\\/:*?"<>|«»]/g, " ")
    .replace(/\s+/g, " ")
    .trim()
    .slice(0, 90);
  return (base || "Документ") + "." + format;
}

/** "26 дек. 2026" in local time; the text as it is when it is no date. */
export function shortDate(iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return iso ?? "";
  return `${d.getDate()} ${RU_MONTHS_SHORT[d.getMonth()]} ${d.getFullYear()}`;
}

/** Rows of a correction text area: one per 90 characters, at least 2 and at most 10. */
export const clauseRows = (text: string): number => Math.min(10, Math.max(2, Math.ceil(text.length / 90)));

export const sameModel = (a: DocModel, b: DocModel): boolean => JSON.stringify(a) === JSON.stringify(b);

/** A copy of a document's text that the correction fields may change. */
export function modelCopy(m: DocModel | undefined): DocModel {
  return {
    preamble: m?.preamble ?? "",
    sections: (m?.sections ?? []).map((s) => ({ heading: s.heading ?? "", clauses: [...(s.clauses ?? [])] })),
    closing: [...(m?.closing ?? [])],
  };
}
