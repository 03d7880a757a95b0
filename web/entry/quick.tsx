import { createRoot } from "react-dom/client";
import "../core/ui/tokens.css";
import { installGuards } from "../core/guards";
import { hostComposited, inDesktop } from "../core/host/transport";
import { ErrorBoundary } from "../core/ui/boundary";
import { ServiceData } from "../core/service/query";
import { DictationPill, QuickWindow } from "../chat";

// The quick-question window and, with ?mode=dictate, the dictation pill: two pages in one file.
const dictate = new URLSearchParams(location.search).get("mode") === "dictate";
if (inDesktop) document.body.classList.add("desktop");
// Without a compositor the window's transparent corners would be black: the card fills it square.
if (inDesktop && !hostComposited()) document.body.classList.add("opaque-window");
document.body.classList.remove("quick-body", "dictate-body");
document.body.classList.add(dictate ? "dictate-body" : "quick-body");
installGuards();
createRoot(document.getElementById("root")!).render(
  <ErrorBoundary root scope={dictate ? "диктовка" : "быстрый вопрос"}>
    <ServiceData>{dictate ? <DictationPill /> : <QuickWindow />}</ServiceData>
  </ErrorBoundary>,
);
