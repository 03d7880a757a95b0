// A small rounded label (a file, a tag, a chosen model), with an optional button that takes it away;
// and its toggle form, a chip that is pressed or not (the composer's "Поиск" and "Приватно").
import type { ReactNode } from "react";
import { Icon, type IconName } from "../icons";
import { IconButton } from "./IconButton";
import "./kit.css";

export interface ChipProps {
  children: ReactNode;
  /** Shown with a remove button named by `removeLabel` ("Убрать файл"). */
  onRemove?: () => void;
  removeLabel?: string;
  className?: string;
  title?: string;
}

export function Chip({ children, onRemove, removeLabel = "Убрать", className, title }: ChipProps) {
  return (
    <span className={className ? `chip ${className}` : "chip"} title={title}>
      {children}
      {onRemove && <IconButton label={removeLabel} icon="close" size={14} onClick={onRemove} />}
    </span>
  );
}

/** The remove button of a chip drawn by a screen of its own. */
export function ChipRemove({ label, onClick }: { label: string; onClick: () => void }) {
  return <IconButton label={label} icon="close" size={14} onClick={onClick} />;
}

export interface ToggleChipProps {
  children: ReactNode;
  on: boolean;
  /** Called with the state a press asks for: `!on`. */
  onToggle: (on: boolean) => void;
  /** A small icon before the text. */
  icon?: IconName;
  title?: string;
  disabled?: boolean;
  className?: string;
}

/** A chip that switches something on and off: a button whose pressed state says which. */
export function ToggleChip({ children, on, onToggle, icon, title, disabled, className }: ToggleChipProps) {
  return (
    <button
      type="button"
      className={"chip chip-toggle" + (on ? " on" : "") + (className ? ` ${className}` : "")}
      aria-pressed={on}
      title={title}
      disabled={disabled}
      onClick={() => onToggle(!on)}
    >
      {icon && <Icon name={icon} size={14} />}
      {children}
    </button>
  );
}
