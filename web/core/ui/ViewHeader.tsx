// The top bar of a view and the tab list of a rail group. The shell hands the sub-tab bar of the
// current group (work and tools; the studio has its own) to every header through a context.
import { createContext, useContext, useLayoutEffect, useRef, type ReactNode } from "react";
import { DRAG_REGION_ATTR } from "../guards";
import type { SubTab } from "./navigation";

export interface SubTabBarProps {
  tabs: readonly SubTab[];
  current: string;
  onPick: (id: string) => void;
  label: string;
}

export function SubTabBar({ tabs, current, onPick, label }: SubTabBarProps) {
  const strip = useRef<HTMLDivElement>(null);
  // A strip narrower than its tabs scrolls, with no bar shown: the current tab is brought into it,
  // so that a narrow window never hides which tab is open under the header's buttons.
  useLayoutEffect(() => {
    const el = strip.current;
    const tab = el?.querySelector('[aria-selected="true"]');
    if (!el || !tab) return;
    const box = el.getBoundingClientRect();
    const at = tab.getBoundingClientRect();
    if (at.left < box.left) el.scrollLeft -= box.left - at.left;
    else if (at.right > box.right) el.scrollLeft += at.right - box.right;
  }, [current]);
  return (
    <div className="subtabs" role="tablist" aria-label={label} ref={strip}>
      {tabs.map((t) => (
        <button
          key={t.id}
          type="button"
          role="tab"
          aria-selected={t.id === current}
          title={t.hint}
          onClick={() => onPick(t.id)}
        >
          {t.label}
        </button>
      ))}
    </div>
  );
}

/** The sub-tab bar the shell provides for the current group, or null. */
export const SubTabContext = createContext<ReactNode>(null);

const drag = { [DRAG_REGION_ATTR]: "" };

export interface ViewHeaderProps {
  title: ReactNode;
  sub?: ReactNode;
  /** A header inside a view's own page: it never shows the group's tabs. */
  nested?: boolean;
  children?: ReactNode;
}

export function ViewHeader({ title, sub, nested, children }: ViewHeaderProps) {
  const tabs = useContext(SubTabContext);
  return (
    <header className="view-header" {...drag}>
      {tabs && !nested ? (
        tabs
      ) : (
        <div className="vh-title">
          <h1>{title}</h1>
          {sub && <p className="vh-sub">{sub}</p>}
        </div>
      )}
      <div className="vh-spacer" {...drag} />
      {children && <div className="vh-actions">{children}</div>}
    </header>
  );
}
