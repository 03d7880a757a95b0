// The sites' public parts: what the shell and the code workspace use.
export { SitesScreen } from "./SitesScreen";
export { SiteBuilder, type SiteBuilderProps } from "./SiteBuilder";
export { PublishDialog } from "./PublishDialog";
