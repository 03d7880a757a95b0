// The editor's open files: the tabs, the active one, and the files under review (a model's change
// to a file it wrote before). A project path named by an answer's link opens; as answers arrive,
// the files they write open, the changed ones under review, and with nothing open the project's
// default file opens.
import { useCallback, useEffect, useRef, useState } from "react";
import { onPageEvent } from "../core/events";
import type { ProjectFile } from "../sites";
import { defaultPath, pathsOfAnswer } from "./project";

export function useFileTabs(
  paths: string[],
  history: ReadonlyMap<string, ProjectFile[]>,
  newest: string | null,
  /** Drops what the editor kept of files an answer has just written. */
  onWritten: (paths: string[]) => void,
) {
  const [tabs, setTabs] = useState<string[]>([]);
  const [active, setActive] = useState<string | null>(null);
  const [review, setReview] = useState<ReadonlySet<string>>(new Set());
  const written = useRef(onWritten);
  written.current = onWritten;

  const open = useCallback((path: string) => {
    setTabs((t) => (t.includes(path) ? t : [...t, path]));
    setActive(path);
  }, []);

  const close = (path: string) => {
    const rest = tabs.filter((p) => p !== path);
    setTabs(rest);
    if (active === path) setActive(rest.at(-1) ?? null);
    setReview((r) => {
      if (!r.has(path)) return r;
      const next = new Set(r);
      next.delete(path);
      return next;
    });
  };

  /** Ends the review of these paths. */
  const settle = useCallback((done: ReadonlyArray<string>) => {
    setReview((r) => new Set([...r].filter((p) => !done.includes(p))));
  }, []);

  // The page event of answers: a project path opens in the editor.
  const pathsRef = useRef(paths);
  pathsRef.current = paths;
  useEffect(
    () =>
      onPageEvent("qelt:open-file", (path) => {
        if (pathsRef.current.includes(path)) open(path);
      }),
    [open],
  );

  // Automatic opening as answers arrive.
  const seenAnswer = useRef<string | null | undefined>(undefined);
  const activeRef = useRef(active);
  activeRef.current = active;
  useEffect(() => {
    const openDefault = () => {
      if (activeRef.current !== null) return;
      const path = defaultPath(paths);
      if (path) open(path);
    };
    if (newest === null || newest === seenAnswer.current) return openDefault();
    const first = seenAnswer.current === undefined;
    seenAnswer.current = newest;
    const files = pathsOfAnswer(history, newest);
    if (first) {
      if (files.length > 0) open(files[0].path);
      else openDefault();
      return;
    }
    if (files.length === 0) return openDefault();
    written.current(files.map((f) => f.path));
    const changed = files.filter((f) => f.version > 1).map((f) => f.path);
    if (changed.length > 0) setReview((r) => new Set([...r, ...changed]));
    setTabs((t) => [...t, ...files.map((f) => f.path).filter((p) => !t.includes(p))]);
    setActive(files[0].path);
  }, [newest, paths, history, open]);

  return { tabs, active, review, open, close, settle };
}
