// The chat screen on a test page of the stand-in's origin, bundled by chat.e2e.mjs: a spec signs in
// through `window.chatPage.api` and mounts a chat with `mount`.
import { createRoot } from "react-dom/client";
import * as api from "../../web/core/service/api";
import { syncCatalog } from "../../web/core/catalog";
import { ToastHost } from "../../web/core/ui/toast";
import { ChatView } from "../../web/chat";
import "../../web/core/ui/tokens.css";

declare global {
  interface Window {
    chatPage: {
      api: typeof api;
      created: string[];
      mount(chatId?: string | null, seed?: Record<string, unknown> | null): void;
    };
  }
}

const root = createRoot(document.getElementById("root")!);
let n = 0;
window.chatPage = {
  api,
  created: [],
  mount(chatId = null, seed = null) {
    n += 1;
    void syncCatalog();
    root.render(
      <>
        <ChatView key={n} chatId={chatId} seed={seed} onCreated={(id) => window.chatPage.created.push(id)} />
        <ToastHost />
      </>,
    );
  },
};
document.title = "chat ready";
