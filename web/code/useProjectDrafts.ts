// The code project's drafts: the texts the user saved for the model, kept in the page storage per
// project with the texts last read from or written to the linked folder, and sent to the service as
// attachments of the chat's composer while no turn runs.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { ChatViewState } from "../chat";
import { showToast } from "../core/events";
import type { Attachment } from "../core/types";
import { importDrafts } from "./folder";
import {
  DISK_PREFIX,
  DRAFTS_PREFIX,
  filesOfProject,
  mergeAttachments,
  projectKey,
  readTextMap,
  withoutSettled,
  writeTextMap,
  type TextMap,
} from "./project";

type Change<T> = T | ((current: T) => T);

/**
 * The drafts of the project `chatId` and the files its chat holds. `onSwitch` runs when another
 * project opens (not when a new project gets its id: its stored keys moved to the id at that moment).
 */
export function useProjectDrafts(
  chat: ChatViewState,
  chatId: string | null,
  setAtts: (change: Change<Attachment[]>) => void,
  onSwitch: () => void,
) {
  const key = projectKey(chatId);
  const [drafts, setDraftsState] = useState<TextMap>(() => readTextMap(DRAFTS_PREFIX + key));
  const [disk, setDiskState] = useState<TextMap>(() => readTextMap(DISK_PREFIX + key));
  const keyRef = useRef(key);
  const busyRef = useRef(chat.busy);
  busyRef.current = chat.busy;
  const inFlight = useRef(new Map<string, string>());
  const switched = useRef(onSwitch);
  switched.current = onSwitch;

  const setDrafts = useCallback((next: TextMap) => {
    setDraftsState(next);
    writeTextMap(DRAFTS_PREFIX + keyRef.current, next);
  }, []);

  // The texts last read from or written to the linked folder.
  const setDisk = useCallback((change: Change<TextMap>) => {
    setDiskState((old) => {
      const next = typeof change === "function" ? change(old) : change;
      writeTextMap(DISK_PREFIX + keyRef.current, next);
      return next;
    });
  }, []);

  // A change of project reloads the drafts and tells the view; a new project
  // that just got its id keeps them (its stored keys moved to the id at that moment).
  useLayoutEffect(() => {
    const previous = keyRef.current;
    keyRef.current = key;
    if (previous === key) return;
    setDraftsState(readTextMap(DRAFTS_PREFIX + key));
    setDiskState(readTextMap(DISK_PREFIX + key));
    if (previous === "new") return;
    switched.current();
  }, [key]);

  const { files, history } = useMemo(
    () => filesOfProject(chat.msgs, chat.atts, drafts),
    [chat.msgs, chat.atts, drafts],
  );
  const sendDrafts = useCallback(
    async (map: TextMap) => {
      const entries = Object.entries(map);
      if (entries.length === 0) return;
      for (const [path, text] of entries) inFlight.current.set(path, text);
      try {
        const incoming = await importDrafts(entries.map(([path, text]) => ({ path, text })));
        setAtts((old) => mergeAttachments(old, incoming));
      } catch (e) {
        showToast(e);
      } finally {
        for (const [path, text] of entries)
          if (inFlight.current.get(path) === text) inFlight.current.delete(path);
      }
    },
    [setAtts],
  );

  // Drafts that changed while no turn runs go out unless the composer already carries them.
  const waitingNames = useMemo(() => new Set(chat.atts.map((a) => a.name)), [chat.atts]);
  const waitingRef = useRef(waitingNames);
  waitingRef.current = waitingNames;
  useEffect(() => {
    if (busyRef.current) return;
    const out: TextMap = {};
    for (const [path, text] of Object.entries(drafts)) {
      if (waitingRef.current.has(path) || inFlight.current.get(path) === text) continue;
      out[path] = text;
    }
    void sendDrafts(out);
  }, [drafts, sendDrafts]);

  // Drafts that the files caught up with are no drafts any more.
  useEffect(() => {
    const kept = withoutSettled(drafts, files, chat.msgs);
    if (Object.keys(kept).length !== Object.keys(drafts).length) setDrafts(kept);
  }, [files, drafts, setDrafts, chat.msgs]);

  return { drafts, setDrafts, disk, setDisk, files, history, sendDrafts };
}
