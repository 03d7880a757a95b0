// The editor side's keys, taken before the editor sees them: Ctrl+P the quick opener, Ctrl+S save,
// Ctrl+J the output pane, Ctrl+L the selection to the assistant, Ctrl+Shift+F the search. The
// letters are read from the key or, on another keyboard layout, from its place.
import { useEffect, useRef } from "react";

export interface WorkspaceKeys {
  opener: () => void;
  save: () => void;
  toggleOutput: () => void;
  sendSelection: () => void;
  openSearch: () => void;
}

export function useWorkspaceKeys(actions: WorkspaceKeys) {
  const keys = useRef(actions);
  keys.current = actions;
  useEffect(() => {
    const on = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
      const k = e.key.toLowerCase();
      const code = e.code;
      const is = (letter: string) => k === letter || code === "Key" + letter.toUpperCase();
      if (is("p")) {
        e.preventDefault();
        e.stopPropagation();
        if (!e.shiftKey) keys.current.opener();
      } else if (is("s")) {
        e.preventDefault();
        e.stopPropagation();
        keys.current.save();
      } else if (is("j")) {
        e.preventDefault();
        e.stopPropagation();
        keys.current.toggleOutput();
      } else if (is("l")) {
        e.preventDefault();
        e.stopPropagation();
        keys.current.sendSelection();
      } else if (is("f") && e.shiftKey) {
        e.preventDefault();
        e.stopPropagation();
        keys.current.openSearch();
      }
    };
    window.addEventListener("keydown", on, true);
    return () => window.removeEventListener("keydown", on, true);
  }, []);
}
