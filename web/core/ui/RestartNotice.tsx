// The notice after the program reloaded the window (see restart.ts): what hung, and that nothing
// was lost. It stays until it is closed.
import { useState } from "react";
import { restartText, takeRestart, type RestartNoticeInfo } from "./restart";

// Read once a page, before the first render moves the address on.
let pageRestart: RestartNoticeInfo | null | undefined;

export function RestartNotice() {
  const [info, setInfo] = useState<RestartNoticeInfo | null>(() => {
    if (pageRestart === undefined) pageRestart = takeRestart();
    return pageRestart;
  });
  if (!info) return null;
  return (
    <div className="restart-notice" role="alert">
      <span className="net-dot" aria-hidden="true" />
      <span className="restart-text">{restartText(info)}</span>
      <button
        type="button"
        onClick={() => {
          pageRestart = null;
          setInfo(null);
        }}
      >
        Закрыть
      </button>
    </div>
  );
}
