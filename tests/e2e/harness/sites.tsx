// Mounts the real site builder over a chat of the stand-in, alone on a page: browser tests open it
// with ?token=…&chat=… (from the stand-in's seed hook); host tests load its bundle into the
// program's main window and call window.qeltSites.mount.
import { createRoot } from "react-dom/client";
import { setToken } from "../../../web/core/service/api";
import { ToastHost } from "../../../web/core/ui/toast";
import { SiteBuilder } from "../../../web/sites/builder/SiteBuilder";
import "../../../web/core/ui/tokens.css";
import "./sites.css";

declare global {
  interface Window {
    qeltSites: {
      mount(token: string, chatId: string): Promise<void>;
      ready: boolean;
    };
  }
}

async function mount(token: string, chatId: string) {
  await setToken(token);
  let root = document.getElementById("sites-root");
  if (!root) {
    root = document.createElement("div");
    root.id = "sites-root";
    document.body.append(root);
  }
  createRoot(root).render(
    <>
      <SiteBuilder chatId={chatId} onBack={() => {}} onCreated={() => {}} />
      <ToastHost />
    </>,
  );
}

window.qeltSites = { mount, ready: true };
const query = new URLSearchParams(location.search);
if (query.get("token") && query.get("chat"))
  void mount(query.get("token")!, query.get("chat")!);
if (document.body.dataset.harness === "sites")
  document.title = "sites harness ready";
