// What the work tools' screens take from the web core, in one place.
export { api, ApiError, NO_CONNECTION_TEXT } from "../../core/service/api";
export { download, saveBytesAs, cleanFileName, transcribeFile, uploadTo } from "../../core/service/transfers";
export { refreshMe } from "../../core/state/state";
export { askConfirm } from "../../core/desktop";
export { showToast } from "../../core/events";
export { friendlyError } from "../../core/text/errors";
export { RU_MONTHS_SHORT } from "../../core/text/dates";
export { pickFiles, onFileDrop, type LocalFile } from "../../core/files";
export { askText } from "../../core/ui/controls";
export { Icon } from "../../core/ui/icons";
export { EmptyState } from "../../core/ui/EmptyState";
export { ViewHeader } from "../../core/ui/ViewHeader";
export { ModelAvatar } from "../../core/ui/ModelAvatar";
export { ModelPicker } from "../../core/ui/ModelPicker";
export { modelsById } from "../../core/catalog";
export type { HostedViewProps } from "../../core/ui/AppView";
export { renderMarkdown } from "../../core/text/markdown";
export { base64ToBytes } from "../../core/host/base64";
