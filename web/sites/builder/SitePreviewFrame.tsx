// The preview of one site page on the stage, sized like a computer, tablet or phone screen. The
// page is written by a model, so the frame is sandboxed without same-origin rights: its scripts run
// in an opaque origin and reach the builder only through the checked window messages.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
import { apiOrigin } from "../../core/service/origins";
import { useLiveFrame } from "../../core/ui/restart";
import { PREVIEW_SANDBOX, readPreviewMessage, type PreviewMessage } from "./messages";
import { buildPreviewDocument, type PreviewPicture, type SiteFileMap } from "./preview";
import { frameLayout, STAGE_DEFAULT, type DeviceMode, type StageSize, type Zoom } from "./stage";
import "../sites.css";

export interface SitePreviewFrameProps {
  files: SiteFileMap;
  page: string;
  pictures: ReadonlyArray<PreviewPicture>;
  edit: boolean;
  mode: DeviceMode;
  customWidth: number;
  zoom: Zoom;
  frameRef: RefObject<HTMLIFrameElement | null>;
  /** The remembered scroll position of a page, restored when its preview is rebuilt. */
  scrollOf: (page: string) => number;
  /** Changing it rebuilds the frame from the files (after cancelled edits). */
  reloadKey?: number;
  onMessage: (msg: PreviewMessage) => void;
  /** A new document has loaded in the frame. */
  onLoad?: () => void;
}

export function SitePreviewFrame(props: SitePreviewFrameProps) {
  const { files, page, pictures, edit, mode, customWidth, zoom, frameRef, scrollOf, reloadKey = 0 } = props;
  const stageRef = useRef<HTMLDivElement>(null);
  const [stage, setStage] = useState<StageSize>(STAGE_DEFAULT);
  useLiveFrame("Предпросмотр сайта");
  const onMessage = useRef(props.onMessage);
  onMessage.current = props.onMessage;

  useLayoutEffect(() => {
    const el = stageRef.current;
    if (!el) return;
    const measure = () => {
      const style = getComputedStyle(el);
      const width = el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      const height = el.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
      if (width > 0) setStage((s) => (s.width === width && s.height === height ? s : { width, height }));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [mode]);

  useEffect(() => {
    const listener = (e: MessageEvent) => {
      const own = frameRef.current?.contentWindow;
      if (!own || e.source !== own) return;
      const msg = readPreviewMessage(e.data);
      if (msg) onMessage.current(msg);
    };
    window.addEventListener("message", listener);
    return () => window.removeEventListener("message", listener);
  }, [frameRef]);

  // The document is rebuilt when the files, the page, the pictures or the mode change, or when
  // reloadKey asks for it; a new scroll position alone does not rebuild it.
  const doc = useMemo(
    () => buildPreviewDocument(files, page, pictures, { scroll: scrollOf(page), edit, origin: apiOrigin }),
    [files, page, pictures, edit, reloadKey],
  );

  const layout = frameLayout(mode, customWidth, zoom, stage);
  const scaled = layout.zoom !== 1;
  return (
    <div className={"sp-stage sp-dev-" + mode} ref={stageRef} style={{ padding: layout.padding }}>
      <div
        className="sp-box"
        style={{
          width: mode === "desk" && !scaled ? "100%" : layout.boxWidth,
          height: layout.boxHeight,
        }}
      >
        <iframe
          key={reloadKey}
          ref={frameRef}
          className="sp-frame"
          title="Предпросмотр сайта"
          sandbox={PREVIEW_SANDBOX}
          srcDoc={doc}
          onLoad={props.onLoad}
          style={{
            width: layout.screenWidth,
            height: layout.frameHeight,
            transform: scaled ? `scale(${layout.zoom})` : undefined,
          }}
        />
      </div>
    </div>
  );
}
