// Controls and hooks that the video tools share: a check box, the error line, a
// one-file picker, saving with progress and the video upload limits.
import { useEffect, useRef, useState } from "react";
import { showToast } from "../core/events";
import { fileNameOf, mimeForName, type LocalFile } from "../core/files";
import { inDesktop } from "../core/host/transport";
import { saveFile } from "../core/service/transfers";
import { getAppState, useAppState } from "../core/state/state";
import { loadVideoLimits } from "./service";
import { DEFAULT_VIDEO_LIMITS, type VideoLimits } from "./toolText";

export interface ToolCheckboxProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  title?: string;
  label: string;
}

export function ToolCheckbox({ checked, onChange, disabled, title, label }: ToolCheckboxProps) {
  return (
    <label className={disabled ? "st-check off" : "st-check"} title={title}>
      <input
        type="checkbox"
        checked={checked}
        disabled={disabled}
        onChange={(e) => onChange(e.currentTarget.checked)}
      />
      <span>{label}</span>
    </label>
  );
}

/** A picked file: a page file carries its bytes, a desktop file its path. */
export interface PickedFile {
  name: string;
  size: number;
  type: string;
  path?: string;
  file?: File;
}

/**
 * Lets the user pick one file: the open dialog in the desktop shell (a folder is refused with a
 * toast), a file input in a browser. Null when nothing was picked.
 */
export async function pickOneFile(
  title: string,
  filter: { name: string; extensions: string[] },
): Promise<PickedFile | null> {
  if (!inDesktop) return pickInBrowser(filter.extensions);
  const { openFiles } = await import("../core/host/dialog");
  const [path] = await openFiles({ title, multiple: false, filters: [filter] });
  if (!path) return null;
  return pickedPath(path, "Выберите сам файл");
}

/**
 * A local path as a picked file, its size from the file system and nothing read; a folder is
 * refused with a toast that ends in `folderHint`.
 */
export async function pickedPath(path: string, folderHint: string): Promise<PickedFile | null> {
  const name = fileNameOf(path);
  let size = 0;
  try {
    const { stat } = await import("../core/host/fs");
    const info = await stat(path);
    if (info.isDirectory) {
      showToast(`«${name}» - папка. ${folderHint}`);
      return null;
    }
    size = info.size;
  } catch {
    // A path that cannot be examined is still offered, with an unknown size.
  }
  return { name, size, type: mimeForName(name), path };
}

function pickInBrowser(extensions: string[]): Promise<PickedFile | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = extensions.map((e) => "." + e).join(",");
    input.style.display = "none";
    const finish = () => {
      input.remove();
      const file = input.files?.[0];
      resolve(
        file ? { name: file.name, size: file.size, type: file.type || mimeForName(file.name), file } : null,
      );
    };
    input.addEventListener("change", finish, { once: true });
    input.addEventListener("cancel", finish, { once: true });
    document.body.appendChild(input);
    input.click();
  });
}

/** The bytes of a page file, else of the local path read through the file-system service. */
export async function localFileBytes(file: PickedFile | LocalFile): Promise<Uint8Array> {
  if ("data" in file && file.data && file.data.length > 0) return file.data;
  if ("file" in file && file.file) return new Uint8Array(await file.file.arrayBuffer());
  if (!file.path) return new Uint8Array(0);
  const { readFile } = await import("../core/host/fs");
  return readFile(file.path);
}

/** One save at a time, with the per cent of the running one for its button's label. */
export function useSaveWithProgress() {
  const [running, setRunning] = useState<{ key: string; got: number; total: number } | null>(null);
  const busy = useRef(false);

  const save = async (key: string, url: string, name: string): Promise<void> => {
    if (busy.current) return;
    busy.current = true;
    setRunning({ key, got: 0, total: 0 });
    try {
      const saved = await saveFile(url, name, (got, total) => setRunning({ key, got, total }));
      if (saved) showToast("Сохранено");
    } catch (e) {
      showToast(e instanceof Error ? e.message : e);
    } finally {
      busy.current = false;
      setRunning(null);
    }
  };

  const label = (key: string, text: string): string => {
    if (!running || running.key !== key) return text;
    if (running.total > 0) return `Сохраняю… ${Math.round((running.got / running.total) * 100)}%`;
    return "Сохраняю…";
  };

  return { save, label, busy: running !== null };
}

// The limits of this page, by the user they were fetched for.
let fetchedFor: string | null = null;
let pageLimits: VideoLimits | null = null;
const limitWatchers = new Set<() => void>();

async function fetchLimits(userId: string): Promise<void> {
  try {
    const found = await loadVideoLimits();
    if (found && fetchedFor === userId) {
      pageLimits = found;
      for (const tell of [...limitWatchers]) tell();
    }
  } catch {
    // The defaults stay.
  }
}

/** Forgets the fetched limits (tests). */
export function resetVideoLimits(): void {
  fetchedFor = null;
  pageLimits = null;
}

/** The video upload limits: fetched once per signed-in user, the defaults until then. */
export function useVideoLimits(): VideoLimits {
  const userId = useAppState((s) => s.me?.user?.id ?? null);
  const [, setTick] = useState(0);

  useEffect(() => {
    const tell = () => setTick((n) => n + 1);
    limitWatchers.add(tell);
    return () => void limitWatchers.delete(tell);
  }, []);

  useEffect(() => {
    const id = userId ?? getAppState().me?.user?.id ?? null;
    if (!id || fetchedFor === id) return;
    fetchedFor = id;
    pageLimits = null;
    void fetchLimits(id);
  }, [userId]);

  return pageLimits ?? DEFAULT_VIDEO_LIMITS;
}
