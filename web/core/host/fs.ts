// File-system operations of the platform (scoped by the capability grant on the native side).
import { invoke } from "./transport";
import { base64ToBytes, bytesToBase64 } from "./base64";
import { ops } from "./ops";

export interface FileInfo {
  size: number;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  mtime: number | null;
}

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

export const exists = (path: string) => invoke<boolean>(ops.fs.exists, { path });
export const mkdir = (path: string, recursive = true) => invoke<null>(ops.fs.mkdir, { path, recursive });
export const readDir = (path: string) => invoke<DirEntry[]>(ops.fs.readDir, { path });
export const stat = (path: string) => invoke<FileInfo>(ops.fs.stat, { path });
export const readTextFile = (path: string) => invoke<string>(ops.fs.readTextFile, { path });

export async function readFile(path: string): Promise<Uint8Array> {
  return base64ToBytes(await invoke<string>(ops.fs.readFile, { path }));
}

/** The largest piece of a file sent in one message: the host refuses messages over 8 MiB. */
export const WRITE_PIECE_BYTES = 3 * 1024 * 1024;

/** Writes the bytes, a large file in pieces of `WRITE_PIECE_BYTES` appended in order. */
export async function writeFile(path: string, data: Uint8Array, append = false): Promise<void> {
  let offset = 0;
  do {
    const piece = data.subarray(offset, offset + WRITE_PIECE_BYTES);
    await invoke(ops.fs.writeFile, { path, data: bytesToBase64(piece), append: append || offset > 0 });
    offset += WRITE_PIECE_BYTES;
  } while (offset < data.length);
}

export async function writeTextFile(path: string, text: string, append = false): Promise<void> {
  await invoke(ops.fs.writeTextFile, { path, text, append });
}
