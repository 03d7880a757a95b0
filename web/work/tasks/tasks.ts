// The scheduled tasks' records, their weekday texts and the requests to the service.
import { api } from "../../core/service/api";
import { modelsById } from "../../core/catalog";
import { checked, idText, list, optional, readReply, record, shape, someText } from "../../core/service/read";

export interface Task {
  id?: string;
  title: string;
  prompt: string;
  days: string;
  time: string;
  model_id: string;
  to_tg: 0 | 1;
  active?: boolean;
  last_run?: number | string | null;
  last_error?: string | null;
  chat_id?: string | null;
}

export const WEEKDAYS = ["Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"] as const;

export const newTask = (): Task => ({
  title: "",
  prompt: "",
  days: "12345",
  time: "09:00",
  model_id: "sonar",
  to_tg: 0,
});

/** Switches a weekday (1 = Monday): off removes its digit, on appends it at the end. */
export function toggleDay(days: string, digit: number): string {
  const d = String(digit);
  return days.includes(d) ? days.split(d).join("") : days + d;
}

const two = (n: number) => String(n).padStart(2, "0");

/** "05.10.2026" for a time; "" when it is none. */
export function numericDate(v: unknown): string {
  if (v === null || v === undefined || v === "") return "";
  const d = new Date(typeof v === "number" || typeof v === "string" ? v : Number.NaN);
  return Number.isNaN(d.getTime()) ? "" : `${two(d.getDate())}.${two(d.getMonth() + 1)}.${d.getFullYear()}`;
}

export const modelName = (id: string): string => modelsById[id]?.name ?? "Модель";

/** The line under a task's title: its days in their order, the time, the model and the last run. */
export function taskLine(t: Task): string {
  const days = [...(t.days ?? "")]
    .map((c) => WEEKDAYS[Number(c) - 1])
    .filter(Boolean)
    .join(", ");
  let line = `${days} в ${t.time || "09:00"} · ${modelName(t.model_id)}`;
  if (t.last_error) line += " · ошибка: " + t.last_error;
  else if (numericDate(t.last_run)) line += " · последний раз " + numericDate(t.last_run);
  return line;
}

export async function loadTasks(): Promise<Task[]> {
  // A task is keyed by its id; its other fields are read where they are shown and edited.
  const task = checked<Task>({ id: idText });
  return readReply(await api("/api/tasks"), shape({ tasks: optional(list(task), []) })).tasks;
}

/** Creates (no id) or updates the task; `to_tg` goes as true or false. */
export async function saveTask(t: Task): Promise<void> {
  const { id, ...rest } = t;
  const body = { ...rest, to_tg: t.to_tg === 1 };
  if (id === undefined) await api("/api/tasks", { method: "POST", body });
  else await api("/api/tasks", { method: "PATCH", body: { id, ...body } });
}

export async function switchTask(id: string, active: boolean): Promise<void> {
  await api("/api/tasks", { method: "PATCH", body: { id, active } });
}

export async function runTask(id: string): Promise<{ chatId?: string; error?: string }> {
  const r = record(await api("/api/tasks", { method: "POST", body: { run: id } }));
  return { chatId: someText(r.chatId) ?? undefined, error: someText(r.error) ?? undefined };
}

export async function deleteTask(id: string): Promise<void> {
  await api("/api/tasks?id=" + encodeURIComponent(id), { method: "DELETE" });
}
