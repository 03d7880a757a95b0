// The director's page runs one request at a time: which one runs, and the failure it left.
export type Err = { text: string } | null;
export type Busy =
  "write" | "rewrite" | "start" | "cancel" | "revoice" | "redo" | "redoAll" | "remove" | null;
