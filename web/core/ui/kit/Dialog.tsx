// The one dialog of every screen: labelled, modal, holding the focus while open and giving it back to
// the control that opened it, closed by Escape and by a press on the backdrop.
import { useLayoutEffect, useRef, type CSSProperties, type ReactNode } from "react";
import { cycleTab, useFocusReturn } from "./focus";
import "./kit.css";

// The open dialogs, newest last: Escape and the focus belong to the newest only.
const open: object[] = [];
const isTop = (id: object) => open[open.length - 1] === id;

export interface DialogProps {
  /** The accessible name; or `labelledBy`, the id of the element that names the dialog. */
  label?: string;
  labelledBy?: string;
  onClose: () => void;
  /** The box's class (the screen's look): "dialog settings", "st-viewer", … */
  className?: string;
  /**
   * The backdrop's class ("modal-backdrop" unless told); null draws no backdrop, for a dialog that
   * covers the window itself or a pop-up beside its button.
   */
  backdrop?: string | null;
  /**
   * A modal dialog keeps the focus from the page behind it; a non-modal one (a pop-up beside its
   * button) closes instead when a press lands outside it.
   */
  modal?: boolean;
  /** False leaves a press on the backdrop alone (a form that must not be lost to a stray click). */
  closeOnBackdrop?: boolean;
  /** Data attributes of the box, for its style sheet: { phase: "listening" } gives data-phase. */
  data?: Record<string, string>;
  /** The box's place, for a pop-up beside its button. */
  style?: CSSProperties;
  children: ReactNode;
}

export function Dialog({
  label,
  labelledBy,
  onClose,
  className,
  backdrop = "modal-backdrop",
  modal = true,
  closeOnBackdrop = true,
  data,
  style,
  children,
}: DialogProps) {
  const box = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  const id = useRef({}).current;

  // Before the focus goes back (the cleanups run in this order), the dialog has stopped holding it.
  useLayoutEffect(() => {
    open.push(id);
    // Bubbling to the document: a control inside the dialog that uses Escape itself (a key recorder,
    // an inner pop-up) prevents the default and the dialog stays open.
    const onKey = (e: KeyboardEvent) => {
      if (!isTop(id) || e.defaultPrevented) return;
      if (e.key === "Escape") {
        // The screen behind the dialog does not see the key that closed it.
        e.preventDefault();
        e.stopPropagation();
        close.current();
      } else if (box.current) {
        cycleTab(box.current, e);
      }
    };
    // A modal dialog takes the focus back when something moves it to the page behind.
    const onFocusIn = (e: FocusEvent) => {
      const el = box.current;
      if (!modal || !el || !isTop(id) || !(e.target instanceof Node) || el.contains(e.target)) return;
      el.focus({ preventScroll: true });
    };
    const onPress = (e: MouseEvent) => {
      if (isTop(id) && box.current && !box.current.contains(e.target as Node)) close.current();
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("focusin", onFocusIn);
    // One tick later, so that the press that opened a pop-up does not close it.
    const timer = modal ? undefined : setTimeout(() => document.addEventListener("mousedown", onPress), 0);
    return () => {
      open.splice(open.indexOf(id), 1);
      clearTimeout(timer);
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("focusin", onFocusIn);
      document.removeEventListener("mousedown", onPress);
    };
  }, [id, modal]);

  useFocusReturn(box);

  const dialog = (
    <div
      ref={box}
      className={className}
      role="dialog"
      aria-modal={modal ? "true" : undefined}
      aria-label={labelledBy ? undefined : label}
      aria-labelledby={labelledBy}
      tabIndex={-1}
      style={style}
      {...Object.fromEntries(Object.entries(data ?? {}).map(([k, v]) => [`data-${k}`, v]))}
    >
      {children}
    </div>
  );
  if (backdrop === null) return dialog;
  return (
    <div
      className={backdrop}
      onMouseDown={(e) => {
        if (closeOnBackdrop && e.target === e.currentTarget) onClose();
      }}
    >
      {dialog}
    </div>
  );
}
