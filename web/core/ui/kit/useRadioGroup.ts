// The keyboard of a one-of-n choice, for any markup: the group and each choice spread what this returns.
// Tab reaches the chosen item only (the first that can be taken while none is); the arrow keys, Home and
// End move the choice and the focus with it; a choice that cannot be taken is passed by.
import { useRef, type KeyboardEvent } from "react";
import { arrowStep } from "./focus";

/** Where a key moves the choice among `count` items from `at` (-1: none chosen); -1 when it does not. */
export function radioStep(key: string, at: number, count: number, off: (i: number) => boolean): number {
  let to = arrowStep(key, at, count);
  if (to < 0) return -1;
  // Passed by the way the key goes (Home forwards, End back).
  const step = key === "ArrowLeft" || key === "ArrowUp" || key === "End" ? -1 : 1;
  for (let n = 0; n < count && off(to); n++) to = (to + step + count) % count;
  return off(to) ? -1 : to;
}

export interface RadioGroupOptions<T> {
  label: string;
  values: readonly T[];
  /** The chosen value; undefined while none is. */
  value: T | undefined;
  onChange: (value: T) => void;
  disabled?: boolean;
  optionDisabled?: (value: T) => boolean;
}

export function useRadioGroup<T>({
  label,
  values,
  value,
  onChange,
  disabled,
  optionDisabled,
}: RadioGroupOptions<T>) {
  const ref = useRef<HTMLDivElement>(null);
  const at = values.findIndex((v) => v === value);
  const off = (i: number) => !!disabled || !!optionDisabled?.(values[i]);
  const stop = at < 0 ? values.findIndex((_, i) => !off(i)) : at;

  const group = {
    ref,
    role: "radiogroup" as const,
    "aria-label": label,
    onKeyDown: (e: KeyboardEvent) => {
      // Keys typed in a field inside a card stay the field's.
      if (!(e.target instanceof HTMLElement) || e.target.getAttribute("role") !== "radio") return;
      // From the focused choice: while none is chosen, that is the one Tab reached.
      const radios = [...(ref.current?.querySelectorAll<HTMLElement>("[role=radio]") ?? [])];
      const to = radioStep(e.key, radios.indexOf(e.target), values.length, off);
      if (to < 0) return;
      e.preventDefault();
      onChange(values[to]);
      radios[to]?.focus();
    },
  };

  /** The props of the choice `i` (its button). */
  const item = (i: number) => ({
    role: "radio" as const,
    "aria-checked": i === at,
    tabIndex: i === stop ? 0 : -1,
    disabled: off(i),
    onClick: () => onChange(values[i]),
  });

  return { group, item };
}
