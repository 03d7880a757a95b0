// The editor side's layout: which side pane shows (files or search) or none, its width, and the
// output pane's state (open, height, maximised), each kept in the page storage; the splitters
// drag and reset them. The widths follow the window, the output's default height its column.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { PaneMode } from "./bars";
import {
  defaultSideWidth,
  defaultTermHeight,
  dragSideWidth,
  dragTermHeight,
  SIDE_HIDDEN_KEY,
  SIDE_KEY,
  storedFlag,
  storedSize,
  storeFlag,
  storeSize,
  TERM_H_KEY,
  TERM_MAX_KEY,
  termLimit,
} from "./layout";

export function usePaneLayout() {
  const [pane, setPane] = useState<{ mode: PaneMode; hidden: boolean }>(() => ({
    mode: "files",
    hidden: storedFlag(SIDE_HIDDEN_KEY),
  }));
  const [sideW, setSideW] = useState<number | null>(() => storedSize(SIDE_KEY));
  const [termOpen, setTermOpen] = useState(false);
  const [termH, setTermH] = useState<number | null>(() => storedSize(TERM_H_KEY));
  const [termMax, setTermMax] = useState(() => storedFlag(TERM_MAX_KEY));
  const [winW, setWinW] = useState(() => window.innerWidth);
  const [columnH, setColumnH] = useState(0);

  // The editor box, the column of editor and output, the editor area and the output pane.
  const boxRef = useRef<HTMLDivElement>(null);
  const columnRef = useRef<HTMLDivElement>(null);
  const editorAreaRef = useRef<HTMLDivElement>(null);
  const outputRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const onResize = () => setWinW(window.innerWidth);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);

  useLayoutEffect(() => {
    const el = columnRef.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(() => setColumnH(el.clientHeight));
    ro.observe(el);
    setColumnH(el.clientHeight);
    return () => ro.disconnect();
  }, []);

  /** Shows the side pane `mode`; with `toggle`, the pane that shows already hides. */
  const showPane = useCallback((mode: PaneMode, toggle: boolean) => {
    setPane((p) => {
      const hidden = toggle && !p.hidden && p.mode === mode;
      storeFlag(SIDE_HIDDEN_KEY, hidden);
      return { mode, hidden };
    });
  }, []);

  const toggleTerm = useCallback(() => setTermOpen((o) => !o), []);

  const sideWidth = pane.hidden ? 0 : Math.min(sideW ?? defaultSideWidth(winW), Math.round(winW * 0.3));
  const termHeight = termH ?? defaultTermHeight(columnH);

  const dragSide = (x: number) => {
    const box = boxRef.current?.getBoundingClientRect();
    if (!box) return;
    const w = dragSideWidth(x, box.left, box.width, window.innerWidth);
    setSideW(w);
    storeSize(SIDE_KEY, w);
    boxRef.current?.style.setProperty("--ide-side", w + "px");
  };

  const resetSide = () => {
    setSideW(null);
    storeSize(SIDE_KEY, null);
  };

  const dragTerm = (_x: number, y: number) => {
    const pane = outputRef.current?.getBoundingClientRect();
    const area = editorAreaRef.current?.getBoundingClientRect();
    if (!pane) return;
    const top = termMax || !area ? pane.top : area.top;
    const limit = termLimit(pane.bottom, top);
    if (termMax) {
      setTermMax(false);
      storeFlag(TERM_MAX_KEY, false);
      setTermH(limit);
    }
    const h = dragTermHeight(y, pane.bottom, limit);
    setTermH(h);
    storeSize(TERM_H_KEY, h);
  };

  const resetTerm = () => {
    setTermH(null);
    storeSize(TERM_H_KEY, null);
    setTermMax(false);
    storeFlag(TERM_MAX_KEY, false);
  };

  const toggleTermMax = () => {
    setTermMax((m) => {
      storeFlag(TERM_MAX_KEY, !m);
      return !m;
    });
  };

  return {
    pane,
    showPane,
    sideWidth,
    dragSide,
    resetSide,
    termOpen,
    setTermOpen,
    toggleTerm,
    termMax,
    termHeight,
    dragTerm,
    resetTerm,
    toggleTermMax,
    refs: { box: boxRef, column: columnRef, editorArea: editorAreaRef, output: outputRef },
  };
}
