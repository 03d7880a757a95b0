// The one CodeMirror view of the editor: it shows the active file, and keeps an editor state per
// path (cursor, selection, undo) for the files shown before. A cached state is used again only
// while its text is the path's text; `forget` drops states whose file changed from outside.
import { useEffect, useLayoutEffect, useMemo, useRef } from "react";
import type { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { baseExtensions, fileState } from "./editorSetup";
import type { Selection } from "./labels";

/**
 * The view for `path` (null: none shows) with the text `text`; `files` is what the texts come from,
 * so that a change of it from outside (an answer, a rejected change) replaces the cached state.
 * `onEdit` hears every change the user makes.
 */
export function useEditorView(
  path: string | null,
  text: string,
  files: unknown,
  onEdit: (path: string, text: string) => void,
) {
  const hostRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const viewPath = useRef<string | null>(null);
  // Editor states by path, each with the text its document holds (the same string the page keeps,
  // so the check against the path's text is cheap for large files).
  const cache = useRef(new Map<string, { state: EditorState; text: string }>());
  const viewText = useRef("");
  const edited = useRef(onEdit);
  edited.current = onEdit;

  const base = useMemo(
    () =>
      baseExtensions((text) => {
        const path = viewPath.current;
        viewText.current = text;
        if (path) edited.current(path, text);
      }),
    [],
  );

  useLayoutEffect(() => {
    const view = viewRef.current;
    if (view && viewPath.current)
      cache.current.set(viewPath.current, { state: view.state, text: viewText.current });
    if (path === null) {
      view?.destroy();
      viewRef.current = null;
      viewPath.current = null;
      return;
    }
    const entry = cache.current.get(path);
    const state = entry && entry.text === text ? entry.state : fileState(path, text, base);
    viewPath.current = path;
    viewText.current = text;
    if (view && view.dom.parentElement === hostRef.current) {
      if (view.state !== state) view.setState(state);
    } else {
      view?.destroy();
      viewRef.current = new EditorView({ state, parent: hostRef.current! });
    }
  }, [path, text, base, files]);

  useEffect(
    () => () => {
      viewRef.current?.destroy();
      viewRef.current = null;
    },
    [],
  );

  return useMemo(
    () => ({
      hostRef,
      /** Drops the kept states of these paths, or of every path. */
      forget(paths?: ReadonlyArray<string>) {
        if (!paths) cache.current.clear();
        else for (const p of paths) cache.current.delete(p);
      },
      /** Puts the cursor on `line` of `path` in the middle of the view and focuses it, if it shows `path`. */
      focusLine(path: string, line: number) {
        const view = viewRef.current;
        if (!view || viewPath.current !== path) return;
        const n = Math.min(Math.max(1, line), view.state.doc.lines);
        const at = view.state.doc.line(n).from;
        view.dispatch({ selection: { anchor: at }, effects: EditorView.scrollIntoView(at, { y: "center" }) });
        view.focus();
      },
      /** The file that shows, its selection (lines and text) and its whole text, or null. */
      selection(): { path: string; selection: Selection; whole: string } | null {
        const view = viewRef.current;
        const path = viewPath.current;
        if (!view || !path) return null;
        const sel = view.state.selection.main;
        const doc = view.state.doc;
        const end = doc.lineAt(sel.to);
        const selection = {
          fromLine: doc.lineAt(sel.from).number,
          toLine: end.number,
          endsAtLineStart: sel.to === end.from,
          empty: sel.empty,
          text: doc.sliceString(sel.from, sel.to),
        };
        return { path, selection, whole: doc.toString() };
      },
    }),
    [],
  );
}
