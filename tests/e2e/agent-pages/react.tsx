// A React-controlled field: its value lives in component state, so a change that React does not
// see is undone at the next render.
import { useState } from "react";
import { createRoot } from "react-dom/client";

declare global {
  interface Window {
    changes: string[];
  }
}
window.changes = [];

function Field() {
  const [value, setValue] = useState("");
  return (
    <form>
      <input
        aria-label="Поиск"
        value={value}
        onChange={(e) => {
          window.changes.push(e.target.value);
          setValue(e.target.value);
        }}
      />
      <p id="mirror">{value}</p>
    </form>
  );
}

createRoot(document.getElementById("root")!).render(<Field />);
document.title = "react ready";
