// Opens addresses and files with the system's default handlers.
import { invoke } from "./transport";
import { ops } from "./ops";

export const openUrl = async (url: string) => void (await invoke(ops.opener.openUrl, { url }));
export const openPath = async (path: string) => void (await invoke(ops.opener.openPath, { path }));
export const revealItemInDir = async (path: string) =>
  void (await invoke(ops.opener.revealItemInDir, { path }));
