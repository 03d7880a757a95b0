// Opening the user's own code: a local folder (desktop only) or a GitHub repository read by the
// service. The token of a private repository lives only in this component's state.
import { userText } from "../core/text/errors";
import { useState, type RefObject } from "react";
import { showToast } from "../core/events";
import { inDesktop } from "../core/host/transport";
import {
  BROWSER_FOLDER_TEXT,
  GITHUB_HOST,
  importFolder,
  importRepository,
  pickProjectFolder,
  type ImportResult,
} from "./folder";

export type ImportBusy = null | "gh" | "dir";

/** The folder flow: the pick, the scan and the import; says what stopped it. */
export async function runFolderImport(
  setBusy: (busy: ImportBusy) => void,
  onImported: (result: ImportResult) => void,
): Promise<void> {
  if (!inDesktop) return void showToast(BROWSER_FOLDER_TEXT);
  let path: string | null;
  try {
    path = await pickProjectFolder();
  } catch (e) {
    return void showToast(e);
  }
  if (!path) return;
  setBusy("dir");
  try {
    const result = await importFolder(path);
    if (typeof result === "string") showToast(result);
    else onImported(result);
  } catch (e) {
    showToast(e);
  } finally {
    setBusy(null);
  }
}

export interface ImportControlsProps {
  busy: ImportBusy;
  setBusy: (busy: ImportBusy) => void;
  onImported: (result: ImportResult) => void;
  repoRef: RefObject<HTMLInputElement | null>;
}

export function ImportControls({ busy, setBusy, onImported, repoRef }: ImportControlsProps) {
  const [url, setUrl] = useState("");
  const [token, setToken] = useState<string | null>(null);

  const clone = async () => {
    if (!url.trim() || busy) return;
    setBusy("gh");
    try {
      onImported(await importRepository(url, token));
    } catch (e) {
      showToast(userText(e));
    } finally {
      setBusy(null);
    }
  };

  return (
    <div className="ide-import">
      <button
        type="button"
        className="ide-btn ide-btn-primary ide-import-folder"
        disabled={busy !== null}
        onClick={() => void runFolderImport(setBusy, onImported)}
      >
        {busy === "dir" ? "Читаем папку…" : "Открыть папку"}
      </button>
      <div className="ide-import-repo">
        <input
          ref={repoRef}
          className="ide-field"
          aria-label="Ссылка на GitHub"
          placeholder={GITHUB_HOST + "/владелец/репозиторий"}
          value={url}
          onChange={(e) => setUrl(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              void clone();
            }
          }}
        />
        <button
          type="button"
          className="ide-btn"
          disabled={busy !== null || !url.trim()}
          onClick={() => void clone()}
        >
          {busy === "gh" ? "…" : "Клонировать"}
        </button>
      </div>
      {token === null ? (
        <button type="button" className="ide-link" onClick={() => setToken("")}>
          Закрытый репозиторий
        </button>
      ) : (
        <input
          type="password"
          className="ide-field"
          aria-label="Токен GitHub"
          placeholder="Токен GitHub (Contents: Read)"
          autoComplete="off"
          value={token}
          onChange={(e) => setToken(e.target.value)}
        />
      )}
    </div>
  );
}
