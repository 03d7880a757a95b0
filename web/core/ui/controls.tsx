// Small controls shared by many screens: the greeting line, the one-line text prompt, the in-page context
// menu of the browser build and the window caption buttons of the desktop shell on Windows.
import { useEffect, useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { deferUnsubscribe, inDesktop, isMac } from "../host/transport";
import { watchMaximized, windowControl } from "../desktop";
import { onPageEvent, type FakeMenuRequest } from "../events";
import { Icon } from "./icons";
import { Dialog } from "./kit/Dialog";
import { Menu } from "./kit/Menu";
import { getAppState } from "../state/state";

/** "Добрый день, Анна": by the local hour, with the first word of the signed-in user's name. */
export function greeting(
  now: Date = new Date(),
  name: string | null | undefined = getAppState().me?.user?.name,
): string {
  const h = now.getHours();
  const base = h < 5 ? "Доброй ночи" : h < 12 ? "Доброе утро" : h < 18 ? "Добрый день" : "Добрый вечер";
  const first = typeof name === "string" ? name.trim().split(/\s+/)[0] : "";
  return first ? `${base}, ${first}` : base;
}

/** Asks for one line of text in a modal form; resolves the text, or null when cancelled. */
export function askText(
  title: string,
  { ok = "Готово", value = "", placeholder = "" }: { ok?: string; value?: string; placeholder?: string } = {},
): Promise<string | null> {
  return new Promise((resolve) => {
    const host = document.createElement("div");
    document.body.append(host);
    const root = createRoot(host);
    const finish = (result: string | null) => {
      root.unmount();
      host.remove();
      resolve(result);
    };
    // Drawn at once, so that the caller's next line finds the field focused.
    flushSync(() =>
      root.render(<AskText title={title} ok={ok} value={value} placeholder={placeholder} onDone={finish} />),
    );
  });
}

function AskText({
  title,
  ok,
  value,
  placeholder,
  onDone,
}: {
  title: string;
  ok: string;
  value: string;
  placeholder: string;
  onDone: (result: string | null) => void;
}) {
  const [text, setText] = useState(value);
  return (
    <Dialog label={title} className="ask-box" backdrop="ask-modal" onClose={() => onDone(null)}>
      {/* The box lays out the form's parts itself. */}
      <form
        style={{ display: "contents" }}
        onSubmit={(e) => {
          e.preventDefault();
          onDone(text);
        }}
      >
        <label>
          <span>{title}</span>
          <input
            data-autofocus
            value={text}
            placeholder={placeholder}
            onChange={(e) => setText(e.target.value)}
            onFocus={(e) => e.currentTarget.select()}
          />
        </label>
        <div className="ask-actions">
          <button type="button" onClick={() => onDone(null)}>
            Отмена
          </button>
          <button type="submit">{ok}</button>
        </div>
      </form>
    </Dialog>
  );
}

/** The browser build's rendering of `showNativeMenu`: a list at the requested point. */
export function FakeMenu() {
  const [menu, setMenu] = useState<FakeMenuRequest | null>(null);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stop = onPageEvent("fake-menu", (detail) => {
      if (!detail || !Array.isArray(detail.items)) return;
      // One tick later, so that the click that asked for the menu does not close it.
      clearTimeout(timer);
      timer = setTimeout(() => setMenu(detail), 0);
    });
    return () => {
      clearTimeout(timer);
      stop();
    };
  }, []);

  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    window.addEventListener("click", close);
    return () => window.removeEventListener("click", close);
  }, [menu]);

  if (!menu) return null;
  const { x, y } = menu.at ?? { x: 200, y: 200 };
  return (
    <Menu
      className="ctx"
      style={{ position: "fixed", left: x, top: y }}
      items={menu.items}
      onPick={menu.onPick}
      onClose={() => setMenu(null)}
    />
  );
}

/**
 * Minimise, maximise and close for the frameless windows of the desktop shell: on Windows and on
 * Linux, where the windows have no system frame either (a Mac draws its own window buttons).
 */
export function CaptionButtons({ show = inDesktop && !isMac }: { show?: boolean }) {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    if (!show) return;
    const root = document.documentElement;
    root.setAttribute("data-caps", "1");
    const stop = deferUnsubscribe(watchMaximized(setMaximized));
    return () => {
      stop();
      root.removeAttribute("data-caps");
    };
  }, [show]);

  if (!show) return null;
  const toggle = maximized ? "Свернуть в окно" : "Развернуть";
  const button = (
    label: string,
    op: string,
    icon: "minus" | "square" | "restore" | "close",
    className?: string,
  ) => (
    <button
      type="button"
      className={className}
      title={label}
      aria-label={label}
      onClick={() => windowControl(op).catch(() => {})}
    >
      <Icon name={icon} size={14} />
    </button>
  );
  return (
    <div className="caption-buttons">
      {button("Свернуть", "min", "minus")}
      {button(toggle, "max", maximized ? "restore" : "square")}
      {button("Закрыть", "close", "close", "close")}
    </div>
  );
}
