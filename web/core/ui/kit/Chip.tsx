// A small rounded label (a file, a tag, a chosen model), with an optional button that takes it away.
import type { ReactNode } from "react";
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
