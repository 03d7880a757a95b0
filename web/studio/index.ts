// The studio's public parts: the screen, its session state and widgets, the sample player and the
// helpers the video tools share.
import "./studio.css";
import "./media.css";
import "./pictures.css";

export { StudioView, type StudioViewProps } from "./StudioView";
export { StudioScreen } from "./StudioScreen";
export { VideoScreen, VideoHub } from "./VideoHub";
export { useStudioModel, type StudioModel, type MediaOptions } from "./useStudioModel";
export * from "./studioKit";
export * from "./widgets";
export * from "./voiceSamples";
export * from "./toolText";
export * from "./toolKit";
export { ImageForm } from "./ImageForm";
export { MaskEditor } from "./MaskEditor";
export { HeroPicker } from "./HeroPicker";
export * from "./heroes";
export { HeroesView, HeroesScreen } from "./HeroesView";
export { HeroEditor } from "./HeroEditor";
export { MediaLibrary, LibraryScreen } from "./MediaLibrary";
export * from "./library";
