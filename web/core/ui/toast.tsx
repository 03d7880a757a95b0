// The window's toast: one short notice at a time at the bottom of the window.
import { useEffect, useState } from "react";
import { onPageEvent } from "../events";
import { userText } from "../text/errors";

export const TOAST_MS = 3800;

// Shows userText(detail) of every page event "toast", replacing the toast on screen, and hides it
// 3.8 seconds after the latest event.
export function ToastHost() {
  const [text, setText] = useState<string | null>(null);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stop = onPageEvent("toast", (detail) => {
      setText(userText(detail));
      clearTimeout(timer);
      timer = setTimeout(() => setText(null), TOAST_MS);
    });
    return () => {
      stop();
      clearTimeout(timer);
    };
  }, []);
  if (text === null) return null;
  return (
    <div className="toast" role="status">
      {text}
    </div>
  );
}
