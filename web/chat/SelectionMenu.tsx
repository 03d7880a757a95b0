// The toolbar over text selected in one answer: ask about it, explain it more simply, translate it,
// copy it. It shows only for a selection that lies wholly in one answer's text.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { useTimer } from "../core/service/clock";
import { Icon, type IconName } from "../core/ui/icons";
import { EXPLAIN_PREFIX, TRANSLATE_PREFIX, quoteForPrompt } from "./threads";

export const SELECTION_MOUSE_MS = 10;
export const SELECTION_SLOW_MS = 260;
const GAP = 8;
const TOP_ROOM = 70;

export interface SelectionMenuProps {
  /** The element whose answer texts the toolbar serves. */
  scope: RefObject<HTMLElement | null>;
  busy: boolean;
  onQuote: (quote: string) => void;
  onAsk: (text: string) => void;
  say: (text: string) => void;
}

interface Shown {
  text: string;
  x: number;
  y: number;
  below: boolean;
}

const isTouch = () =>
  typeof window.matchMedia === "function" && window.matchMedia("(pointer: coarse)").matches;

/** The answer text a node lies in, inside `scope`. */
function answerTextOf(node: Node | null, scope: HTMLElement): Element | null {
  const el = node instanceof Element ? node : (node?.parentElement ?? null);
  const md = el?.closest(".msg-bot .md");
  return md && scope.contains(md) ? md : null;
}

/** The toolbar's place for the current selection, or null when it shows none. */
export function selectionToolbar(scope: HTMLElement, touch: boolean): Shown | null {
  const sel = window.getSelection();
  if (!sel || sel.rangeCount === 0 || sel.isCollapsed) return null;
  const text = sel.toString();
  if (text.trim().length < 2) return null;
  const start = answerTextOf(sel.anchorNode, scope);
  if (!start || start !== answerTextOf(sel.focusNode, scope)) return null;
  const rect = sel.getRangeAt(0).getBoundingClientRect();
  const below = touch || rect.top < TOP_ROOM;
  return { text, x: rect.left + rect.width / 2, y: below ? rect.bottom + GAP : rect.top - GAP, below };
}

export function SelectionMenu({ scope, busy, onQuote, onAsk, say }: SelectionMenuProps) {
  const [shown, setShown] = useState<Shown | null>(null);
  const bar = useRef<HTMLDivElement>(null);
  const timer = useTimer();

  useEffect(() => {
    const later = (ms: number) => {
      timer.start(ms, () => {
        const el = scope.current;
        setShown(el ? selectionToolbar(el, isTouch()) : null);
      });
    };
    const onUp = (e: MouseEvent) => {
      if (!bar.current?.contains(e.target as Node)) later(SELECTION_MOUSE_MS);
    };
    const onChange = () => {
      if (isTouch()) later(SELECTION_SLOW_MS);
    };
    const onKeyUp = (e: KeyboardEvent) => {
      if (e.shiftKey || e.key === "Shift") later(SELECTION_SLOW_MS);
    };
    const hide = () => setShown(null);
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") hide();
    };
    document.addEventListener("mouseup", onUp);
    document.addEventListener("selectionchange", onChange);
    document.addEventListener("keyup", onKeyUp);
    document.addEventListener("keydown", onKey);
    window.addEventListener("resize", hide);
    const list = scope.current;
    list?.addEventListener("scroll", hide, { passive: true });
    return () => {
      timer.cancel();
      document.removeEventListener("mouseup", onUp);
      document.removeEventListener("selectionchange", onChange);
      document.removeEventListener("keyup", onKeyUp);
      document.removeEventListener("keydown", onKey);
      window.removeEventListener("resize", hide);
      list?.removeEventListener("scroll", hide);
    };
  }, [scope]);

  // Placed over the selection, then kept 8 px inside the window once its size is known.
  useLayoutEffect(() => {
    const el = bar.current;
    if (!shown || !el) return;
    el.style.left = shown.x + "px";
    el.style.top = shown.y + "px";
    const r = el.getBoundingClientRect();
    const dx = Math.max(GAP - r.left, 0) - Math.max(r.right - (window.innerWidth - GAP), 0);
    const dy = Math.max(GAP - r.top, 0) - Math.max(r.bottom - (window.innerHeight - GAP), 0);
    el.style.left = shown.x + dx + "px";
    el.style.top = shown.y + dy + "px";
  }, [shown]);

  if (!shown) return null;
  const done = () => {
    window.getSelection()?.removeAllRanges();
    setShown(null);
  };
  const quote = quoteForPrompt(shown.text);
  const asks: { label: string; icon: IconName; title?: string; sends: boolean; run: () => void }[] = [
    {
      label: "Спросить про это",
      icon: "edit",
      title: "Цитата уйдёт в поле запроса - допишите вопрос",
      sends: false,
      run: () => onQuote(quote),
    },
    {
      label: "Объяснить проще",
      icon: "sparkle",
      sends: true,
      run: () => onAsk(EXPLAIN_PREFIX + "\n\n" + quote),
    },
    { label: "Перевести", icon: "globe", sends: true, run: () => onAsk(TRANSLATE_PREFIX + "\n\n" + quote) },
  ];
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(shown.text);
      say("Скопировано");
    } catch {
      say("Не получилось скопировать - выделите и нажмите Ctrl+C");
    }
    done();
  };
  return (
    <div
      ref={bar}
      className={shown.below ? "sel-menu below" : "sel-menu"}
      role="toolbar"
      aria-label="Выделенный текст"
      onMouseDown={(e) => e.preventDefault()}
    >
      {asks.map(({ label, icon, title, sends, run }) => (
        <button
          key={label}
          type="button"
          title={title}
          disabled={sends && busy}
          onClick={() => {
            run();
            done();
          }}
        >
          <Icon name={icon} size={14} /> {label}
        </button>
      ))}
      <button type="button" onClick={() => void copy()}>
        <Icon name="copy" size={14} /> Скопировать
      </button>
    </div>
  );
}
