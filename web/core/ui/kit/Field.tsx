// A labelled control: the label, the control, then a hint or the error that replaces it. The label
// names the control and the hint or error describes it, so a screen reader reads both apart.
import { cloneElement, isValidElement, useId, type ReactElement, type ReactNode } from "react";
import { userText } from "../../text/errors";
import "./kit.css";

export interface FieldProps {
  label: ReactNode;
  /** One control (input, select, textarea or a component passing `id` and `aria-describedby` on). */
  children: ReactElement<{ id?: string; "aria-describedby"?: string; "aria-invalid"?: boolean }>;
  hint?: ReactNode;
  /** An error (any thrown value, or a text): shown in place of the hint, and the field is marked. */
  error?: unknown;
  /** The screen's own modifiers beside `field`: "wide", … */
  className?: string;
  /** Shown right after the control, on its line: a unit, the domain after an address. */
  suffix?: ReactNode;
}

const hasError = (error: unknown) => error !== undefined && error !== null && error !== false && error !== "";

export function Field({ label, children, hint, error, className, suffix }: FieldProps) {
  const own = useId();
  const note = `${own}-note`;
  const bad = hasError(error);
  const id = (isValidElement(children) && children.props.id) || own;
  const control = isValidElement(children)
    ? cloneElement(children, {
        id,
        "aria-describedby": bad || hint ? note : undefined,
        "aria-invalid": bad || undefined,
      })
    : children;
  return (
    <div className={"field" + (className ? ` ${className}` : "") + (bad ? " has-error" : "")}>
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      {suffix ? (
        <span className="field-row">
          {control}
          {suffix}
        </span>
      ) : (
        control
      )}
      <FieldNote id={note} hint={hint} error={error} />
    </div>
  );
}

/**
 * A labelled group of controls (a segmented choice, a row of inputs): the label names the group, so
 * a screen reader says it when the focus enters any of them; the hint, or the error in its place,
 * describes the group.
 */
export function FieldGroup({
  label,
  children,
  hint,
  error,
  className,
}: {
  label: ReactNode;
  children: ReactNode;
  hint?: ReactNode;
  error?: unknown;
  className?: string;
}) {
  const id = useId();
  const note = `${id}-note`;
  const bad = hasError(error);
  return (
    <div
      className={"field" + (className ? ` ${className}` : "") + (bad ? " has-error" : "")}
      role="group"
      aria-labelledby={id}
      aria-describedby={bad || hint ? note : undefined}
    >
      <span id={id} className="field-label">
        {label}
      </span>
      {children}
      <FieldNote id={note} hint={hint} error={error} />
    </div>
  );
}

/** The hint under a field, or the error that replaces it; `id` is what the control is described by. */
function FieldNote({ id, hint, error }: { id: string; hint?: ReactNode; error?: unknown }) {
  if (hasError(error)) return <ErrorLine error={error} id={id} />;
  return hint ? (
    <small id={id} className="field-hint">
      {hint}
    </small>
  ) : null;
}

/** One line that says what went wrong, in the user's words (userText); nothing when there is no error. */
export function ErrorLine({ error, id, className }: { error: unknown; id?: string; className?: string }) {
  if (!hasError(error)) return null;
  return (
    <p id={id} className={className ? `err errline ${className}` : "err errline"} role="alert">
      {typeof error === "string" ? error : userText(error)}
    </p>
  );
}
