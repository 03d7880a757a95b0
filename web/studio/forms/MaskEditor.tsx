// The full-window editor in which the user paints, over a photo, the area a photo model is to
// replace. The result is a black-and-white PNG of the photo's own pixel size.
import { useEffect, useRef, useState } from "react";
import { Dialog } from "../../core/ui/kit/Dialog";
import { Segmented } from "../../core/ui/kit/Segmented";
import { showToast } from "../../core/events";
import { absoluteUrl } from "../../core/service/origins";
import { fetchBlobUrl } from "../../core/service/transfers";
import { Icon } from "../../core/ui/icons";
import { MaskPainter, OVERLAY_ALPHA, displayScale, maskPoint, type Tool } from "./maskPaint";
import { IconButton } from "../../core/ui/kit/IconButton";

export const MASK_FAILED_TEXT = "Не удалось подготовить маску - загрузите фото ещё раз";

export interface MaskEditorProps {
  src: string;
  onDone: (mask: string) => void;
  onClose: () => void;
}

function blobToDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

/** The mask canvas as a PNG data URL; throws when the canvas cannot be read. */
function encodeMask(canvas: HTMLCanvasElement): Promise<string> {
  return new Promise((resolve, reject) => {
    try {
      canvas.toBlob((blob) => {
        if (!blob || blob.type !== "image/png") reject(new Error("no PNG"));
        else blobToDataUrl(blob).then(resolve, reject);
      }, "image/png");
    } catch (e) {
      reject(e instanceof Error ? e : new Error(String(e)));
    }
  });
}

export function MaskEditor({ src, onDone, onClose }: MaskEditorProps) {
  const photo = useRef<HTMLCanvasElement>(null);
  const overlay = useRef<HTMLCanvasElement>(null);
  const painter = useRef<MaskPainter | null>(null);
  const [shown, setShown] = useState<{ w: number; h: number } | null>(null);
  const [tool, setTool] = useState<Tool>("brush");
  const [size, setSize] = useState(48);
  const [painted, setPainted] = useState(false);
  const [encoding, setEncoding] = useState(false);

  // The photo through the service fetch (so the page may read it), else from its own address.
  useEffect(() => {
    let gone = false;
    let objectUrl: string | null = null;
    const address = absoluteUrl(src);
    void (async () => {
      try {
        objectUrl = await fetchBlobUrl(address);
      } catch {
        objectUrl = null;
      }
      if (gone) {
        if (objectUrl) URL.revokeObjectURL(objectUrl);
        return;
      }
      const img = new Image();
      img.onload = () => {
        if (gone) return;
        const width = img.naturalWidth;
        const height = img.naturalHeight;
        const k = displayScale(width, height, window.innerWidth, window.innerHeight);
        const w = Math.max(1, Math.round(width * k));
        const h = Math.max(1, Math.round(height * k));
        const maskCanvas = document.createElement("canvas");
        maskCanvas.width = width;
        maskCanvas.height = height;
        const maskCtx = maskCanvas.getContext("2d", { willReadFrequently: true });
        const view = photo.current;
        const over = overlay.current;
        const overCtx = over?.getContext("2d", { willReadFrequently: true });
        if (!maskCtx || !view || !over || !overCtx) return;
        view.width = over.width = w;
        view.height = over.height = h;
        view.getContext("2d")?.drawImage(img, 0, 0, w, h);
        painter.current = new MaskPainter(maskCtx, overCtx, width, height, w / width);
        setShown({ w, h });
      };
      img.src = objectUrl ?? address;
    })();
    return () => {
      gone = true;
      painter.current = null;
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [src]);

  useEffect(() => {
    if (painter.current) painter.current.tool = tool;
  }, [tool, shown]);
  useEffect(() => {
    if (painter.current) painter.current.size = size;
  }, [size, shown]);

  const at = (e: React.PointerEvent<HTMLCanvasElement>) => {
    const p = painter.current!;
    return maskPoint(e.clientX, e.clientY, e.currentTarget.getBoundingClientRect(), p.width, p.height);
  };

  const done = async () => {
    const p = painter.current;
    if (!p || !p.painted || encoding) return;
    setEncoding(true);
    try {
      onDone(await encodeMask(p.mask.canvas));
    } catch {
      showToast(MASK_FAILED_TEXT);
    } finally {
      setEncoding(false);
    }
  };

  return (
    <Dialog label="Выделить область" className="st-mask" backdrop="st-mask-overlay" onClose={onClose}>
      <header className="st-mask-head">
        <h2>Закрасьте, что нужно заменить</h2>
        <IconButton look="st-icon-btn" label="Закрыть" icon="close" onClick={onClose} />
      </header>
      <div className="st-mask-stage">
        {!shown && (
          <p className="st-mask-loading" role="status">
            <span className="st-spin" aria-hidden="true" />
            Загружаем фото…
          </p>
        )}
        <div
          className="st-mask-canvas"
          style={shown ? { width: shown.w, height: shown.h } : { display: "none" }}
        >
          <canvas ref={photo} aria-hidden="true" />
          <canvas
            ref={overlay}
            aria-label="Фото для выделения"
            style={{ opacity: OVERLAY_ALPHA }}
            onPointerDown={(e) => {
              if (!painter.current) return;
              try {
                e.currentTarget.setPointerCapture(e.pointerId);
              } catch {
                // A pointer the engine does not track (a synthetic one) paints without capture.
              }
              painter.current.press(at(e));
              if (painter.current.painted !== painted) setPainted(painter.current.painted);
            }}
            onPointerMove={(e) => {
              if (painter.current) painter.current.move(at(e));
            }}
            onPointerUp={() => painter.current?.release()}
            onPointerCancel={() => painter.current?.release()}
          />
        </div>
      </div>
      <div className="st-mask-tools">
        <Segmented
          label="Инструмент"
          className="st-seg"
          options={[
            ["brush", "Кисть"],
            ["eraser", "Ластик"],
          ]}
          value={tool}
          onChange={setTool}
        />
        <label className="st-mask-size">
          <span>Размер</span>
          <input
            type="range"
            min={10}
            max={160}
            value={size}
            onChange={(e) => setSize(Number(e.currentTarget.value))}
          />
        </label>
        <button type="button" className="st-act" onClick={() => painter.current?.stepBack()}>
          Отменить
        </button>
        <button
          type="button"
          className="st-act"
          onClick={() => {
            painter.current?.clear();
            setPainted(false);
          }}
        >
          Очистить
        </button>
        <button type="button" className="st-go" disabled={!painted || encoding} onClick={() => void done()}>
          <Icon name="check" size={15} />
          Готово
        </button>
      </div>
    </Dialog>
  );
}
