// A pop-up menu of commands: the first item takes the focus, the arrow keys (Home, End) walk the items,
// Enter or Space picks one, Escape and Tab close it, and the focus goes back where it was.
import { useLayoutEffect, useRef, type CSSProperties, type KeyboardEvent, type ReactNode } from "react";
import { arrowStep, useFocusReturn } from "./focus";

export interface MenuEntry {
  id: string;
  text: string;
  danger?: boolean;
}

export interface MenuProps {
  /** The items; "-" draws a separator. */
  items: readonly (MenuEntry | "-")[];
  onPick: (id: string) => void;
  onClose: () => void;
  label?: string;
  className?: string;
  style?: CSSProperties;
}

/**
 * The box of a menu whose items a screen draws itself (pictures, check marks): the keys, the focus
 * and Escape as in Menu. Items are the elements with a menuitem role inside it.
 */
export function MenuBox({
  label,
  className,
  style,
  onClose,
  children,
}: {
  label?: string;
  className?: string;
  style?: CSSProperties;
  onClose: () => void;
  children: ReactNode;
}) {
  const box = useRef<HTMLDivElement>(null);
  useFocusReturn(box);

  // A document-level Escape closes the menu even when the focus has wandered off it.
  const close = useRef(onClose);
  close.current = onClose;
  useLayoutEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      e.preventDefault();
      e.stopPropagation();
      close.current();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const all = Array.from(e.currentTarget.querySelectorAll<HTMLElement>(ITEMS));
    const at = all.indexOf(document.activeElement as HTMLElement);
    const to = arrowStep(e.key, at, all.length, "vertical");
    if (to >= 0) {
      e.preventDefault();
      all[to]?.focus();
    } else if (e.key === "Tab") {
      e.preventDefault();
      onClose();
    }
  };

  return (
    <div ref={box} className={className} role="menu" aria-label={label} style={style} onKeyDown={onKeyDown}>
      {children}
    </div>
  );
}

const ITEMS = "[role=menuitem], [role=menuitemcheckbox], [role=menuitemradio]";

export function Menu({ items, onPick, onClose, label, className, style }: MenuProps) {
  const first = items.findIndex((item) => item !== "-");
  return (
    <MenuBox label={label} className={className} style={style} onClose={onClose}>
      {items.map((item, i) =>
        item === "-" ? (
          <div key={i} className="sep" role="separator" />
        ) : (
          <button
            key={item.id}
            type="button"
            role="menuitem"
            tabIndex={-1}
            data-autofocus={i === first ? "" : undefined}
            className={item.danger ? "danger" : undefined}
            onClick={(e) => {
              e.stopPropagation();
              onClose();
              onPick(item.id);
            }}
          >
            {item.text}
          </button>
        ),
      )}
    </MenuBox>
  );
}
