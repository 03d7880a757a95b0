// What the documents screen takes from the web core, in one place.
export { api, ApiError } from "../../core/service/api";
export { download, saveBytesAs, openBytesFile } from "../../core/service/transfers";
export { askConfirm } from "../../core/desktop";
export { showToast } from "../../core/events";
export { userText } from "../../core/text/errors";
export { Icon } from "../../core/ui/icons";
