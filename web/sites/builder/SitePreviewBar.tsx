// The bar above the preview: the chat column, the device and its width and scale, the page, editing
// on the page, the separate window, the draft in the browser and the files view.
import type { ReactNode } from "react";
import type { DeviceMode, Zoom } from "./stage";
import { IconButton } from "../../core/ui/kit/IconButton";
import { Field } from "../../core/ui/kit/Field";

export interface PreviewBarState {
  mode: DeviceMode;
  customWidth: number;
  zoom: Zoom;
}

const DEVICES: ReadonlyArray<[DeviceMode, string, string]> = [
  ["desk", "Компьютер", "Во всю ширину"],
  ["tab", "Планшет", "820 px"],
  ["phone", "Телефон", "390 px"],
];

export interface SitePreviewBarProps {
  state: PreviewBarState;
  onState: (state: PreviewBarState) => void;
  chatHidden: boolean;
  onToggleChat: () => void;
  hasPages: boolean;
  hasFiles: boolean;
  manageable: boolean;
  codeView: boolean;
  onCodeView: (on: boolean) => void;
  pages: readonly string[];
  page: string;
  onPage: (path: string) => void;
  editMode: boolean;
  canEdit: boolean;
  onEdit: () => void;
  /** Null when the separate window is not offered. */
  onOpenWindow: (() => void) | null;
  onOpenDraft: (() => void) | null;
  /** The site's icon and title as a browser tab shows them. */
  tab?: ReactNode;
}

export function SitePreviewBar(props: SitePreviewBarProps) {
  const { state, onState, hasPages, codeView, manageable, pages, page } = props;
  const zoomPercent = state.zoom === "fit" ? 100 : Math.round(state.zoom * 100);
  return (
    <div className="sb-bar" role="toolbar" aria-label="Предпросмотр">
      <IconButton
        label={props.chatHidden ? "Показать чат" : "Скрыть чат - больше места сайту"}
        icon="sidebar"
        onClick={props.onToggleChat}
      />
      <div className="sb-devices" role="group" aria-label="Экран">
        {DEVICES.map(([id, label, hint]) => (
          <button
            key={id}
            type="button"
            title={hint}
            aria-pressed={state.mode === id && !codeView}
            className={state.mode === id && !codeView ? "is-on" : ""}
            onClick={() => {
              onState({ ...state, mode: id });
              props.onCodeView(false);
            }}
          >
            {label}
          </button>
        ))}
      </div>
      <span className="sb-bar-break" />
      {hasPages && !codeView && (
        <div className="sb-sizes">
          <label className="sb-range" title="Ширина экрана">
            <span aria-hidden="true">Ширина</span>
            <input
              type="range"
              aria-label="Ширина"
              min={320}
              max={1920}
              step={10}
              value={state.customWidth}
              onChange={(e) => onState({ ...state, mode: "custom", customWidth: Number(e.target.value) })}
            />
          </label>
          <label className="sb-range">
            <span aria-hidden="true">Масштаб</span>
            <input
              type="range"
              aria-label="Масштаб"
              min={25}
              max={100}
              step={5}
              value={zoomPercent}
              onChange={(e) => onState({ ...state, zoom: Number(e.target.value) / 100 })}
            />
          </label>
          {state.zoom !== "fit" && (
            <button type="button" className="sp-sm" onClick={() => onState({ ...state, zoom: "fit" })}>
              Вписать
            </button>
          )}
          {pages.length >= 2 && (
            <Field className="field-inline sb-page" label="Страница">
              <select value={page} onChange={(e) => props.onPage(e.target.value)}>
                {pages.map((p) => (
                  <option key={p}>{p}</option>
                ))}
              </select>
            </Field>
          )}
        </div>
      )}
      <span className="sb-grow" />
      {props.tab}
      <div className="sb-actions">
        {manageable && (
          <button
            type="button"
            className={props.editMode ? "primary" : ""}
            title="Нажимайте на текст и фото прямо на странице"
            disabled={!props.canEdit}
            onClick={props.onEdit}
          >
            {props.editMode ? "Готово" : "Править"}
          </button>
        )}
        {props.onOpenWindow && (
          <IconButton label="Открыть в отдельном окне" icon="expand" onClick={props.onOpenWindow} />
        )}
        {props.onOpenDraft && (
          <IconButton label="Открыть черновик в браузере" icon="external" onClick={props.onOpenDraft} />
        )}
        <button
          type="button"
          className={codeView ? "is-on" : ""}
          aria-pressed={codeView}
          disabled={!props.hasFiles}
          onClick={() => props.onCodeView(!codeView)}
        >
          Код
        </button>
      </div>
    </div>
  );
}
