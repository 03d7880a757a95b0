// The platform-service operations that the pages call through the bridge, by service. Each name
// is sent as "plugin:<service>|<op>" with a JSON object of camelCase arguments; the native side
// answers with the result named here. A progress or data channel goes in the arguments as the
// text "__CHANNEL__:<id>" under the key given.
//
// This table is the contract between web/core/host/*.ts and the host's services: keep both
// sides to it.

export const ops = {
  fs: {
    /** {path} -> true when the path exists */
    exists: "plugin:fs|exists",
    /** {path, recursive?} -> null */
    mkdir: "plugin:fs|mkdir",
    /** {path} -> [{name, isDirectory, isFile, isSymlink}] */
    readDir: "plugin:fs|read_dir",
    /** {path} -> Base64 text of the whole file */
    readFile: "plugin:fs|read_file",
    /** {path} -> text (UTF-8) */
    readTextFile: "plugin:fs|read_text_file",
    /** {path} -> [lines] */
    readTextFileLines: "plugin:fs|read_text_file_lines",
    /** {path} -> {size, isFile, isDirectory, isSymlink, mtime (ms or null)} */
    stat: "plugin:fs|stat",
    /** {path, data: Base64, append?} -> null */
    writeFile: "plugin:fs|write_file",
    /** {path, text, append?} -> null */
    writeTextFile: "plugin:fs|write_text_file",
  },
  path: {
    /** {} -> the user's temporary folder for the program's files */
    tempDir: "plugin:path|temp_dir",
    /** {} -> the program's data folder */
    appDataDir: "plugin:path|app_data_dir",
    /** {} -> the program's cache folder */
    appCacheDir: "plugin:path|app_cache_dir",
    /** {paths: [text]} -> joined path */
    join: "plugin:path|join",
    /** {path} -> last component */
    basename: "plugin:path|basename",
    /** {path} -> parent folder */
    dirname: "plugin:path|dirname",
  },
  store: {
    /** {file, autoSaveMs, defaults} -> {rid}: opens (or creates) a key-value store file */
    load: "plugin:store|load",
    /** {rid, key} -> [value, true] or [null, false] */
    get: "plugin:store|get",
    /** {rid, key, value} -> null */
    set: "plugin:store|set",
    /** {rid, key} -> true when it was there */
    delete: "plugin:store|delete",
    /** {rid} -> [keys] */
    keys: "plugin:store|keys",
    /** {rid} -> null */
    clear: "plugin:store|clear",
    /** {rid} -> null: writes the file now */
    save: "plugin:store|save",
  },
  http: {
    /** {method, url, headers: [[name, value]], body: Base64 or null, maxRedirections} -> {rid} */
    fetch: "plugin:http|fetch",
    /** {rid} -> {status, statusText, url, headers: [[name, value]]} (every Set-Cookie its own pair) */
    fetchSend: "plugin:http|fetch_send",
    /**
     * {rid, onChunk: channel} -> null. The body arrives on the channel in order: {data: Base64} per
     * piece, then {end: true} as the last message (the page ends the body on that message, since a
     * reply may overtake channel messages). A failure rejects the call.
     */
    fetchReadBody: "plugin:http|fetch_read_body",
    /** {rid} -> null: aborts the request */
    fetchCancel: "plugin:http|fetch_cancel",
    /** {rid} -> null: stops reading the body */
    fetchCancelBody: "plugin:http|fetch_cancel_body",
  },
  dialog: {
    /** {title, multiple, directory, filters: [{name, extensions}]} -> path, [paths] or null */
    open: "plugin:dialog|open",
    /** {title, defaultPath, filters?} -> path or null */
    save: "plugin:dialog|save",
    /** {message, title, kind: "info" | "warning", okLabel, cancelLabel} -> boolean */
    ask: "plugin:dialog|ask",
  },
  opener: {
    /** {url} -> null */
    openUrl: "plugin:opener|open_url",
    /** {path} -> null */
    openPath: "plugin:opener|open_path",
    /** {path} -> null */
    revealItemInDir: "plugin:opener|reveal_item_in_dir",
  },
  notification: {
    /** {} -> boolean */
    isPermissionGranted: "plugin:notification|is_permission_granted",
    /** {} -> "granted" | "denied" | "default" */
    requestPermission: "plugin:notification|request_permission",
    /** {title, body} -> null */
    notify: "plugin:notification|notify",
  },
  autostart: {
    /** {} -> boolean */
    isEnabled: "plugin:autostart|is_enabled",
    /** {} -> null */
    enable: "plugin:autostart|enable",
    /** {} -> null */
    disable: "plugin:autostart|disable",
  },
  window: {
    /** {} -> null; every window op acts on the calling view's window */
    minimize: "plugin:window|minimize",
    toggleMaximize: "plugin:window|toggle_maximize",
    close: "plugin:window|close",
    /** {} -> boolean */
    isMaximized: "plugin:window|is_maximized",
    /** {theme: "light" | "dark" | null} -> null */
    setTheme: "plugin:window|set_theme",
    /** {} -> "light" | "dark" | null */
    theme: "plugin:window|theme",
    startDragging: "plugin:window|start_dragging",
    /** {title} -> null */
    setTitle: "plugin:window|set_title",
    /** {} -> null; shows the calling view's window again, leaving the focus where it is */
    show: "plugin:window|show",
  },
  menu: {
    /** {items: [{id, text} | "-"]} -> the chosen id, or null when the menu was dismissed */
    popup: "plugin:menu|popup",
  },
  app: {
    /** {} -> version text */
    version: "plugin:app|version",
  },
  process: {
    /** {} -> never returns (the program restarts) */
    restart: "plugin:process|restart",
  },
} as const;

/**
 * Window events that the host sends to the calling window's own views (listened to like any
 * desktop event): "window-resized" {width, height}, and drag and drop as "drag-drop"
 * {type: "enter" | "over" | "leave" | "drop", paths: [text]}.
 */
export const windowEvents = {
  resized: "window-resized",
  dragDrop: "drag-drop",
} as const;
