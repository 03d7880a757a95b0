// A key-value store file of the platform (for example "cache.json" in the data folder).
import { invoke } from "./transport";
import { ops } from "./ops";

export interface KeyValueStore {
  get<T = unknown>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<boolean>;
  keys(): Promise<string[]>;
  clear(): Promise<void>;
  save(): Promise<void>;
}

export async function openStore(
  file: string,
  { autoSaveMs = 800, defaults = {} }: { autoSaveMs?: number; defaults?: Record<string, unknown> } = {},
): Promise<KeyValueStore> {
  const opened = await invoke<{ rid: number }>(ops.store.load, { file, autoSaveMs, defaults });
  const rid = opened.rid;
  return {
    async get<T>(key: string) {
      const r = await invoke<[unknown, boolean]>(ops.store.get, { rid, key });
      return Array.isArray(r) && r[1] ? (r[0] as T) : undefined;
    },
    set: async (key, value) => void (await invoke(ops.store.set, { rid, key, value })),
    delete: (key) => invoke<boolean>(ops.store.delete, { rid, key }),
    keys: () => invoke<string[]>(ops.store.keys, { rid }),
    clear: async () => void (await invoke(ops.store.clear, { rid })),
    save: async () => void (await invoke(ops.store.save, { rid })),
  };
}
