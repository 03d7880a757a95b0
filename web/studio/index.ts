// The studio's public parts: the screen, its session state and widgets, the sample player and the
// helpers the video tools share.
import "./studio.css";
import "./media.css";

export { StudioView, type StudioViewProps } from "./StudioView";
export { StudioScreen } from "./StudioScreen";
export { VideoScreen, VideoHub } from "./VideoHub";
export { useStudioModel, type StudioModel, type MediaOptions } from "./useStudioModel";
export * from "./studioKit";
export * from "./widgets";
export * from "./voiceSamples";
export * from "./toolText";
export * from "./toolKit";
