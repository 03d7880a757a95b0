// A pane border that the user drags with the primary pointer button; a double click asks for the
// default size again. While dragging, the body carries `ide-dragging` and the axis class so that
// the cursor stays and text is not selected.
import type { PointerEvent as ReactPointerEvent } from "react";

export interface SplitterProps {
  axis: "x" | "y";
  label: string;
  title: string;
  className?: string;
  /** The pointer's position in the window, on every move. */
  onDrag: (x: number, y: number) => void;
  onReset: () => void;
}

export function Splitter({ axis, label, title, className, onDrag, onReset }: SplitterProps) {
  const down = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const body = document.body.classList;
    body.add("ide-dragging", axis === "x" ? "ide-drag-x" : "ide-drag-y");
    const move = (ev: PointerEvent) => onDrag(ev.clientX, ev.clientY);
    const up = () => {
      body.remove("ide-dragging", "ide-drag-x", "ide-drag-y");
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
  };
  return (
    <div
      role="separator"
      aria-orientation={axis === "x" ? "vertical" : "horizontal"}
      aria-label={label}
      title={title}
      className={"ide-splitter ide-splitter-" + axis + (className ? " " + className : "")}
      onPointerDown={down}
      onDoubleClick={onReset}
    />
  );
}
