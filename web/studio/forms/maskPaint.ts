// The mask editor's painting without the dialog: the display scale, the brush width in mask pixels,
// compact undo snapshots under a memory cap, and the painter that keeps the full-size mask and the
// display-size overlay in step.
//
// The mask has the photo's natural size (a 4,000 × 3,000 photo gives 12 million pixels), so nothing
// per pointer move touches it as a whole: a move strokes one segment on the mask and the same
// segment, scaled, on the overlay. Only undo and clear rebuild the overlay from the mask.

/** The photo's display factor in a window: never above 1, at most 1,100 px wide. */
export function displayScale(width: number, height: number, winWidth: number, winHeight: number): number {
  if (!(width > 0 && height > 0)) return 1;
  return Math.min(1, Math.min(0.86 * winWidth, 1100) / width, (0.66 * winHeight) / height);
}

/** The stroke width in mask pixels of a brush size (10 to 160). */
export const strokeWidth = (size: number, width: number, height: number): number =>
  (size / 1000) * Math.max(width, height);

export interface Point {
  x: number;
  y: number;
}

/** A pointer position on the shown canvas, in mask pixels. */
export function maskPoint(
  clientX: number,
  clientY: number,
  rect: { left: number; top: number; width: number; height: number },
  width: number,
  height: number,
): Point {
  return {
    x: ((clientX - rect.left) / (rect.width || 1)) * width,
    y: ((clientY - rect.top) / (rect.height || 1)) * height,
  };
}

// ---- snapshots -----------------------------------------------------------------------------------

/** One bit per pixel: set where the mask is painted (red below 128). */
export function packMask(rgba: Uint8ClampedArray | Uint8Array, pixels: number): Uint8Array {
  const bits = new Uint8Array((pixels + 7) >> 3);
  for (let i = 0, p = 0; i < pixels; i++, p += 4) if (rgba[p] < 128) bits[i >> 3] |= 1 << (i & 7);
  return bits;
}

/** The RGBA pixels of packed bits: black where set, white elsewhere, opaque. */
export function unpackMask(bits: Uint8Array, pixels: number, out = new Uint8ClampedArray(pixels * 4)) {
  for (let i = 0, p = 0; i < pixels; i++, p += 4) {
    const v = bits[i >> 3] & (1 << (i & 7)) ? 0 : 255;
    out[p] = out[p + 1] = out[p + 2] = v;
    out[p + 3] = 255;
  }
  return out;
}

export const UNDO_STEPS = 20;
export const UNDO_BYTES = 48 * 1024 * 1024;

/** At most `steps` snapshots and `cap` bytes of them; the oldest go first. */
export class UndoStack {
  private items: Uint8Array[] = [];
  private bytes = 0;
  constructor(
    readonly steps = UNDO_STEPS,
    readonly cap = UNDO_BYTES,
  ) {}
  push(snapshot: Uint8Array): void {
    this.items.push(snapshot);
    this.bytes += snapshot.byteLength;
    while (this.items.length > this.steps || (this.bytes > this.cap && this.items.length > 1)) {
      this.bytes -= this.items.shift()!.byteLength;
    }
  }
  pop(): Uint8Array | undefined {
    const s = this.items.pop();
    if (s) this.bytes -= s.byteLength;
    return s;
  }
  get size(): number {
    return this.items.length;
  }
  get byteLength(): number {
    return this.bytes;
  }
}

// ---- the painter ---------------------------------------------------------------------------------

/** The overlay's colour of painted pixels; the overlay is shown at alpha 150 of 255. */
export const OVERLAY_RGB = [212, 243, 107] as const;
export const OVERLAY_ALPHA = 150 / 255;

export type Tool = "brush" | "eraser";

type Ctx = CanvasRenderingContext2D;

/**
 * Paints the mask (white, painted black) and the overlay (transparent, painted in the overlay
 * colour) together. `scale` is the overlay's size over the mask's.
 */
export class MaskPainter {
  readonly undo = new UndoStack();
  painted = false;
  tool: Tool = "brush";
  size = 48;
  private last: Point | null = null;

  constructor(
    readonly mask: Ctx,
    readonly overlay: Ctx,
    readonly width: number,
    readonly height: number,
    readonly scale: number,
  ) {
    mask.fillStyle = "#fff";
    mask.fillRect(0, 0, width, height);
  }

  private stroke(from: Point, to: Point): void {
    const w = strokeWidth(this.size, this.width, this.height);
    const brush = this.tool === "brush";
    const paint = (ctx: Ctx, k: number, color: string, erase: boolean) => {
      ctx.save();
      ctx.globalCompositeOperation = erase ? "destination-out" : "source-over";
      ctx.strokeStyle = ctx.fillStyle = color;
      ctx.lineWidth = w * k;
      ctx.lineCap = "round";
      ctx.lineJoin = "round";
      if (from.x === to.x && from.y === to.y) {
        ctx.beginPath();
        ctx.arc(from.x * k, from.y * k, (w * k) / 2, 0, Math.PI * 2);
        ctx.fill();
      } else {
        ctx.beginPath();
        ctx.moveTo(from.x * k, from.y * k);
        ctx.lineTo(to.x * k, to.y * k);
        ctx.stroke();
      }
      ctx.restore();
    };
    paint(this.mask, 1, brush ? "#000" : "#fff", false);
    paint(this.overlay, this.scale, `rgb(${OVERLAY_RGB.join(",")})`, !brush);
    if (brush) this.painted = true;
  }

  /** The press: a snapshot for undo, then a dot. */
  press(p: Point): void {
    try {
      const data = this.mask.getImageData(0, 0, this.width, this.height).data;
      this.undo.push(packMask(data, this.width * this.height));
    } catch {
      // A mask that cannot be read back keeps painting without this undo step.
    }
    this.stroke(p, p);
    this.last = p;
  }

  move(p: Point): void {
    if (!this.last) return;
    this.stroke(this.last, p);
    this.last = p;
  }

  release(): void {
    this.last = null;
  }

  /** Restores the last snapshot; the painted flag stays as it is. */
  stepBack(): boolean {
    const bits = this.undo.pop();
    if (!bits) return false;
    const image = this.mask.createImageData(this.width, this.height);
    unpackMask(bits, this.width * this.height, image.data);
    this.mask.putImageData(image, 0, 0);
    this.redrawOverlay();
    return true;
  }

  clear(): void {
    this.mask.fillStyle = "#fff";
    this.mask.fillRect(0, 0, this.width, this.height);
    this.overlay.clearRect(0, 0, this.overlay.canvas.width, this.overlay.canvas.height);
    this.painted = false;
  }

  /** The overlay anew from the mask: painted pixels (red below 128) in the overlay colour. */
  redrawOverlay(): void {
    const { width, height } = this.overlay.canvas;
    this.overlay.clearRect(0, 0, width, height);
    this.overlay.drawImage(this.mask.canvas, 0, 0, width, height);
    const image = this.overlay.getImageData(0, 0, width, height);
    const d = image.data;
    for (let p = 0; p < d.length; p += 4) {
      const on = d[p] < 128;
      d[p] = OVERLAY_RGB[0];
      d[p + 1] = OVERLAY_RGB[1];
      d[p + 2] = OVERLAY_RGB[2];
      d[p + 3] = on ? 255 : 0;
    }
    this.overlay.putImageData(image, 0, 0);
  }
}
