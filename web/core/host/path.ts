// Well-known folders and path joining, answered by the platform.
import { invoke } from "./transport";
import { ops } from "./ops";

export const tempDir = () => invoke<string>(ops.path.tempDir);
export const appDataDir = () => invoke<string>(ops.path.appDataDir);
export const appCacheDir = () => invoke<string>(ops.path.appCacheDir);
export const join = (...paths: string[]) => invoke<string>(ops.path.join, { paths });
export const basename = (path: string) => invoke<string>(ops.path.basename, { path });
export const dirname = (path: string) => invoke<string>(ops.path.dirname, { path });
