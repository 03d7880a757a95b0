// The user's own assistants: each with its publication state, its knowledge files and statistics,
// and the actions chat, edit, link and delete.
import { useCallback, useEffect, useState } from "react";
import { askConfirm } from "../../core/desktop";
import { EmptyState } from "../../core/ui/EmptyState";
import { Icon } from "../../core/ui/icons";
import { showToast } from "../../core/events";
import { LoadError, userText } from "../kit/kit";
import { Spinner } from "../projects/ProjectsView";
import { filesText, statusText, type AssistantRecord } from "./model";
import { deleteAssistant, knowledgeFiles, listOwn, needsLogin } from "./service";
import { AssistantAvatar } from "./AssistantAvatar";
import { copyLink, StatFigures } from "./parts";
import { IconButton } from "../../core/ui/kit/IconButton";

const SIGNED_OUT_TEXT = "Свои ассистенты доступны после входа по почте";

interface Props {
  onOpen: (id: string) => void;
  onEdit: (id: string) => void;
  onStartId: (id: string) => Promise<void>;
  onCreate: () => void;
}

const fileCount = (r: AssistantRecord): number =>
  typeof r.files === "number" ? r.files : knowledgeFiles(r).length;

export function OwnAssistants({ onOpen, onEdit, onStartId, onCreate }: Props) {
  const [items, setItems] = useState<AssistantRecord[] | null>(null);
  const [error, setError] = useState<string | null>(null);

  const reload = useCallback(async () => {
    try {
      setItems(await listOwn());
      setError(null);
    } catch (e) {
      setError(needsLogin(e) ? SIGNED_OUT_TEXT : userText(e));
    }
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  const remove = async (r: AssistantRecord) => {
    const question = `Удалить «${r.name}»? Чаты с ним останутся, но без его инструкции и файлов.`;
    if (!(await askConfirm(question, { danger: true, ok: "Удалить" }))) return;
    try {
      await deleteAssistant(r.id);
    } catch (e) {
      showToast(userText(e));
      return;
    }
    await reload();
  };

  if (error !== null) return <LoadError text={error} />;
  if (items === null) return <Spinner />;
  if (items.length === 0)
    return (
      <EmptyState
        icon="robot"
        title="Ассистентов пока нет"
        text="Опишите, что ассистент должен делать, добавьте файлы с знаниями - прайс, регламент, методичку - и оставьте себе, отправьте ссылку коллегам или опубликуйте в каталоге."
      >
        <button type="button" className="primary" onClick={onCreate}>
          <Icon name="plus" /> Создать ассистента
        </button>
      </EmptyState>
    );

  return (
    <ul className="as-own" aria-label="Мои ассистенты">
      {items.map((r) => (
        <li key={r.id} className="wt-card as-own-item">
          <button type="button" className="as-own-head" onClick={() => onOpen(r.id)}>
            <AssistantAvatar avatar={r.avatar} name={r.name} size={40} />
            <span className="as-row-text">
              <strong>{r.name}</strong>
              <span className="as-row-desc">
                {statusText(r)} · {filesText(fileCount(r))}
              </span>
            </span>
          </button>
          <StatFigures stats={r.stats ?? {}} />
          <div className="wt-actions">
            <button type="button" onClick={() => void onStartId(r.id)}>
              <Icon name="chat" /> Чат
            </button>
            <button type="button" onClick={() => onEdit(r.id)}>
              <Icon name="edit" /> Изменить
            </button>
            {r.visibility !== "private" && (
              <button type="button" onClick={() => void copyLink(r.id, "Ссылка на ассистента скопирована")}>
                <Icon name="share" /> Ссылка
              </button>
            )}
            <IconButton label="Удалить" icon="trash" className="as-delete" onClick={() => void remove(r)} />
          </div>
        </li>
      ))}
    </ul>
  );
}
