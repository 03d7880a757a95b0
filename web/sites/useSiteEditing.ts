// The editing state of the site builder: edit mode, the map of recorded edits of the current page,
// the page's last selection, the pictures added while editing and the remembered scroll positions.
// The builder holds it; the preview frame reports into it and the edit bar acts through it.
import { useCallback, useRef, useState, type RefObject } from "react";
import { askConfirm, openExternal } from "../core/desktop";
import { pickFiles } from "../core/files";
import { absoluteUrl, api } from "../core/service/api";
import { upload } from "../core/service/transfers";
import { showToast } from "../core/events";
import { askText } from "../core/ui/controls";
import type { Attachment, ChatMessage } from "../core/types";
import { isOpenableUrl, type PreviewMessage, type VisualSelection } from "./messages";
import { applySiteEdits, isSafeSiteUrl, type SiteEdit } from "./preview";

export const RATIOS = ["16:9", "4:3", "1:1", "3:4", "9:16"] as const;

/** The drawing ratio of a picture: its own when it is one of ours, else the closest to its size. */
export function pictureRatio(sel: { ratio: string; w: number; h: number }): string {
  if ((RATIOS as readonly string[]).includes(sel.ratio)) return sel.ratio;
  if (!(sel.w > 0 && sel.h > 0)) return "16:9";
  let best: string = RATIOS[0];
  let bestScore = Infinity;
  for (const r of RATIOS) {
    const [a, b] = r.split(":").map(Number);
    const score = Math.abs(Math.log(sel.w / sel.h / (a / b)));
    if (score < bestScore) [best, bestScore] = [r, score];
  }
  return best;
}

/** The site path of an uploaded photo: "img/foto-" + base-36 time + its extension. */
export function photoPath(uploadedName: string, now: number): string {
  const dot = uploadedName.lastIndexOf(".");
  const ext = (dot < 0 ? "" : uploadedName.slice(dot + 1)).toLowerCase().replace(/[^a-z0-9]/g, "") || "jpg";
  return "img/foto-" + now.toString(36) + "." + ext;
}

/** The note of a manual edit as the history shows it. */
export function editNote(page: string, count: number): string {
  return "Правка вручную: " + (page === "index.html" ? "главная" : page) + ", изменений " + count;
}

export const UNSAVED_PAGE = "Сначала сохраните правки на этой странице";

/** The time the page gets to send the text still being edited before a save reads the edits. */
const COMMIT_WAIT_MS = 60;

export interface SiteEditingInput {
  chatId: string | null;
  /** The page being shown. */
  page: string;
  /** The latest text of every site file. */
  files: ReadonlyMap<string, { content: string }>;
  /** The site is published: saving reminds to update it. */
  published: boolean;
  /** The preview frame, for the messages to the page. */
  frameRef: RefObject<HTMLIFrameElement | null>;
  /** Shows another page of the site. */
  onPage: (path: string) => void;
  /** The messages of a saved version, to append to the chat. */
  onSaved: (messages: ChatMessage[]) => void;
  /** Rebuilds the preview from the saved files. */
  onReload: () => void;
}

export interface SiteEditing {
  editMode: boolean;
  edits: ReadonlyMap<number, SiteEdit>;
  selection: VisualSelection | null;
  /** Pictures added while editing, named by their site paths. */
  added: Attachment[];
  saving: boolean;
  drawing: boolean;
  hasEdits: boolean;
  /** The remembered scroll position of a page. */
  scrollOf: (page: string) => number;
  handleMessage: (msg: PreviewMessage, fromFrame: boolean) => void;
  setEditMode: (on: boolean) => Promise<void>;
  replacePhoto: () => Promise<void>;
  generate: () => Promise<void>;
  removeSelected: () => void;
  setHref: (href: string) => void;
  save: () => Promise<void>;
  cancel: () => void;
}

interface ImageReply {
  name: string;
  url: string;
  size: number;
  w: number;
  h: number;
}

