// The projects view: the user's projects, and the page of one with its instruction, its files and
// its chats. The service keeps everything; every change is followed by a reload.
import { useCallback, useEffect, useRef, useState } from "react";
import "../kit/work.css";
import { askConfirm } from "../../core/desktop";
import { askText } from "../../core/ui/controls";
import { EmptyState } from "../../core/ui/EmptyState";
import { Icon } from "../../core/ui/icons";
import { ModelAvatar } from "../../core/ui/ModelAvatar";
import { modelsById } from "../../core/catalog";
import { pickFiles, type LocalFile } from "../../core/files";
import { showToast } from "../../core/events";
import { ViewHeader } from "../../core/ui/ViewHeader";
import type { HostedViewProps } from "../../core/ui/AppView";
import { dayMonth, LoadError, userText } from "../kit/kit";
import { loadErrorOf } from "../kit/failures";
import { useFileInput } from "../../core/ui/kit/useFileInput";
import {
  addFile,
  createProject,
  deleteProject,
  listProjects,
  openProject,
  PROJECT_FILES_MAX,
  removeFile,
  saveInstructions,
  sizeText,
  summaryLine,
  type ProjectDetail,
  type ProjectSummary,
} from "./service";
import { IconButton } from "../../core/ui/kit/IconButton";
import { Field } from "../../core/ui/kit/Field";

export function ProjectsView({ onStart, onOpen }: HostedViewProps) {
  const [openId, setOpenId] = useState<string | null>(null);
  if (openId !== null)
    return (
      <ProjectPage
        id={openId}
        onBack={() => setOpenId(null)}
        onStart={onStart}
        onOpenChat={(chatId) => onOpen(chatId)}
      />
    );
  return <ProjectList onOpenProject={setOpenId} />;
}

function ProjectList({ onOpenProject }: { onOpenProject: (id: string) => void }) {
  const [projects, setProjects] = useState<ProjectSummary[] | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    listProjects().then(
      (list) => live && setProjects(list),
      (e: unknown) => live && setError(loadErrorOf(e, "Проекты доступны после входа по почте")),
    );
    return () => {
      live = false;
    };
  }, []);

  const create = async () => {
    const name = await askText("Название проекта", {
      ok: "Создать",
      placeholder: "Например, Курсовая по экономике",
    });
    if (name === null || !name.trim()) return;
    try {
      onOpenProject(await createProject(name));
    } catch (e) {
      showToast(userText(e));
    }
  };

  let body;
  if (error !== null) body = <LoadError text={error} />;
  else if (projects && projects.length > 0)
    body = (
      <ul className="wt-list" aria-label="Проекты">
        {projects.map((p) => (
          <li key={p.id}>
            <button type="button" className="wt-row" onClick={() => onOpenProject(p.id)}>
              <span className="wt-row-icon">
                <Icon name="folder" size={18} />
              </span>
              <span className="wt-row-text">
                <strong>{p.name}</strong>
                <span className="wt-row-sub">{summaryLine(p)}</span>
              </span>
            </button>
          </li>
        ))}
      </ul>
    );
  else if (projects)
    body = (
      <EmptyState
        icon="folder"
        title="Пока нет проектов"
        text="Загрузите прайс, договоры или документацию один раз - модель будет отвечать с их учётом в каждом чате проекта."
      />
    );
  else body = <Spinner />;

  return (
    <div className="view wt-view projects-view">
      <ViewHeader title="Проекты" sub="Файлы и инструкция один раз - для всех чатов проекта">
        <button type="button" className="primary" onClick={() => void create()}>
          <Icon name="plus" /> Новый проект
        </button>
      </ViewHeader>
      <div className="wt-body">{body}</div>
    </div>
  );
}

export function Spinner() {
  return (
    <div className="wt-spinner" aria-busy="true">
      <span className="spinner" aria-hidden="true" />
    </div>
  );
}

