// The "Код" view: the site's latest files as text, one tab per file, with copying and the whole site
// as a ZIP archive.
import { useMemo, useState } from "react";
import { showToast } from "../../core/events";
import { useTimer } from "../../core/service/clock";
import { saveBytesAs } from "../../core/service/transfers";
import type { ProjectFile } from "../projectFiles";
import { zipBytes } from "../zip";
import "../sites.css";

export const COPIED_MS = 1500;

export function SiteFilesView({ files }: { files: ReadonlyMap<string, ProjectFile> }) {
  const sorted = useMemo(
    () => [...files.values()].sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0)),
    [files],
  );
  const [chosen, setChosen] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const copiedMark = useTimer();

  if (sorted.length === 0) return <div className="sp-files sp-files-empty">Файлов пока нет</div>;
  const current = sorted.find((f) => f.path === chosen) ?? sorted[0];

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(current.content);
    } catch {
      // the clipboard may refuse; the text stays on screen to copy by hand
    }
    setCopied(true);
    copiedMark.start(COPIED_MS, () => setCopied(false));
  };

  const download = async () => {
    try {
      const bytes = zipBytes(sorted.map((f) => ({ path: f.path, content: f.content })));
      if (await saveBytesAs(bytes, "site.zip")) showToast("Архив сохранён");
    } catch (e) {
      showToast(e);
    }
  };

  return (
    <div className="sp-files">
      <div className="sp-files-bar">
        <div className="sp-tabs" role="tablist" aria-label="Файлы сайта">
          {sorted.map((f) => (
            <button
              key={f.path}
              type="button"
              role="tab"
              aria-selected={f === current}
              className={"sp-tab" + (f === current ? " is-active" : "")}
              onClick={() => setChosen(f.path)}
            >
              {f.path}
              {f.version > 1 && <span className="sp-tab-version">v{f.version}</span>}
            </button>
          ))}
        </div>
        <div className="sp-files-actions">
          <button type="button" className="sp-sm" onClick={() => void copy()}>
            {copied ? "Скопировано" : "Копировать"}
          </button>
          <button type="button" className="sp-sm" onClick={() => void download()}>
            Скачать .zip
          </button>
        </div>
      </div>
      <pre className="sp-code" role="tabpanel" aria-label={current.path}>
        {current.content}
      </pre>
    </div>
  );
}
