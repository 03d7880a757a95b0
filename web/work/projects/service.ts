// The projects screen's requests to the service.
import { api } from "../../core/service/api";
import { uploadTo } from "../../core/service/transfers";
import type { LocalFile } from "../../core/files";
import { bool, idText, list, num, optional, readReply, shape, str } from "../../core/service/read";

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

const readSummary = shape({
  id: idText,
  name: optional(str, ""),
  files: optional(num, 0),
  chats: optional(num, 0),
  team: optional(bool, false),
});

export async function listProjects(): Promise<ProjectSummary[]> {
  return readReply(await api("/api/projects"), shape({ projects: optional(list(readSummary), []) })).projects;
}

/** Creates a project; its id. */
export async function createProject(name: string): Promise<string> {
  return readReply(await api("/api/projects", { method: "POST", body: { name } }), shape({ id: idText })).id;
}

const readDetail = (id: string) =>
  shape({
    id: optional(idText, id),
    name: optional(str, ""),
    instructions: optional(str, ""),
    files: optional(list(shape({ id: idText, name: optional(str, ""), size: optional(num, 0) })), []),
    chats: optional(
      list(
        shape({
          id: idText,
          title: optional(str, ""),
          model_id: optional(str, ""),
          updated_at: optional(num, 0),
        }),
      ),
      [],
    ),
  });

export async function openProject(id: string): Promise<ProjectDetail> {
  return readReply(await api(path(id)), readDetail(id));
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
