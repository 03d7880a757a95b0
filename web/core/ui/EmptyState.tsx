// The block a view shows when it has nothing to list yet, and the stand-in for a screen that this
// build does not contain.
import type { ReactNode } from "react";
import { Icon, type IconName } from "./icons";

export interface EmptyStateProps {
  icon?: IconName;
  title: string;
  text?: ReactNode;
  children?: ReactNode;
}

export function EmptyState({ icon = "sparkle", title, text, children }: EmptyStateProps) {
  return (
    <div className="empty-state">
      <div className="es-icon">
        <Icon name={icon} size={26} />
      </div>
      <h2>{title}</h2>
      {text && <p>{text}</p>}
      {children && <div className="es-actions">{children}</div>}
    </div>
  );
}
