// A choice of one among a few, drawn as a row of buttons. It is a radio group everywhere: Tab reaches
// the chosen button only, and the arrow keys (Home, End) move the choice.
import type { ReactNode } from "react";
import { useRadioGroup } from "./useRadioGroup";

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
  const { group, item } = useRadioGroup({
    label,
    values: options.map(([v]) => v),
    value,
    onChange,
    disabled,
    optionDisabled,
  });

  return (
    <div className={className} {...group}>
      {options.map(([v, text, title], i) => (
        <button
          key={String(v)}
          type="button"
          className={v === value ? "on" : undefined}
          title={title}
          {...item(i)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}
