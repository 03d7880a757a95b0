// A splitter between two columns of the builder: dragging changes the column's width by the
// pointer's movement, within its range; a double click brings the default width back.
import { useRef, type PointerEvent } from "react";
import { ASIDE_RANGE, CHAT_RANGE, clampWidth, DEFAULT_WIDTH } from "./layout";

export interface SiteSplitterProps {
  label: string;
  width: number;
  range: "chat" | "aside";
  /** 1 when moving right widens the column (the chat on the left), -1 for the panel on the right. */
  direction: 1 | -1;
  onWidth: (width: number) => void;
  onDragging: (on: boolean) => void;
}

export function SiteSplitter({ label, width, range, direction, onWidth, onDragging }: SiteSplitterProps) {
  const drag = useRef<{ x: number; width: number } | null>(null);
  const bounds = range === "chat" ? CHAT_RANGE : ASIDE_RANGE;
  const down = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { x: e.clientX, width };
    onDragging(true);
  };
  const move = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (d) onWidth(clampWidth(d.width + direction * (e.clientX - d.x), bounds));
  };
  const up = () => {
    if (!drag.current) return;
    drag.current = null;
    onDragging(false);
  };
  return (
    <div
      className="sb-splitter"
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      aria-valuenow={width}
      aria-valuemin={bounds[0]}
      aria-valuemax={bounds[1]}
      title="Потяните, чтобы изменить ширину. Двойной клик - по умолчанию"
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onPointerCancel={up}
      onDoubleClick={() => onWidth(DEFAULT_WIDTH)}
    />
  );
}
