import { createRoot } from "react-dom/client";
import "../core/ui/tokens.css";
import "../core/ui/shell.css";
import { AppRoot, startPage } from "../core/ui/AppRoot";

// The main window's page: the shell, with the screens of the feature folders registered as views
// (registerView of core/ui/AppView) before the first render.
startPage();
createRoot(document.getElementById("root")!).render(<AppRoot />);
