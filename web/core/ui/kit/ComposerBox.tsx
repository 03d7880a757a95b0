// The box a question is written in, for every screen that sends one: the text field that grows with
// its text, Enter to send and Shift+Enter for a new line (never while an input method is composing),
// files pasted, dropped or attached, and the send button that turns into stop while an answer is
// written. The screen lays out its own extras around the parts it is given.
import {
  useEffect,
  useLayoutEffect,
  useRef,
  type KeyboardEvent,
  type ReactNode,
  type RefObject,
} from "react";
import type { LocalFile } from "../../types";
import { Icon } from "../icons";
import { FieldSizer } from "./fieldHeight";
import { IconButton } from "./IconButton";
import { useFileInput, type FileInputOptions, type FileSource } from "./useFileInput";
import "./composer.css";

export interface ComposerField {
  label: string;
  placeholder: string;
  className?: string;
  rows?: number;
  /** The field grows with its text up to this height. */
  maxHeight: number;
  ref?: RefObject<HTMLTextAreaElement | null>;
  /** The screen's own keys, before the box's: a key it handles (prevents) is not sent. */
  onKeyDown?: (e: KeyboardEvent<HTMLTextAreaElement>) => void;
}

export interface ComposerButtons {
  /** The attach button's name, its tooltip when that says more, and its icon. */
  attach: { label: string; hint?: string; icon: ReactNode };
  /** The send button's class, and the stop button's with its name and tooltip ("Остановить"). */
  send: { className: string; stopClassName: string; stopLabel?: string; stopTitle?: string };
}

export interface ComposerParts {
  attach: ReactNode;
  /** The send button, or the stop button while an answer is written. */
  send: ReactNode;
  /** Files are dragged over the window or the box. */
  dragging: boolean;
}

export interface ComposerBoxProps extends ComposerButtons {
  /** The box's class; "dragging" is added while files are over it. */
  className: string;
  text: string;
  onText: (text: string) => void;
  /** Enter and the send button, when `canSend` and no answer is being written. */
  onSend: () => void;
  canSend: boolean;
  /** An answer is being written: stop stands in place of send. */
  busy: boolean;
  onStop: () => void;
  /** Files pasted into the field, dropped, or chosen with the attach button. */
  onFiles: (files: LocalFile[], source: FileSource) => void;
  files?: FileInputOptions;
  onDragging?: (dragging: boolean) => void;
  field: ComposerField;
  /** Above the field (the attachments). */
  top?: ReactNode;
  /** Before the field, in its row. */
  lead?: ReactNode;
  /** The parts after the field, laid out by the screen. */
  bar: (parts: ComposerParts) => ReactNode;
}

/** Whether a key belongs to an input method's composition (its Enter picks a word, it sends nothing). */
function composingKey(e: KeyboardEvent, composing: boolean): boolean {
  // WebKit may end the composition before the key that ended it; that key still reads 229.
  return composing || e.nativeEvent.isComposing || e.keyCode === 229;
}

export function ComposerBox(props: ComposerBoxProps) {
  const { className, text, onText, onSend, canSend, busy, onStop, field, attach, send } = props;
  const own = useRef<HTMLTextAreaElement>(null);
  const ref = field.ref ?? own;
  const composing = useRef(false);
  const input = useFileInput(props.onFiles, props.files);

  const onDragging = useRef(props.onDragging);
  onDragging.current = props.onDragging;
  useEffect(() => onDragging.current?.(input.dragging), [input.dragging]);

  // The field's height changes only when its text needs another one.
  const sizer = useRef<FieldSizer | null>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (el) (sizer.current ??= new FieldSizer()).fit(el, field.maxHeight);
  }, [ref, text, field.placeholder, field.maxHeight]);
  // A narrower field (a panel opened beside it) may need more lines for the same text.
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const watch = new ResizeObserver(() => (sizer.current ??= new FieldSizer()).fit(el, field.maxHeight));
    watch.observe(el);
    return () => watch.disconnect();
  }, [ref, field.maxHeight]);
  useEffect(() => () => sizer.current?.dispose(), []);

  const sendNow = () => {
    if (canSend && !busy) onSend();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    field.onKeyDown?.(e);
    if (e.defaultPrevented) return;
    if (e.key !== "Enter" || e.shiftKey || composingKey(e, composing.current)) return;
    e.preventDefault();
    sendNow();
  };

  const attachButton = (
    <IconButton label={attach.label} hint={attach.hint} onClick={() => void input.pick()}>
      {attach.icon}
    </IconButton>
  );
  const sendButton = busy ? (
    <button
      type="button"
      className={send.stopClassName}
      title={send.stopTitle ?? "Остановить"}
      aria-label={send.stopLabel ?? "Остановить"}
      onClick={onStop}
    >
      <Icon name="stop" />
    </button>
  ) : (
    <button
      type="button"
      className={send.className}
      title="Отправить"
      aria-label="Отправить"
      disabled={!canSend}
      onClick={sendNow}
    >
      <Icon name="arrowUp" />
    </button>
  );

  return (
    <div className={input.dragging ? className + " dragging" : className} {...input.area}>
      {props.top}
      {props.lead}
      <textarea
        ref={ref}
        className={field.className ? "composer-box-field " + field.className : "composer-box-field"}
        rows={field.rows ?? 1}
        value={text}
        placeholder={field.placeholder}
        aria-label={field.label}
        onChange={(e) => onText(e.target.value)}
        onKeyDown={onKeyDown}
        onPaste={input.onPaste}
        onCompositionStart={() => (composing.current = true)}
        onCompositionEnd={() => (composing.current = false)}
      />
      {props.bar({ attach: attachButton, send: sendButton, dragging: input.dragging })}
    </div>
  );
}
