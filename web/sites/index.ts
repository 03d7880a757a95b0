// The sites' public parts: what the shell and the code workspace use.
export { SitesScreen } from "./SitesScreen";
export { SiteBuilder, type SiteBuilderProps } from "./builder/SiteBuilder";
export { PublishDialog } from "./publish/PublishDialog";
export { inlineSiteAssets, type SiteFileMap } from "./builder/preview";
export {
  lineDiff,
  projectFiles,
  type ProjectFile,
  type ProjectFiles,
  type ProjectMessage,
} from "./projectFiles";
export { zipBytes } from "./zip";
