// A choice of one among a few, drawn as a row of buttons. It is a radio group everywhere: Tab reaches
// the chosen button only, and the arrow keys (Home, End) move the choice.
import { useRef, type KeyboardEvent, type ReactNode } from "react";
import { arrowStep } from "./focus";

export interface SegmentedProps<T extends string | number> {
  label: string;
  /** The choices: the value, what the button shows, and a tooltip where the button says too little. */
  options: readonly (readonly [T, ReactNode] | readonly [T, ReactNode, string])[];
  /** The chosen value; undefined while none is (Tab then reaches the first button). */
  value: T | undefined;
  onChange: (value: T) => void;
  disabled?: boolean;
  /** A choice that cannot be taken now while the others can; the arrow keys pass it by. */
  optionDisabled?: (value: T) => boolean;
  /** The look: "segmented" unless told ("st-seg" in the studio). */
  className?: string;
}

export function Segmented<T extends string | number>({
  label,
  options,
  value,
  onChange,
  disabled,
  optionDisabled,
  className = "segmented",
}: SegmentedProps<T>) {
  const group = useRef<HTMLDivElement>(null);
  const at = options.findIndex(([v]) => v === value);
  const off = (i: number) => !!disabled || !!optionDisabled?.(options[i][0]);
  // With none chosen, Tab reaches the first choice that can be taken.
  const stop = at < 0 ? options.findIndex((_, i) => !off(i)) : at;

  const onKeyDown = (e: KeyboardEvent) => {
    let to = arrowStep(e.key, at, options.length);
    if (to < 0 || disabled) return;
    e.preventDefault();
    // A choice that cannot be taken is passed by, the way the key goes (Home forwards, End back).
    const step = e.key === "ArrowLeft" || e.key === "ArrowUp" || e.key === "End" ? -1 : 1;
    for (let n = 0; n < options.length && off(to); n++) to = (to + step + options.length) % options.length;
    if (off(to)) return;
    onChange(options[to][0]);
    group.current?.querySelectorAll<HTMLElement>("[role=radio]")[to]?.focus();
  };

  return (
    <div ref={group} className={className} role="radiogroup" aria-label={label} onKeyDown={onKeyDown}>
      {options.map(([v, text, title], i) => (
        <button
          key={String(v)}
          type="button"
          role="radio"
          aria-checked={v === value}
          tabIndex={i === stop ? 0 : -1}
          className={v === value ? "on" : undefined}
          title={title}
          disabled={off(i)}
          onClick={() => onChange(v)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}
