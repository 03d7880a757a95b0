// Files a screen takes from the person: pasted, dropped on the window or on an area, or chosen in
// the open-file dialog, all as `LocalFile` records under the same rules (the size limit checked
// before a file is read, a folder refused, one name for a file without one).
import {
  useEffect,
  useRef,
  useState,
  type ClipboardEvent as ReactClipboardEvent,
  type DragEvent,
} from "react";
import { inDesktop } from "../../host/transport";
import {
  carriesFiles,
  onFileDrop,
  pickFiles,
  readPageFiles,
  type PageFile,
  type PickMode,
} from "../../files";
import type { LocalFile } from "../../types";

/** Which files a paste takes, by their type and name. */
export type FileFilter = (file: { name: string; type: string }) => boolean;

/** Where files came from. */
export type FileSource = "paste" | "drop" | "pick";

export interface FileInputOptions {
  /** Desktop files over the lazy threshold stay on disk and go to the upload by path. */
  lazy?: boolean;
  /** Only these files are taken from a paste; with none of them the paste goes on as usual. */
  pasted?: FileFilter;
  /** Files dropped anywhere on the desktop window while the screen is shown (true unless false). */
  windowDrop?: boolean;
  /** Files pasted anywhere in the page while the screen is shown, not only into its text field. */
  windowPaste?: boolean;
  /** The open-file dialog's kind. */
  pick?: PickMode;
}

export interface FileInput {
  /** Files are dragged over the window or the drop area. */
  dragging: boolean;
  /** The drop area's handlers, to spread on its element. */
  area: {
    onDragOver: (e: DragEvent) => void;
    onDragLeave: () => void;
    onDrop: (e: DragEvent) => void;
  };
  /** A text field's paste: files in the clipboard become files, text stays text. */
  onPaste: (e: ReactClipboardEvent) => void;
  /** Opens the open-file dialog. */
  pick: () => Promise<void>;
}

/**
 * The files of a paste or a page drop, with the folders among them marked. The entries are taken at
 * once: a drop's list is emptied when its event ends.
 */
export function pageFilesOf(data: DataTransfer | null | undefined): PageFile[] {
  if (!data) return [];
  const items = Array.from(data.items ?? []).filter((i) => i.kind === "file");
  if (items.length === 0) return Array.from(data.files ?? []).map((file) => ({ file }));
  return items.flatMap((item) => {
    const file = item.getAsFile();
    if (!file) return [];
    return [{ file, folder: !!item.webkitGetAsEntry?.()?.isDirectory }];
  });
}

/**
 * Paste, drop and pick for a screen: `onFiles` (the one of the latest render) gets every non-empty
 * list, with where it came from. The desktop window's drops are reported by the shell with their
 * paths; there a drop on the area is only refused to the view, which would otherwise type the
 * files' addresses into a field.
 */
export function useFileInput(
  onFiles: (files: LocalFile[], source: FileSource) => void,
  options: FileInputOptions = {},
): FileInput {
  const [dragging, setDragging] = useState(false);
  const latest = useRef({ onFiles, options });
  latest.current = { onFiles, options };
  const { windowDrop = true, windowPaste = false } = options;

  const hand = (files: LocalFile[], source: FileSource) => {
    if (files.length > 0) latest.current.onFiles(files, source);
  };
  const handRef = useRef(hand);
  handRef.current = hand;

  /** Takes a paste's or a drop's files; false when there were none for this screen. */
  const takePage = (
    data: DataTransfer | null | undefined,
    source: FileSource,
    filter?: FileFilter,
  ): boolean => {
    const all = pageFilesOf(data);
    const files = filter ? all.filter(({ file }) => filter(file)) : all;
    if (files.length === 0) return false;
    void readPageFiles(files).then((list) => handRef.current(list, source));
    return true;
  };
  const takeRef = useRef(takePage);
  takeRef.current = takePage;

  useEffect(() => {
    if (!windowDrop) return;
    let stop: (() => void) | null = null;
    let gone = false;
    void onFileDrop((files) => handRef.current(files, "drop"), setDragging, {
      lazy: latest.current.options.lazy,
    }).then((unlisten) => (gone ? unlisten() : (stop = unlisten)));
    return () => {
      gone = true;
      stop?.();
    };
  }, [windowDrop]);

  useEffect(() => {
    if (!windowPaste) return;
    const onWindowPaste = (e: ClipboardEvent) => {
      if (takeRef.current(e.clipboardData, "paste", latest.current.options.pasted)) e.preventDefault();
    };
    window.addEventListener("paste", onWindowPaste);
    return () => window.removeEventListener("paste", onWindowPaste);
  }, [windowPaste]);

  return {
    dragging,
    area: {
      onDragOver: (e) => {
        if (!carriesFiles(e.dataTransfer)) return;
        e.preventDefault();
        setDragging(true);
      },
      onDragLeave: () => setDragging(false),
      onDrop: (e) => {
        if (!carriesFiles(e.dataTransfer)) return;
        e.preventDefault();
        setDragging(false);
        if (!inDesktop) takePage(e.dataTransfer, "drop");
      },
    },
    onPaste: (e) => {
      // A window-wide paste takes the same files once.
      if (windowPaste) return;
      if (takePage(e.clipboardData, "paste", latest.current.options.pasted)) e.preventDefault();
    },
    pick: async () => {
      const { pick = "any", lazy = false } = latest.current.options;
      hand(await pickFiles(pick, { lazy }), "pick");
    },
  };
}
