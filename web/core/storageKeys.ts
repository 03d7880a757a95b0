// Every key that the pages keep in the page storage, with what it holds and which screen owns it.
// A key ending in "_" (or "-") is a prefix completed by a name or an id. Keys marked browserOnly exist
// only when the page runs without the desktop shell.

export interface StorageKeyInfo {
  readonly key: string;
  readonly content: string;
  readonly owner: string;
  readonly prefix?: true;
  readonly browserOnly?: true;
}

export const STORAGE_KEYS = [
  { key: "theme", content: '"light", "dark" or "system" (default "system")', owner: "shell, settings" },
  { key: "side", content: "chat history sidebar shown or hidden", owner: "shell" },
  { key: "quick_model", content: "model id of the quick window", owner: "quick window" },
  { key: "rail_sub_", content: "last sub-tab of a rail group", owner: "shell", prefix: true },
  { key: "media_tab", content: "filter tab of the media library", owner: "media library" },
  { key: "st_model_", content: "chosen studio model per media kind", owner: "studio", prefix: true },
  { key: "qelt_oauth_state", content: "pending outside-provider sign-in {state, p, at}", owner: "sign-in" },
  { key: "qelt_voice_mode", content: "voice of the voice mode", owner: "voice mode" },
  { key: "qelt_art_w", content: "width of the artefacts panel", owner: "artefacts panel" },
  { key: "qelt_agent_economy", content: 'agent economy mode "1" or "0"', owner: "agent" },
  { key: "qelt_browser_w", content: "agent browser panel width", owner: "agent browser" },
  { key: "qelt_browser_full", content: "agent browser panel full mode", owner: "agent browser" },
  { key: "qelt-sb-layout", content: "site builder split layout", owner: "site builder" },
  { key: "qelt_ide_chat", content: "code workspace chat pane width", owner: "code editor" },
  { key: "qelt_ide_side", content: "code workspace side pane", owner: "code editor" },
  { key: "qelt_ide_side_hidden", content: "code workspace side pane hidden", owner: "code editor" },
  { key: "qelt_ide_term_h", content: "code workspace terminal height", owner: "code editor" },
  { key: "qelt_ide_term_max", content: "code workspace terminal maximised", owner: "code editor" },
  {
    key: "qelt_disk_",
    content: 'code workspace files of a chat (chat id or "new")',
    owner: "code workspace",
    prefix: true,
  },
  {
    key: "qelt_root_",
    content: 'linked folder of a chat (chat id or "new")',
    owner: "code workspace",
    prefix: true,
  },
  {
    key: "qelt_drafts_",
    content: 'code workspace drafts of a chat (chat id or "new")',
    owner: "code workspace",
    prefix: true,
  },
  // Never written any more: a browser page keeps the token in memory and gets it back from the session
  // cookie (auth.restoreSession); the bridge removes a leftover entry.
  { key: "qelt_token", content: "bearer token (retired)", owner: "bridge, sign-in", browserOnly: true },
  { key: "autostart", content: 'start at sign-in "1" or "0"', owner: "bridge", browserOnly: true },
  { key: "c_", content: "page cache entries", owner: "page cache", prefix: true, browserOnly: true },
] as const satisfies readonly StorageKeyInfo[];

// The keys kept in the page's session storage instead.
export const SESSION_STORAGE_KEYS = [
  { key: "upd_later", content: "update postponed in this session", owner: "update flow" },
  {
    key: "qelt_draft_",
    content: 'composer draft of a chat ("chat_" or "code_", then the chat id or "new")',
    owner: "chat",
    prefix: true,
  },
  {
    key: "qelt_live_frame",
    content: "frames with outside content now shown, the latest last",
    owner: "shell",
  },
] as const satisfies readonly StorageKeyInfo[];

export const OAUTH_STATE_KEY = "qelt_oauth_state";
export const THEME_KEY = "theme";
export const CACHE_PREFIX = "c_";

// Keys that belong to the signed-in user's work and go with a sign-out or a switch of user.
export const USER_LOCAL_KEYS = /^(qelt_(disk|root|drafts)_|qelt_ide_chat$|qelt-sb-layout$)/;
