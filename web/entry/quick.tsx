import { createRoot } from "react-dom/client";
import "../core/ui/tokens.css";
import { Placeholder } from "./Placeholder";

// The quick-question window and, with ?mode=dictate, the dictation pill.
const dictate = new URLSearchParams(location.search).get("mode") === "dictate";
createRoot(document.getElementById("root")!).render(
  <Placeholder title={dictate ? "Диктовка" : "Быстрый вопрос"} />,
);