export function useSiteEditing(input: SiteEditingInput): SiteEditing {
  const [editMode, setMode] = useState(false);
  const [edits, setEdits] = useState<ReadonlyMap<number, SiteEdit>>(new Map());
  const [selection, setSelection] = useState<VisualSelection | null>(null);
  const [added, setAdded] = useState<Attachment[]>([]);
  const [saving, setSaving] = useState(false);
  const [drawing, setDrawing] = useState(false);
  const scrolls = useRef(new Map<string, number>());
  // The latest values for handlers that run after an await (the save reads the edit committed
  // during its wait) and for the message listener.
  const live = useRef({ input, edits, editMode, added });
  live.current = { input, edits, editMode, added };

  const post = useCallback((msg: unknown) => {
    live.current.input.frameRef.current?.contentWindow?.postMessage(msg, "*");
  }, []);

  const mergeEdit = useCallback((i: number, patch: SiteEdit) => {
    const next = new Map(live.current.edits);
    next.set(i, { ...next.get(i), ...patch });
    live.current.edits = next;
    setEdits(next);
  }, []);

  const clear = useCallback(() => {
    live.current.edits = new Map();
    live.current.added = [];
    setEdits(live.current.edits);
    setAdded([]);
    setSelection(null);
  }, []);

  const handleMessage = useCallback(
    (msg: PreviewMessage, fromFrame: boolean) => {
      const { input: cur, edits: now, editMode: editing } = live.current;
      switch (msg.type) {
        case "page":
          if (now.size > 0) showToast(UNSAVED_PAGE);
          else if (cur.files.has(msg.path)) cur.onPage(msg.path);
          else showToast("Страницы " + msg.path + " пока нет - попросите её сделать");
          return;
        case "open":
          if (isOpenableUrl(msg.url)) void openExternal(msg.url.trim());
          return;
        case "lead":
          if (fromFrame && !editing) {
            showToast(
              "Это предпросмотр: на опубликованном сайте заявка придёт вам в Telegram и во вкладку «Заявки»",
            );
          }
          return;
        case "scroll":
          if (fromFrame) scrolls.current.set(cur.page, msg.y);
          return;
        case "select":
          if (editing) setSelection(msg.selection);
          return;
        case "text":
          if (editing) mergeEdit(msg.i, { text: msg.html });
          return;
        default: {
          const never: never = msg;
          return never;
        }
      }
    },
    [mergeEdit],
  );

  const setEditMode = useCallback(
    async (on: boolean) => {
      if (on) {
        setMode(true);
        setSelection(null);
        return;
      }
      if (live.current.edits.size > 0) {
        if (!(await askConfirm("Выйти из правки без сохранения?"))) return;
        clear();
        live.current.input.onReload();
      }
      setSelection(null);
      setMode(false);
    },
    [clear],
  );

  const replacePhoto = useCallback(async () => {
    if (selection?.kind !== "img") return;
    const i = selection.i;
    const picked = (await pickFiles("any")).find((f) => f.type.startsWith("image/"));
    if (!picked) return;
    let att: Attachment;
    try {
      att = await upload(picked, { chatId: live.current.input.chatId });
    } catch (e) {
      showToast(e);
      return;
    }
    const name = photoPath(att.name || picked.name, Date.now());
    const pic = { ...att, name };
    live.current.added = [...live.current.added, pic];
    setAdded(live.current.added);
    mergeEdit(i, { src: name });
    post({ veSrc: i, url: absoluteUrl(att.url) });
    setSelection({ ...selection, src: name });
  }, [selection, mergeEdit, post]);

  const generate = useCallback(async () => {
    const chatId = live.current.input.chatId;
    if (selection?.kind !== "img" || !chatId) return;
    const sel = selection;
    const ratio = pictureRatio(sel);
    try {
      const can = await api<{ ok?: boolean; why?: string }>(
        "/api/sites/image?chatId=" + encodeURIComponent(chatId),
      );
      if (!can.ok) {
        showToast(can.why || "Картинки сейчас недоступны");
        return;
      }
    } catch (e) {
      showToast(e);
      return;
    }
    const answer = await askText("Что нарисовать? Формат " + ratio, {
      ok: "Нарисовать",
      value: sel.gen || sel.alt,
      placeholder: "Например: уютный зал кофейни утром",
    });
    const prompt = (answer ?? "").trim();
    if (prompt.length < 3) return;
    setDrawing(true);
    try {
      const pic = await api<ImageReply>("/api/sites/image", { body: { chatId, prompt, ratio } });
      const att: Attachment = { name: pic.name, type: "image/webp", url: pic.url, size: pic.size, gen: true };
      live.current.added = [...live.current.added, att];
      setAdded(live.current.added);
      mergeEdit(sel.i, { src: pic.name, gen: { prompt, ratio, w: pic.w, h: pic.h } });
      post({ veSrc: sel.i, url: absoluteUrl(pic.url) });
      setSelection({ ...sel, src: pic.name, gen: prompt, ratio });
      showToast("Картинка готова. Нажмите «Сохранить», чтобы оставить её на сайте");
    } catch (e) {
      showToast(e);
    } finally {
      setDrawing(false);
    }
  }, [selection, mergeEdit, post]);

  const removeSelected = useCallback(() => {
    if (!selection) return;
    mergeEdit(selection.i, { remove: true });
    post({ veHide: selection.i });
    setSelection(null);
  }, [selection, mergeEdit, post]);

  const setHref = useCallback(
    (href: string) => {
      if (selection?.kind !== "text" || selection.link === null) return;
      const value = href.trim();
      if (value === (selection.href ?? "")) return;
      if (!isSafeSiteUrl(value)) {
        showToast("Такой адрес нельзя поставить на сайт: нужен http, https, mailto, tel или адрес страницы");
        return;
      }
      mergeEdit(selection.link, { href: value });
      post({ veHref: selection.link, href: value });
      setSelection({ ...selection, href: value });
    },
    [selection, mergeEdit, post],
  );

  const save = useCallback(async () => {
    const { chatId, page } = live.current.input;
    if (!chatId || live.current.edits.size === 0 || saving) return;
    setSaving(true);
    try {
      post({ veBlur: 1 });
      await new Promise((r) => setTimeout(r, COMMIT_WAIT_MS));
      const { input: cur, edits: now, added: pics } = live.current;
      const source = cur.files.get(page)?.content;
      if (source === undefined) return;
      const reply = await api<{ messages?: ChatMessage[] }>("/api/sites/edit", {
        body: {
          chatId,
          files: [{ path: page, content: applySiteEdits(source, now) }],
          note: editNote(page, now.size),
          attachments: pics,
        },
      });
      cur.onSaved(Array.isArray(reply.messages) ? reply.messages : []);
      clear();
      showToast(cur.published ? "Сохранено. Нажмите «Обновить сайт», чтобы выложить" : "Сохранено");
    } catch (e) {
      showToast(e);
    } finally {
      setSaving(false);
    }
  }, [saving, post, clear]);

  const cancel = useCallback(() => {
    clear();
    live.current.input.onReload();
  }, [clear]);

  const scrollOf = useCallback((page: string) => scrolls.current.get(page) ?? 0, []);

  return {
    editMode,
    edits,
    selection,
    added,
    saving,
    drawing,
    hasEdits: edits.size > 0,
    scrollOf,
    handleMessage,
    setEditMode,
    replacePhoto,
    generate,
    removeSelected,
    setHref,
    save,
    cancel,
  };
}