function ProjectPage({
  id,
  onBack,
  onStart,
  onOpenChat,
}: {
  id: string;
  onBack: () => void;
  onStart: (seed?: unknown) => void;
  onOpenChat: (chatId: string) => void;
}) {
  const [detail, setDetail] = useState<ProjectDetail | null>(null);
  const [text, setText] = useState("");
  const [uploading, setUploading] = useState(false);
  const saved = useRef("");

  const reload = useCallback(async () => {
    try {
      const next = await openProject(id);
      setDetail(next);
      setText(next.instructions);
      saved.current = next.instructions;
    } catch (e) {
      showToast(userText(e));
    }
  }, [id]);

  useEffect(() => {
    setDetail(null);
    void reload();
  }, [reload]);

  const upload = async (files: LocalFile[]) => {
    if (files.length === 0) return;
    setUploading(true);
    for (const file of files) {
      try {
        await addFile(id, file);
      } catch (e) {
        showToast(`${file.name}: ${userText(e)}`);
      }
    }
    setUploading(false);
    await reload();
  };

  const { dragging } = useFileInput((files) => void upload(files));

  const leaveInstruction = async () => {
    const value = text;
    if (value === saved.current) return;
    try {
      await saveInstructions(id, value);
      saved.current = value;
      showToast("Инструкция сохранена");
    } catch (e) {
      showToast(userText(e));
    }
  };

  const dropFile = async (fileId: string, name: string) => {
    if (!(await askConfirm(`Удалить «${name}» из проекта?`))) return;
    try {
      await removeFile(id, fileId);
    } catch (e) {
      showToast(userText(e));
    }
    await reload();
  };

  const dropProject = async () => {
    if (!(await askConfirm("Удалить проект? Чаты останутся, но без файлов проекта."))) return;
    try {
      await deleteProject(id);
      onBack();
    } catch (e) {
      showToast(userText(e));
    }
  };

  if (!detail)
    return (
      <div className="view wt-view projects-view">
        <ViewHeader nested title="Проект">
          <button type="button" onClick={onBack}>
            Все проекты
          </button>
        </ViewHeader>
        <div className="wt-body">
          <Spinner />
        </div>
      </div>
    );

  return (
    <div className="view wt-view projects-view">
      <ViewHeader nested title={detail.name} sub="Проект">
        <button type="button" onClick={onBack}>
          Все проекты
        </button>
        <button
          type="button"
          className="primary"
          onClick={() => onStart({ projectId: detail.id, projectName: detail.name })}
        >
          <Icon name="chat" /> Чат в проекте
        </button>
      </ViewHeader>
      <div className="wt-body">
        <div className="pj-columns">
          <div className="pj-main">
            <section className="wt-card">
              <Field label="Инструкция">
                <textarea
                  rows={6}
                  value={text}
                  placeholder="Например: «Ты менеджер нашей студии. Отвечай по прайсу, вежливо, без выдуманных цен»"
                  onChange={(e) => setText(e.target.value)}
                  onBlur={() => void leaveInstruction()}
                />
              </Field>
            </section>
            <section className="wt-card" aria-label="Файлы проекта">
              <h2 className="wt-card-title">
                Файлы {detail.files.length} из {PROJECT_FILES_MAX}
              </h2>
              {detail.files.length > 0 && (
                <ul className="pj-files">
                  {detail.files.map((f) => (
                    <li key={f.id} className="pj-file">
                      <Icon name="file" />
                      <span className="pj-file-name">{f.name}</span>
                      <span className="muted small">{sizeText(f.size)}</span>
                      <IconButton
                        label="Удалить файл"
                        icon="trash"
                        className="danger"
                        onClick={() => void dropFile(f.id, f.name)}
                      />
                    </li>
                  ))}
                </ul>
              )}
              <div className={dragging ? "pj-drop on" : "pj-drop"}>
                <button
                  type="button"
                  disabled={uploading}
                  onClick={() => void pickFiles("any").then((files) => upload(files))}
                >
                  <Icon name="plus" /> {uploading ? "Загружаем…" : "Добавить файлы"}
                </button>
                <span className="muted">
                  {dragging ? "Отпустите - файлы добавятся в проект" : "или перетащите их на окно"}
                </span>
              </div>
            </section>
          </div>
          <section className="wt-card pj-chats" aria-label="Чаты проекта">
            <h2 className="wt-card-title">Чаты проекта</h2>
            {detail.chats.length === 0 ? (
              <p className="muted">Начните чат - модель сразу увидит файлы и инструкцию.</p>
            ) : (
              <ul className="wt-list">
                {detail.chats.map((c) => (
                  <li key={c.id}>
                    <button type="button" className="wt-row" onClick={() => onOpenChat(c.id)}>
                      <ModelAvatar m={modelsById[c.model_id]} />
                      <span className="wt-row-text">
                        <strong>{c.title}</strong>
                        <span className="wt-row-sub">{dayMonth(c.updated_at)}</span>
                      </span>
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </section>
        </div>
        <div className="pj-danger">
          <button type="button" className="danger" onClick={() => void dropProject()}>
            <Icon name="trash" /> Удалить проект
          </button>
        </div>
      </div>
    </div>
  );
}
