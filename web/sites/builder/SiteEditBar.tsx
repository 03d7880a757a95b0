// The bar above the preview in edit mode: what is selected on the page and what can be done to it,
// and the count of recorded edits with saving and cancelling.
import { useEffect, useState } from "react";
import type { SiteEditing } from "./useSiteEditing";
import { Field } from "../../core/ui/kit/Field";

const TEXT_KINDS: Record<string, string> = {
  H1: "Заголовок",
  H2: "Заголовок",
  H3: "Заголовок",
  H4: "Заголовок",
  H5: "Заголовок",
  H6: "Заголовок",
  A: "Ссылка",
  BUTTON: "Кнопка",
};

function LinkField({ href, onCommit }: { href: string; onCommit: (value: string) => void }) {
  const [value, setValue] = useState(href);
  useEffect(() => setValue(href), [href]);
  return (
    <Field className="field-inline sp-link" label="Адрес">
      <input
        value={value}
        placeholder="https://… или tel:+7…"
        onChange={(e) => setValue(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            onCommit(value);
          }
        }}
        onBlur={() => {
          if (value !== href) onCommit(value);
        }}
      />
    </Field>
  );
}

export function SiteEditBar({ editing, canDraw }: { editing: SiteEditing; canDraw: boolean }) {
  const sel = editing.selection;
  const count = editing.edits.size;
  let body;
  if (sel?.kind === "img") {
    const again = sel.gen !== "" && !sel.src.startsWith("data:");
    body = (
      <>
        <span className="sp-kind">Фото</span>
        <button type="button" onClick={() => void editing.replacePhoto()}>
          Заменить фото
        </button>
        <button
          type="button"

          disabled={!canDraw || editing.drawing}
          onClick={() => void editing.generate()}
        >
          {editing.drawing ? "Рисую…" : again ? "Перегенерировать" : "Сгенерировать"}
        </button>
        <button type="button" onClick={editing.removeSelected}>
          Убрать
        </button>
      </>
    );
  } else if (sel?.kind === "text") {
    body = (
      <>
        <span className="sp-kind">{TEXT_KINDS[sel.tag] ?? "Текст"}</span>
        {sel.link !== null && <LinkField href={sel.href ?? ""} onCommit={editing.setHref} />}
        <button type="button" onClick={editing.removeSelected}>
          Убрать
        </button>
      </>
    );
  } else {
    body = <span className="sp-hint">Нажмите на текст, чтобы изменить его, или на фото, чтобы заменить</span>;
  }
  return (
    <div className="sp-editbar" role="toolbar" aria-label="Правка страницы">
      <div className="sp-editbar-sel">{body}</div>
      {count > 0 && (
        <div className="sp-editbar-save">
          <span className="sp-count">Изменений: {count}</span>
          <button type="button" disabled={editing.saving} onClick={editing.cancel}>
            Отменить
          </button>
          <button
            type="button"
            className="primary"
            disabled={editing.saving}
            onClick={() => void editing.save()}
          >
            {editing.saving ? "Сохраняем…" : "Сохранить"}
          </button>
        </div>
      )}
    </div>
  );
}
