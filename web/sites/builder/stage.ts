// The size of the preview frame on the stage: the screen width of the chosen device, the scale that
// fits it into the stage, and the frame's height, all in CSS pixels.

export type DeviceMode = "desk" | "tab" | "phone" | "custom";

/** `fit`, or a factor from 0.25 to 1 chosen on the slider. */
export type Zoom = "fit" | number;

export interface StageSize {
  width: number;
  height: number;
}

export interface FrameLayout {
  /** The width the page is laid out at. */
  screenWidth: number;
  /** The frame's own height before scaling. */
  frameHeight: number;
  /** The factor the frame is drawn at, from its top-left corner. */
  zoom: number;
  /** The box the scaled frame takes on the stage. */
  boxWidth: number;
  boxHeight: number;
  /** The stage's padding around the box. */
  padding: number;
}

/** The stage size before its first measurement. */
export const STAGE_DEFAULT: StageSize = { width: 1000, height: 700 };

export function frameLayout(
  mode: DeviceMode,
  customWidth: number,
  zoom: Zoom,
  stage: StageSize,
): FrameLayout {
  const screenWidth =
    mode === "desk"
      ? Math.max(320, stage.width)
      : mode === "tab"
        ? 820
        : mode === "phone"
          ? 390
          : customWidth;
  const fit = stage.width > 0 ? Math.min(1, stage.width / screenWidth) : 1;
  const scale = zoom === "fit" ? fit : zoom;
  const stageHeight = stage.height > 0 ? stage.height : 700;
  const tall = mode === "phone" ? Math.min(stageHeight - 20, 844) : stageHeight;
  const frameHeight = Math.max(300, tall / Math.max(0.1, scale));
  return {
    screenWidth,
    frameHeight,
    zoom: scale,
    boxWidth: screenWidth * scale,
    boxHeight: frameHeight * scale,
    padding: mode === "phone" ? 18 : 14,
  };
}
