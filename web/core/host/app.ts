import { invoke } from "./transport";
import { ops } from "./ops";

export async function getVersion(): Promise<string> {
  const v = await invoke<unknown>(ops.app.version);
  return typeof v === "string" ? v : "";
}
