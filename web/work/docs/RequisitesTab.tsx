// The tab "Мои реквизиты": the user's saved parties, their editor, saving and deleting.
import { useState } from "react";
import { askConfirm } from "../../core/desktop";
import { showToast } from "../../core/events";
import { DeleteButton } from "./chrome";
import { PartyForm } from "./PartyForm";
import {
  displayName,
  firstError,
  kindLabel,
  newParty,
  validateParty,
  type FieldErrors,
  type Party,
} from "./requisites";
import { deleteRequisites, fieldErrorsOf, messageOf, saveRequisites } from "./service";

export interface RequisitesTabProps {
  requisites: Party[];
  reload: () => void;
}

export function RequisitesTab({ requisites, reload }: RequisitesTabProps) {
  const [editing, setEditing] = useState<Party | null>(null);
  const [errors, setErrors] = useState<FieldErrors>({});
  const [saving, setSaving] = useState(false);

  const close = () => {
    setEditing(null);
    setErrors({});
  };

  const save = async () => {
    if (!editing) return;
    const found = validateParty(editing, { strict: true });
    if (Object.keys(found).length) {
      setErrors(found);
      showToast(firstError(found));
      return;
    }
    setSaving(true);
    try {
      await saveRequisites(editing);
      close();
      showToast("Реквизиты сохранены");
      reload();
    } catch (e) {
      setErrors(fieldErrorsOf(e));
      showToast(messageOf(e, "Не получилось сохранить"));
    } finally {
      setSaving(false);
    }
  };

  const remove = async (p: Party) => {
    if (!p.id || !(await askConfirm("Удалить эти реквизиты?", { danger: true, ok: "Удалить" }))) return;
    try {
      await deleteRequisites(p.id);
    } catch (e) {
      showToast(messageOf(e, "Не получилось"));
    }
    reload();
  };

  if (editing) {
    return (
      <section className="docs-card" aria-label="Реквизиты">
        <h2>{editing.id ? displayName(editing) : "Новые реквизиты"}</h2>
        <PartyForm party={editing} onChange={setEditing} bankOpen contacts errors={errors} />
        <div className="docs-actions">
          <button type="button" className="primary" disabled={saving} onClick={save}>
            {saving ? "Сохраняю…" : "Сохранить"}
          </button>
          <button type="button" onClick={close}>
            Отмена
          </button>
        </div>
      </section>
    );
  }

  return (
    <section className="docs-card">
      <p className="docs-lead">
        Реквизиты подставляются в договоры, счета и акты. ИНН, ОГРН, БИК и счета проверяем по контрольным
        цифрам - опечатку видно сразу. Храним только в вашем аккаунте.
      </p>
      {requisites.length > 0 && (
        <ul className="docs-list">
          {requisites.map((p) => (
            <li key={p.id ?? displayName(p)} className="docs-row">
              <div className="docs-row-main">
                <button type="button" className="link docs-row-title" onClick={() => setEditing({ ...p })}>
                  {displayName(p)}
                </button>
                <div className="muted small">
                  {kindLabel(p.kind)}
                  {p.inn ? " · ИНН " + p.inn : ""}
                  {p.bank ? " · " + p.bank : ""}
                </div>
              </div>
              <button type="button" onClick={() => setEditing({ ...p })}>
                Изменить
              </button>
              <DeleteButton onClick={() => remove(p)} />
            </li>
          ))}
        </ul>
      )}
      <button type="button" className="primary" onClick={() => setEditing(newParty())}>
        Добавить реквизиты
      </button>
    </section>
  );
}
