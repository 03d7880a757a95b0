// Records that cross the page's boundaries: command replies, service replies and stream events.

/** An entry of a pop-up menu: "-" is a separator. */
export type MenuItem = "-" | { id: string; text: string; danger?: boolean };

export type ShortcutKind = "quick" | "screen" | "dictate";
/** The native side's record name for a shortcut action; on the page it is one of the three kinds. */
export type Keys = ShortcutKind;

export interface ShortcutEntry {
  /** The registered accelerator, or "" when none is registered (never null). */
  accel: string;
  label: string;
  default: string;
}

export type ShortcutMap = Record<ShortcutKind, ShortcutEntry>;

/** A file stored by the service (reply of POST /api/upload); further fields are kept as they are. */
export interface Attachment {
  url: string;
  name: string;
  type: string;
  size: number;
  /** The stored text of a project file. */
  text?: string;
  /** True for files imported into a code project. */
  project?: boolean;
  [extra: string]: unknown;
}

export interface SourceRef {
  url: string;
  title: string;
}

/** The service's handle of a generated result, for follow-up actions. */
export interface MediaRef {
  task?: string;
  /** The result's resolution, e.g. "720p". */
  res?: string;
  /** false when the result has no sound. */
  sound?: boolean;
  /** Present when a track can be worked on. */
  audio?: string;
  /** Length in seconds. */
  dur?: number;
  [extra: string]: unknown;
}

export interface MediaEntry {
  type: "image" | "video" | "audio";
  url: string;
  title?: string;
  cover?: string;
  /** The text of a song. */
  lyrics?: string;
  ref?: MediaRef;
}

export type MessageStatus = "streaming" | "pending" | "done" | "error";

export interface MessageParams {
  auto?: string;
  mcp?: { log: unknown };
  agent?: { status: string; log: unknown };
  merged?: unknown;
  cut?: boolean;
  compact?: unknown;
  /** A follow-up action on an earlier result: {type, msg, idx, len, to}. */
  action?: unknown;
  count?: number;
  aspect?: string;
  resolution?: string;
  frames?: string;
  duration?: number;
  voice?: string;
  [extra: string]: unknown;
}

export interface ChatMessage {
  id: string;
  role: "user" | "assistant";
  content: string;
  reasoning?: string;
  model_id: string;
  group_id: string | null;
  attachments: Attachment[];
  sources: SourceRef[];
  media: MediaEntry[];
  status: MessageStatus;
  error?: string;
  /** Kept by the page only: the person stopped this answer before it was finished. */
  stopped?: boolean;
  created_at: number;
  params: MessageParams | null;
}

export interface ChatDetail {
  messages: ChatMessage[];
  title: string;
  model_id: string;
  branches: unknown[];
  project: unknown | null;
  share: unknown | null;
  private: 0 | 1;
  assistant: unknown | null;
  alts: Record<string, { n: number; total: number }>;
  versions: Record<string, unknown>;
}

// ---- the signed-in user and the chat list ------------------------------------------------------

export interface UserInfo {
  id: string;
  name: string;
  email: string;
  guest: boolean;
  [field: string]: unknown;
}

// The reply of GET /api/me, kept whole; a null user means the token is no longer valid.
export interface MeInfo {
  user: UserInfo | null;
  [field: string]: unknown;
}

export interface ChatSummary {
  id: string;
  title: string;
  kind: string;
  model_id: string;
  pinned: 0 | 1;
  updated_at: number;
  private: 0 | 1;
  [field: string]: unknown;
}

/**
 * A file read or picked here. A record with a non-empty `path` and empty `data` is lazy: the page
 * never reads its bytes, and uploads hand the path to the native upload.
 */
export interface LocalFile {
  name: string;
  type: string;
  data: Uint8Array;
  path?: string;
  size?: number;
}
