// The projects screen's requests to the service.
import { api, uploadTo, type LocalFile } from "../kit/core";
import { list } from "../kit/kit";

export const PROJECT_FILES_MAX = 40;

export interface ProjectSummary {
  id: string;
  name: string;
  files: number;
  chats: number;
  team?: boolean;
}

export interface ProjectFile {
  id: string;
  name: string;
  size: number;
}

export interface ProjectChat {
  id: string;
  title: string;
  model_id: string;
  updated_at: number;
}

export interface ProjectDetail {
  id: string;
  name: string;
  instructions: string;
  files: ProjectFile[];
  chats: ProjectChat[];
}

const path = (id: string) => "/api/projects/" + encodeURIComponent(id);

export async function listProjects(): Promise<ProjectSummary[]> {
  return list<ProjectSummary>((await api<{ projects?: unknown }>("/api/projects")).projects);
}

/** Creates a project; its id. */
export async function createProject(name: string): Promise<string> {
  const r = await api<{ id?: unknown }>("/api/projects", { method: "POST", body: { name } });
  if (typeof r.id !== "string" && typeof r.id !== "number") throw new Error("Сервис не вернул проект");
  return String(r.id);
}

export async function openProject(id: string): Promise<ProjectDetail> {
  const r = await api<Record<string, unknown>>(path(id));
  return {
    id: String(r.id ?? id),
    name: typeof r.name === "string" ? r.name : "",
    instructions: typeof r.instructions === "string" ? r.instructions : "",
    files: list<ProjectFile>(r.files),
    chats: list<ProjectChat>(r.chats),
  };
}

export async function saveInstructions(id: string, instructions: string): Promise<void> {
  await api(path(id), { method: "PATCH", body: { instructions } });
}

export async function addFile(id: string, file: LocalFile): Promise<void> {
  await uploadTo(path(id) + "/files", file);
}

export async function removeFile(id: string, fileId: string): Promise<void> {
  await api(path(id) + "/files?file=" + encodeURIComponent(fileId), { method: "DELETE" });
}

export async function deleteProject(id: string): Promise<void> {
  await api(path(id), { method: "DELETE" });
}

/** The size shown for a file: whole kilobytes, at least 1. */
export const sizeText = (bytes: number): string => `${Math.max(1, Math.round(bytes / 1024))} КБ`;

/** The line under a project's name. */
export const summaryLine = (p: ProjectSummary): string =>
  `${p.files} файлов · ${p.chats} чатов${p.team ? " · командный" : ""}`;
