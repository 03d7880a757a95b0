// The documents screen on a page of its own for the browser tests: the view, the window's toast and
// the service client on `window.docs` (to sign in). The styles are the program's own.
import { createRoot } from "react-dom/client";
import "../../web/core/ui/tokens.css";
import "../../web/core/ui/shell.css";
import * as api from "../../web/core/service/api";
import { ToastHost } from "../../web/core/ui/toast";
import { DocumentsView } from "../../web/work/docs/DocumentsView";

declare global {
  interface Window {
    docs: { api: typeof api; mount(): void };
  }
}

window.docs = {
  api,
  mount() {
    createRoot(document.getElementById("root")!).render(
      <>
        <DocumentsView />
        <ToastHost />
      </>,
    );
  },
};
document.title = "docs ready";
