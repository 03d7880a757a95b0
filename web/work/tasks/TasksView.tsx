// The scheduled tasks view: the editor of one task above the list, each row with its switch, its
// schedule line, and running, editing and deleting it. The service runs the tasks.
import { useCallback, useEffect, useState } from "react";
import "../kit/work.css";
import { askConfirm } from "../../core/desktop";
import { EmptyState } from "../../core/ui/EmptyState";
import { Icon } from "../../core/ui/icons";
import { ModelAvatar } from "../../core/ui/ModelAvatar";
import { ModelPicker } from "../../core/ui/ModelPicker";
import { modelsById } from "../../core/catalog";
import { showToast } from "../../core/events";
import { ViewHeader } from "../../core/ui/ViewHeader";
import type { HostedViewProps } from "../../core/ui/AppView";
import { LoadError, userText } from "../kit/kit";
import { loadErrorOf } from "../kit/failures";
import { Spinner } from "../projects/ProjectsView";
import {
  deleteTask,
  loadTasks,
  modelName,
  newTask,
  runTask,
  saveTask,
  switchTask,
  taskLine,
  toggleDay,
  WEEKDAYS,
  type Task,
} from "./tasks";
import { IconButton } from "../../core/ui/kit/IconButton";

export function TasksView({ onOpen }: HostedViewProps) {
  const [tasks, setTasks] = useState<Task[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [editing, setEditing] = useState<Task | null>(null);

  const reload = useCallback(async () => {
    try {
      setTasks(await loadTasks());
      setError(null);
    } catch (e) {
      setError(loadErrorOf(e, "Задачи доступны после входа по почте"));
    }
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  const save = async (task: Task) => {
    try {
      await saveTask(task);
    } catch (e) {
      showToast(userText(e));
      return;
    }
    setEditing(null);
    showToast("Задача сохранена");
    await reload();
  };

  const flip = async (task: Task, active: boolean) => {
    try {
      await switchTask(task.id!, active);
    } catch (e) {
      showToast(userText(e));
    }
    await reload();
  };

  const run = async (task: Task) => {
    showToast("Выполняем…");
    try {
      const r = await runTask(task.id!);
      if (r.chatId) onOpen(r.chatId);
      else showToast(r.error ?? "Готово");
    } catch (e) {
      showToast(userText(e));
    }
    await reload();
  };

  const remove = async (task: Task) => {
    if (!(await askConfirm(`Удалить задачу «${task.title}»?`))) return;
    try {
      await deleteTask(task.id!);
    } catch (e) {
      showToast(userText(e));
    }
    await reload();
  };

  let body;
  if (error !== null) body = <LoadError text={error} />;
  else if (tasks && tasks.length === 0 && !editing)
    body = (
      <EmptyState
        icon="clock"
        title="Пока нет задач"
        text="Модель сама выполнит запрос по расписанию (время московское) и положит ответ в чат или пришлёт в Telegram."
      />
    );
  else if (tasks)
    body = (
      <ul className="wt-list" aria-label="Задачи">
        {tasks.map((t) => (
          <TaskRow
            key={t.id}
            task={t}
            onFlip={(on) => void flip(t, on)}
            onRun={() => void run(t)}
            onEdit={() => setEditing({ ...t, to_tg: t.to_tg ? 1 : 0 })}
            onRemove={() => void remove(t)}
            onOpenChat={() => t.chat_id && onOpen(t.chat_id)}
          />
        ))}
      </ul>
    );
  else body = <Spinner />;

  return (
    <div className="view wt-view tasks-view">
      <ViewHeader
        title="Задачи по расписанию"
        sub="Сводка новостей каждое утро, анализ цен по понедельникам - результат придёт в чат"
      >
        <button type="button" className="primary" onClick={() => setEditing(newTask())}>
          <Icon name="plus" /> Новая задача
        </button>
      </ViewHeader>
      <div className="wt-body">
        {editing && (
          <TaskEditor
            key={editing.id ?? "new"}
            initial={editing}
            onCancel={() => setEditing(null)}
            onSave={(t) => void save(t)}
          />
        )}
        {body}
      </div>
    </div>
  );
}

function TaskRow({
  task,
  onFlip,
  onRun,
  onEdit,
  onRemove,
  onOpenChat,
}: {
  task: Task;
  onFlip: (active: boolean) => void;
  onRun: () => void;
  onEdit: () => void;
  onRemove: () => void;
  onOpenChat: () => void;
}) {
  return (
    <li className="ts-row">
      <label className="switch" title={task.active ? "Включена" : "Выключена"}>
        <input
          type="checkbox"
          role="switch"
          aria-label={"Задача «" + task.title + "» включена"}
          checked={!!task.active}
          onChange={(e) => onFlip(e.target.checked)}
        />
      </label>
      <span className="wt-row-text ts-row-text">
        <strong>{task.title}</strong>
        <span className={task.last_error ? "wt-row-sub danger-text" : "wt-row-sub"}>{taskLine(task)}</span>
      </span>
      <span className="ts-row-actions">
        {task.chat_id && <IconButton icon="chat" label="Открыть чат с результатами" onClick={onOpenChat} />}
        <IconButton icon="play" label="Выполнить сейчас" onClick={onRun} />
        <IconButton icon="pencil" label="Изменить" onClick={onEdit} />
        <IconButton icon="trash" label="Удалить" onClick={onRemove} className="danger" />
      </span>
    </li>
  );
}

function TaskEditor({
  initial,
  onCancel,
  onSave,
}: {
  initial: Task;
  onCancel: () => void;
  onSave: (task: Task) => void;
}) {
  const [t, setT] = useState<Task>(initial);
  const [picking, setPicking] = useState(false);
  const patch = (p: Partial<Task>) => setT((x) => ({ ...x, ...p }));
  const model = modelsById[t.model_id];

  return (
    <section className="wt-card ts-editor" aria-label="Задача">
      <input
        aria-label="Название"
        placeholder="Название, например «Утренняя сводка»"
        value={t.title}
        onChange={(e) => patch({ title: e.target.value })}
      />
      <textarea
        aria-label="Запрос"
        rows={3}
        placeholder="Запрос: «Собери 5 главных новостей рынка недвижимости за сутки со ссылками»"
        value={t.prompt}
        onChange={(e) => patch({ prompt: e.target.value })}
      />
      <div className="ts-line">
        <div className="ts-days" role="group" aria-label="Дни недели">
          {WEEKDAYS.map((label, i) => {
            const on = t.days.includes(String(i + 1));
            return (
              <button
                key={label}
                type="button"
                aria-pressed={on}
                className={on ? "on" : undefined}
                onClick={() => patch({ days: toggleDay(t.days, i + 1) })}
              >
                {label}
              </button>
            );
          })}
        </div>
        <input
          type="time"
          aria-label="Время"
          className="ts-time"
          value={t.time || "09:00"}
          onChange={(e) => patch({ time: e.target.value })}
        />
        <div className="ts-model">
          <button
            type="button"
            aria-label={"Модель: " + modelName(t.model_id)}
            onClick={() => setPicking((p) => !p)}
          >
            <ModelAvatar m={model} size={18} />
            {model?.name ?? "Модель"}
          </button>
          {picking && (
            <ModelPicker
              value={t.model_id}
              kinds={["text"]}
              allowAuto={false}
              anchor="ts-below"
              onPick={(id) => {
                patch({ model_id: id });
                setPicking(false);
              }}
              onClose={() => setPicking(false)}
            />
          )}
        </div>
        <label className="ts-tg">
          <input
            type="checkbox"
            checked={t.to_tg === 1}
            onChange={(e) => patch({ to_tg: e.target.checked ? 1 : 0 })}
          />
          Присылать в Telegram
        </label>
      </div>
      <div className="wt-actions ts-buttons">
        <button type="button" onClick={onCancel}>
          Отмена
        </button>
        <button type="button" className="primary" onClick={() => onSave(t)}>
          Сохранить
        </button>
      </div>
    </section>
  );
}
