import { createRoot } from "react-dom/client";
import { Placeholder } from "./Placeholder";

// The main window's page. Until the app shell exists it shows a placeholder screen.
createRoot(document.getElementById("root")!).render(<Placeholder title="Квелт" />);
