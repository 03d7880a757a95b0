// The tab "История": the composed documents, each to open, download or delete.
import { Icon } from "../../core/ui/icons";
import { DeleteButton, DocsEmpty } from "./chrome";
import { shortDate, type ComposedDoc } from "./composed";
import { downloadDoc } from "./ResultCard";
import { templateOf } from "./templates";

export interface HistoryTabProps {
  history: ComposedDoc[];
  onOpen: (doc: ComposedDoc) => void;
  onDelete: (doc: ComposedDoc) => void;
}

export function HistoryTab({ history, onOpen, onDelete }: HistoryTabProps) {
  if (history.length === 0) {
    return (
      <DocsEmpty
        title="Документов пока нет"
        text="Здесь появятся составленные документы. Их можно открыть, поправить текст и скачать заново."
      />
    );
  }
  return (
    <section className="docs-card">
      <ul className="docs-list">
        {history.map((d) => (
          <li key={d.id} className="docs-row">
            <Icon name="document" size={20} className="docs-row-icon" />
            <div className="docs-row-main">
              <button type="button" className="link docs-row-title" onClick={() => onOpen(d)}>
                {d.title}
              </button>
              <div className="muted small">
                {templateOf(d.template).label} · {shortDate(d.updated_at)}
              </div>
            </div>
            <button type="button" onClick={() => downloadDoc(d, "docx")}>
              Word
            </button>
            <button type="button" onClick={() => downloadDoc(d, "pdf")}>
              PDF
            </button>
            <DeleteButton onClick={() => onDelete(d)} />
          </li>
        ))}
      </ul>
    </section>
  );
}
