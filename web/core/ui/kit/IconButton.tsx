// A button that shows only an icon: one `label` gives it both its accessible name and its tooltip.
import type { ButtonHTMLAttributes, ReactNode } from "react";
import { Icon, type IconName } from "../icons";

export interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "title" | "children"> {
  label: string;
  /** The tooltip when it says more than the name (a key hint: "Новый чат · Ctrl+N"). */
  hint?: string;
  icon?: IconName;
  size?: number;
  /** Drawn instead of `icon` (a spinner, a glyph of the screen's own). */
  children?: ReactNode;
  /** The look's class: "icon-btn" unless told ("st-icon-btn" in the studio's forms). */
  look?: string;
}

export function IconButton({
  label,
  hint,
  icon,
  size,
  className,
  children,
  type,
  look = "icon-btn",
  ...rest
}: IconButtonProps) {
  return (
    <button
      type={type ?? "button"}
      className={className ? `${look} ${className}` : look}
      aria-label={label}
      title={hint ?? label}
      {...rest}
    >
      {children ?? (icon && <Icon name={icon} size={size} />)}
    </button>
  );
}
