// The page cache: the last known user, chat list, catalogue additions and recent messages, kept between
// starts so that a window shows the user's chats before the service has answered. In the desktop shell it
// is the store file "cache.json" shared by every window; in a browser it is the page storage, one entry
// "c_<key>" per key. A cache that cannot be opened or read counts as empty and drops its writes.
import { inDesktop } from "../host/transport";
import type { KeyValueStore } from "../host/store";
import { CACHE_PREFIX, USER_LOCAL_KEYS } from "../storageKeys";
import type { ChatMessage } from "../types";

export interface CacheBackend {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<void>;
  save(): Promise<void>;
  clear(): Promise<void>;
}

export const CACHE_FILE = "cache.json";
export const CACHE_AUTOSAVE_MS = 800;
export const CACHED_MESSAGES_PER_CHAT = 80;
export const CACHED_CHATS = 30;

function pageStorageBackend(): CacheBackend {
  return {
    async get(key) {
      const raw = localStorage.getItem(CACHE_PREFIX + key);
      if (raw == null) return undefined;
      try {
        return JSON.parse(raw);
      } catch {
        return undefined;
      }
    },
    async set(key, value) {
      try {
        if (value === undefined) localStorage.removeItem(CACHE_PREFIX + key);
        else localStorage.setItem(CACHE_PREFIX + key, JSON.stringify(value));
      } catch {
        // A full page storage drops the write; the cache is only a head start.
      }
    },
    async save() {},
    async clear() {
      for (const name of Object.keys(localStorage)) {
        if (name.startsWith(CACHE_PREFIX)) localStorage.removeItem(name);
      }
    },
  };
}

// The desktop store, opened on first use. Every failure counts as an empty cache.
function desktopBackend(): CacheBackend {
  let opened: Promise<KeyValueStore> | null = null;
  const store = () => {
    opened ??= import("../host/store").then((m) =>
      m.openStore(CACHE_FILE, { autoSaveMs: CACHE_AUTOSAVE_MS, defaults: {} }),
    );
    return opened;
  };
  const quietly = async <T>(op: (s: KeyValueStore) => Promise<T>): Promise<T | undefined> => {
    try {
      return await op(await store());
    } catch {
      return undefined;
    }
  };
  return {
    get: (key) => quietly((s) => s.get(key)),
    set: async (key, value) => void (await quietly((s) => s.set(key, value))),
    save: async () => void (await quietly((s) => s.save())),
    clear: async () => void (await quietly((s) => s.clear())),
  };
}

let backend: CacheBackend | null = null;

function current(): CacheBackend {
  backend ??= inDesktop ? desktopBackend() : pageStorageBackend();
  return backend;
}

export const cacheStore: CacheBackend = {
  get: (key) => current().get(key),
  set: (key, value) => current().set(key, value),
  save: () => current().save(),
  clear: () => current().clear(),
};

// Tests give the cache a backend of their own; null returns to the setting's own store.
export function useCacheBackend(custom: CacheBackend | null): void {
  backend = custom;
}

export function cacheGet<T = unknown>(key: string): Promise<T | undefined> {
  return cacheStore.get(key) as Promise<T | undefined>;
}

export function cacheSet(key: string, value: unknown): Promise<void> {
  return cacheStore.set(key, value);
}

interface CachedMessage {
  status?: string;
}

export async function loadCachedMessages<T = ChatMessage>(chatId: string): Promise<T[] | null> {
  const list = await cacheGet(`m_${chatId}`);
  return Array.isArray(list) ? (list as T[]) : null;
}

// Saves run one after another: each reads and rewrites the order list.
let saving: Promise<void> = Promise.resolve();

function queued(work: () => Promise<void>): Promise<void> {
  const next = saving.then(work, work);
  saving = next.catch(() => {});
  return next;
}

async function readOrder(): Promise<string[]> {
  const order = await cacheGet("m_order");
  return Array.isArray(order) ? order.filter((id): id is string => typeof id === "string") : [];
}

// Whether a chat is private by what the page knows of it (the application state registers its chat list).
let knownPrivate: (chatId: string) => boolean = () => false;

export function setPrivateChatCheck(check: (chatId: string) => boolean): void {
  knownPrivate = check;
}

// Keeps the last 80 finished messages of a chat and the 30 most recently cached chats. A private chat
// (marked by the caller or in the chat list) is never written: its messages are dropped from the cache.
export function saveCachedMessages<T extends CachedMessage>(
  chatId: string,
  messages: readonly T[],
  opts: { private?: boolean } = {},
): Promise<void> {
  return queued(async () => {
    const order = (await readOrder()).filter((id) => id !== chatId);
    if (opts.private || knownPrivate(chatId)) {
      await cacheSet(`m_${chatId}`, null);
      await cacheSet("m_order", order);
      return;
    }
    const kept = messages.filter((m) => m.status !== "streaming").slice(-CACHED_MESSAGES_PER_CHAT);
    await cacheSet(`m_${chatId}`, kept);
    order.unshift(chatId);
    for (const evicted of order.slice(CACHED_CHATS)) await cacheSet(`m_${evicted}`, null);
    await cacheSet("m_order", order.slice(0, CACHED_CHATS));
  });
}

// Clears and saves the cache, then removes the page-storage keys of the user's work (code workspace files,
// linked folders and drafts, the chat-pane width, the site builder layout). Theme, sidebar and widths stay.
export async function clearLocalData(): Promise<void> {
  try {
    await cacheStore.clear();
    await cacheStore.save();
  } finally {
    for (const name of Object.keys(localStorage)) {
      if (USER_LOCAL_KEYS.test(name)) localStorage.removeItem(name);
    }
  }
}
