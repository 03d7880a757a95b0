// Start at sign-in.
import { invoke } from "./transport";
import { ops } from "./ops";

export const isEnabled = async () => (await invoke<boolean>(ops.autostart.isEnabled)) === true;
export const enable = async () => void (await invoke(ops.autostart.enable));
export const disable = async () => void (await invoke(ops.autostart.disable));
