// The output pane under the editor: the run's lines, the HTML preview beside them, and the
// pane's own buttons (maximise, clear, hide).
import { useEffect, useRef, type RefObject } from "react";
import { useLiveFrame } from "../core/ui/restart";
import type { OutputLine, OutputTab, RunPreview } from "./useRunner";

export interface OutputPaneProps {
  lines: OutputLine[];
  preview: RunPreview | null;
  tab: OutputTab;
  onTab: (tab: OutputTab) => void;
  running: boolean;
  previewRef: RefObject<HTMLIFrameElement | null>;
  maximised: boolean;
  onMaximise: () => void;
  onClear: () => void;
  onHide: () => void;
}

export function OutputPane({
  lines,
  preview,
  tab,
  onTab,
  running,
  previewRef,
  maximised,
  onMaximise,
  onClear,
  onHide,
}: OutputPaneProps) {
  const body = useRef<HTMLDivElement>(null);
  useLiveFrame(preview ? "«Просмотр»" : null);
  useEffect(() => {
    const el = body.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [lines]);
  return (
    <section className="ide-output" aria-label="Вывод">
      <div className="ide-output-head">
        {preview ? (
          <div className="ide-out-tabs" role="tablist" aria-label="Вывод и просмотр">
            <button type="button" role="tab" aria-selected={tab === "out"} onClick={() => onTab("out")}>
              Вывод
            </button>
            <button type="button" role="tab" aria-selected={tab === "view"} onClick={() => onTab("view")}>
              Просмотр
            </button>
          </div>
        ) : (
          <h3>Вывод</h3>
        )}
        {running && <span className="ide-running">выполняется…</span>}
        <span className="ide-spacer" />
        <button
          type="button"
          className="ide-btn ide-btn-ghost"
          title={maximised ? "Вернуть прежний размер панели" : "Развернуть панель на всю высоту"}
          aria-label={maximised ? "Вернуть прежний размер панели" : "Развернуть панель на всю высоту"}
          onClick={onMaximise}
        >
          {maximised ? "▭" : "▢"}
        </button>
        <button type="button" className="ide-btn ide-btn-ghost" onClick={onClear}>
          Очистить
        </button>
        <button type="button" className="ide-btn ide-btn-ghost" onClick={onHide}>
          Скрыть<span className="ide-key-hint"> · Ctrl+J</span>
        </button>
      </div>
      {preview && (
        <iframe
          key={preview.key}
          ref={previewRef}
          className="ide-run-view"
          title="Просмотр"
          sandbox="allow-scripts allow-forms allow-modals"
          srcDoc={preview.doc}
          hidden={tab !== "view"}
        />
      )}
      <div className="ide-output-body" ref={body} hidden={!!preview && tab === "view"}>
        {lines.length === 0 ? (
          <p className="ide-none">Здесь будет вывод. Запустите .js, .py или .html кнопкой «Запустить».</p>
        ) : (
          lines.map((l, i) => (
            <div key={i} className={"ide-out-" + l.kind}>
              {l.text}
            </div>
          ))
        )}
      </div>
    </section>
  );
}
