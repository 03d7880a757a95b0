import { invoke } from "./transport";
import { ops } from "./ops";

export const restart = async () => void (await invoke(ops.process.restart));
