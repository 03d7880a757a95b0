// The composed document under the form: its downloads, its text with the template's numbering, and
// the correction of that text clause by clause. The view keys the card by the document's id and
// `updated_at`, so a new version starts it afresh.
import { useState } from "react";
import { Icon } from "../../core/ui/icons";
import { openBytesFile, saveBytesAs } from "../../core/service/transfers";
import { showToast } from "../../core/events";
import {
  clausePrefix,
  clauseRows,
  docFileName,
  headingPrefix,
  modelCopy,
  numberingOf,
  sameModel,
  shortDate,
  type ComposedDoc,
  type DocModel,
  type FileFormat,
} from "./composed";
import { docFile, messageOf } from "./service";
import type { DocTemplate } from "./templates";
import { Field } from "../../core/ui/kit/Field";

/** Downloads one file of a document where the user picks; "Сохранено" when it was stored. */
export async function downloadDoc(doc: ComposedDoc, format: FileFormat): Promise<void> {
  try {
    const bytes = await docFile(doc.id, format);
    if (await saveBytesAs(bytes, docFileName(doc.title, format))) showToast("Сохранено");
  } catch (e) {
    showToast(messageOf(e, "Не получилось скачать"));
  }
}

export interface ResultCardProps {
  doc: ComposedDoc;
  template: DocTemplate;
  saving: boolean;
  /** Saves the corrected text; resolves when the view shows the new version (or the failure). */
  onSaveText: (model: DocModel) => void;
  onNewOfKind: () => void;
}

export function ResultCard({ doc, template, saving, onSaveText, onNewOfKind }: ResultCardProps) {
  const original = modelCopy(doc.model);
  const [draft, setDraft] = useState<DocModel>(original);
  const [editing, setEditing] = useState(false);
  const style = numberingOf(template);
  const changed = !sameModel(draft, original);
  const showText = template.ai || original.sections.length > 0;

  const open = async () => {
    try {
      await openBytesFile(await docFile(doc.id, "pdf"), docFileName(doc.title, "pdf"));
    } catch (e) {
      showToast(messageOf(e, "Не получилось открыть"));
    }
  };

  const setClause = (s: number, c: number, text: string) =>
    setDraft((d) => ({
      ...d,
      sections: d.sections.map((sec, i) =>
        i === s ? { ...sec, clauses: sec.clauses.map((t, j) => (j === c ? text : t)) } : sec,
      ),
    }));
  const setHeading = (s: number, heading: string) =>
    setDraft((d) => ({ ...d, sections: d.sections.map((sec, i) => (i === s ? { ...sec, heading } : sec)) }));
  const addClause = (s: number) =>
    setDraft((d) => ({
      ...d,
      sections: d.sections.map((sec, i) => (i === s ? { ...sec, clauses: [...sec.clauses, ""] } : sec)),
    }));
  const setClosing = (p: number, text: string) =>
    setDraft((d) => ({ ...d, closing: d.closing.map((t, i) => (i === p ? text : t)) }));

  const area = (label: string, value: string, onText: (t: string) => void) => (
    <textarea
      aria-label={label}
      rows={clauseRows(value)}
      value={value}
      onChange={(e) => onText(e.target.value)}
    />
  );

  return (
    <section className="docs-card docs-result" aria-label="Готовый документ">
      <div className="dr-head">
        <Icon name="document" size={22} />
        <div>
          <h2>{doc.title}</h2>
          <p className="muted small">Сохранено в истории · {shortDate(doc.updated_at)}</p>
        </div>
      </div>
      <div className="docs-actions">
        <button type="button" onClick={() => downloadDoc(doc, "docx")}>
          <Icon name="download" /> Word
        </button>
        <button type="button" onClick={() => downloadDoc(doc, "pdf")}>
          <Icon name="download" /> PDF
        </button>
        {template.id === "invoice" && (
          <button type="button" onClick={() => downloadDoc(doc, "xlsx")}>
            <Icon name="download" /> Excel
          </button>
        )}
        <button type="button" onClick={open}>
          <Icon name="openNew" /> Открыть
        </button>
      </div>
      <p className="docs-note">
        {template.ai
          ? "Это шаблон, составленный нейросетью. Проверьте документ у юриста перед подписанием - особенно суммы, сроки, ответственность и реквизиты."
          : "Счёт и акт собраны по шаблону без нейросети. Проверьте реквизиты, суммы и НДС перед отправкой."}
      </p>
      {showText && (
        <div className="dr-text">
          <div className="dr-text-head">
            <h3>Текст документа</h3>
            <button type="button" className="link" onClick={() => setEditing((e) => !e)}>
              {editing ? "Свернуть правку" : "Поправить текст"}
            </button>
          </div>
          {editing ? (
            <div className="dr-edit">
              {(original.preamble || template.numbered) && (
                <Field className="pf-field wide" label="Вступление">
                  {area("Вступление", draft.preamble, (preamble) => setDraft((d) => ({ ...d, preamble })))}
                </Field>
              )}
              {draft.sections.map((sec, s) => (
                <div key={s} className="dr-section">
                  <input
                    aria-label="Заголовок раздела"
                    value={sec.heading}
                    onChange={(e) => setHeading(s, e.target.value)}
                  />
                  {sec.clauses.map((c, j) => (
                    <div key={j} className="dr-clause">
                      <span className="dr-num">{clausePrefix(style, s, j)}</span>
                      {area("Пункт", c, (t) => setClause(s, j, t))}
                    </div>
                  ))}
                  <button type="button" className="link" onClick={() => addClause(s)}>
                    <Icon name="plus" size={14} /> пункт
                  </button>
                </div>
              ))}
              {draft.closing.map((p, i) => (
                <div key={i}>{area("Абзац", p, (t) => setClosing(i, t))}</div>
              ))}
              <p className="muted small">
                Пустой пункт удалится при сохранении. Реквизиты, таблица и подписи берутся из формы выше.
              </p>
              {changed && (
                <div className="docs-actions">
                  <button
                    type="button"
                    className="primary"
                    disabled={saving}
                    onClick={() => onSaveText(draft)}
                  >
                    {saving ? "Сохраняю…" : "Сохранить правки"}
                  </button>
                  <button type="button" onClick={() => setDraft(original)}>
                    Отменить
                  </button>
                </div>
              )}
            </div>
          ) : (
            <div className="dr-read selectable">
              {original.preamble && <p>{original.preamble}</p>}
              {original.sections.map((sec, s) => (
                <div key={s}>
                  {sec.heading && (
                    <h4>
                      {headingPrefix(style, s)}
                      {sec.heading}
                    </h4>
                  )}
                  {sec.clauses.map((c, j) => (
                    <p key={j}>
                      {clausePrefix(style, s, j)}
                      {c}
                    </p>
                  ))}
                </div>
              ))}
              {original.closing.map((p, i) => (
                <p key={i}>{p}</p>
              ))}
            </div>
          )}
        </div>
      )}
      <button type="button" className="link" onClick={onNewOfKind}>
        Новый документ этого вида
      </button>
    </section>
  );
}
