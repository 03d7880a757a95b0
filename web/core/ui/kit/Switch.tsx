// An on/off setting: a check box with the switch role, drawn as a toggle, its label beside it.
import type { ReactNode } from "react";
import "./kit.css";

export interface SwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  /** The visible label; or `ariaLabel` alone for a switch in a row that names it. */
  children?: ReactNode;
  ariaLabel?: string;
  disabled?: boolean;
  title?: string;
  /** The look: "switch" unless told ("switch switch-sm" for the small one). */
  className?: string;
}

export function Switch({
  checked,
  onChange,
  children,
  ariaLabel,
  disabled,
  title,
  className = "switch",
}: SwitchProps) {
  return (
    <label className={className} title={title}>
      <input
        type="checkbox"
        role="switch"
        checked={checked}
        disabled={disabled}
        aria-label={ariaLabel}
        onChange={(e) => onChange(e.currentTarget.checked)}
      />
      {children}
    </label>
  );
}
