// The sign-in screen, the notices and an error boundary in one page, with the session modules put on
// the window, so that the sign-in and connection specs drive them in a real browser.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import * as api from "../../web/core/service/api";
import * as auth from "../../web/core/service/auth";
import * as state from "../../web/core/state/state";
import { ErrorBoundary } from "../../web/core/ui/boundary";
import { LoginScreen } from "../../web/core/ui/LoginScreen";
import { OfflineBanner } from "../../web/core/ui/offline";
import { ToastHost } from "../../web/core/ui/toast";

declare global {
  interface Window {
    qeltAuth: { api: typeof api; auth: typeof auth; state: typeof state; signedIn: number };
  }
}

window.qeltAuth = { api, auth, state, signedIn: 0 };

function Crashy() {
  const [broken, setBroken] = useState(false);
  if (broken) throw new Error("demo screen broke");
  return (
    <button type="button" onClick={() => setBroken(true)}>
      Сломать экран
    </button>
  );
}

function Counter() {
  const [n, setN] = useState(0);
  return (
    <button type="button" onClick={() => setN(n + 1)}>
      Счётчик {n}
    </button>
  );
}

createRoot(document.getElementById("root")!).render(
  <ErrorBoundary root>
    <OfflineBanner />
    <ToastHost />
    <Counter />
    <ErrorBoundary scope="demo">
      <Crashy />
    </ErrorBoundary>
    <LoginScreen onDone={() => window.qeltAuth.signedIn++} />
  </ErrorBoundary>,
);
document.title = "auth harness ready";
