// The studio's public parts: the screen, its session state and widgets, the sample player and the
// helpers the video tools share.
import "./studio.css";
import "./media.css";
import "./pictures.css";

export { StudioView, type StudioViewProps } from "./StudioView";
export { StudioScreen } from "./StudioScreen";
export { VideoScreen, VideoHub } from "./video/VideoHub";
export { useStudioModel, type StudioModel, type MediaOptions } from "./useStudioModel";
export * from "./studioKit";
export * from "./widgets";
export * from "./voices/voiceSamples";
export * from "./toolText";
export * from "./toolKit";
export { ImageForm } from "./forms/ImageForm";
export { MaskEditor } from "./forms/MaskEditor";
export { HeroPicker } from "./heroes/HeroPicker";
export * from "./heroes/heroes";
export { HeroesView, HeroesScreen } from "./heroes/HeroesView";
export { HeroEditor } from "./heroes/HeroEditor";
export { MediaLibrary, LibraryScreen } from "./library/MediaLibrary";
export * from "./library/library";
