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
  /** The look: "segmented" unless told ("st-seg" in the studio). */
  className?: string;
}

export function Segmented<T extends string | number>({
  label,
  options,
  value,
  onChange,
  disabled,
  className = "segmented",
}: SegmentedProps<T>) {
  const group = useRef<HTMLDivElement>(null);
  const at = options.findIndex(([v]) => v === value);

  const onKeyDown = (e: KeyboardEvent) => {
    const to = arrowStep(e.key, at, options.length);
    if (to < 0 || disabled) return;
    e.preventDefault();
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
          tabIndex={i === (at < 0 ? 0 : at) ? 0 : -1}
          className={v === value ? "on" : undefined}
          title={title}
          disabled={disabled}
          onClick={() => onChange(v)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}
