// The on-page editing of the site builder as the view drives it: the preview frame's messages into
// the session (which holds edit mode, the edit map and the selection), the picture pickers, the save
// with its wait for the text still being typed, and the remembered scroll positions.
import { useCallback, useRef, useState, type RefObject } from "react";
import { askConfirm, openExternal } from "../../core/desktop";
import { pickFiles } from "../../core/files";
import { absoluteUrl, api } from "../../core/service/api";
import {
  filled,
  list,
  num,
  obj,
  optional,
  readReply,
  record,
  shape,
  someText,
} from "../../core/service/read";
import { sleep } from "../../core/service/clock";
import { upload } from "../../core/service/transfers";
import { showToast } from "../../core/events";
import { askText } from "../../core/ui/controls";
import type { Attachment, ChatMessage } from "../../core/types";
import { useStore } from "../../core/state/store";
import type { PreviewMessage, VisualSelection } from "./messages";
import { OpenGate, type OpenGateDeps } from "./openGate";
import { isSafeSiteUrl, type SiteEdit } from "./preview";
import { editNote, UNSAVED_PAGE, type SiteSession } from "./session";

export { editNote, UNSAVED_PAGE };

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

/** The time the page gets to send the text still being edited before a save reads the edits. */
const COMMIT_WAIT_MS = 60;

export const LEAD_PREVIEW_TEXT =
  "Это предпросмотр: на опубликованном сайте заявка придёт вам в Telegram и во вкладку «Заявки»";

export interface SiteEditing {
  editMode: boolean;
  edits: ReadonlyMap<number, SiteEdit>;
  selection: VisualSelection | null;
  saving: boolean;
  drawing: boolean;
  hasEdits: boolean;
  /** The remembered scroll position of a page. */
  scrollOf: (page: string) => number;
  handleMessage: (msg: PreviewMessage, fromFrame: boolean) => void;
  replacePhoto: () => Promise<void>;
  generate: () => Promise<void>;
  removeSelected: () => void;
  setHref: (href: string) => void;
  save: () => Promise<void>;
  cancel: () => void;
}

const readImage = shape({ name: filled, url: filled, size: optional(num, 0), w: num, h: num });

const NO_EDITS: ReadonlyMap<number, SiteEdit> = new Map();

const pageGateDeps: OpenGateDeps = {
  now: () => Date.now(),
  open: (url) => void openExternal(url),
  ask: (question) => askConfirm(question),
  activated: () => (navigator as { userActivation?: { isActive: boolean } }).userActivation?.isActive,
};

export function useSiteEditing(
  session: SiteSession,
  frameRef: RefObject<HTMLIFrameElement | null>,
  gateDeps: OpenGateDeps = pageGateDeps,
): SiteEditing {
  const [gate] = useState(() => new OpenGate(gateDeps));
  const editMode = useStore(session.state, (s) => s.editMode);
  const edits = useStore(session.state, (s) => s.edits?.map ?? NO_EDITS);
  const selection = useStore(session.state, (s) => s.selection);
  const saving = useStore(session.state, (s) => s.saving);
  const [drawing, setDrawing] = useState(false);
  const scrolls = useRef(new Map<string, number>());

  const post = useCallback(
    (msg: unknown) => frameRef.current?.contentWindow?.postMessage(msg, "*"),
    [frameRef],
  );

  const handleMessage = useCallback(
    (msg: PreviewMessage, fromFrame: boolean) => {
      switch (msg.type) {
        case "page":
          if (session.hasEdits()) showToast(UNSAVED_PAGE);
          else if (session.files().files.has(msg.path)) session.showPage(msg.path);
          else showToast("Страницы " + msg.path + " пока нет - попросите её сделать");
          return;
        case "pointer":
          gate.pointer();
          return;
        case "open":
          void gate.request(msg.url);
          return;
        case "lead":
          if (fromFrame && !session.state.get().editMode && gate.leadNote()) showToast(LEAD_PREVIEW_TEXT);
          return;
        case "scroll":
          if (fromFrame) scrolls.current.set(session.files().page, msg.y);
          return;
        case "select":
          session.select(msg.selection);
          return;
        case "text":
          session.recordEdit(msg.i, { text: msg.html });
          return;
        default: {
          const never: never = msg;
          return never;
        }
      }
    },
    [session, gate],
  );

  const replacePhoto = useCallback(async () => {
    const sel = session.state.get().selection;
    if (sel?.kind !== "img") return;
    const picked = (await pickFiles("any")).find((f) => f.type.startsWith("image/"));
    if (!picked) return;
    let att: Attachment;
    try {
      att = await upload(picked, { chatId: session.state.get().chatId });
    } catch (e) {
      showToast(e);
      return;
    }
    const name = photoPath(att.name || picked.name, Date.now());
    if (!session.recordEdit(sel.i, { src: name })) return;
    session.addPicture({ ...att, name });
    post({ veSrc: sel.i, url: absoluteUrl(att.url) });
    session.select({ ...sel, src: name });
  }, [session, post]);

  const generate = useCallback(async () => {
    const chatId = session.state.get().chatId;
    const sel = session.state.get().selection;
    if (sel?.kind !== "img" || !chatId) return;
    const ratio = pictureRatio(sel);
    try {
      const can = record(await api("/api/sites/image?chatId=" + encodeURIComponent(chatId)));
      if (can.ok !== true) {
        showToast(someText(can.why) ?? "Картинки сейчас недоступны");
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
      const pic = readReply(await api("/api/sites/image", { body: { chatId, prompt, ratio } }), readImage);
      const att: Attachment = { name: pic.name, type: "image/webp", url: pic.url, size: pic.size, gen: true };
      if (!session.recordEdit(sel.i, { src: pic.name, gen: { prompt, ratio, w: pic.w, h: pic.h } })) return;
      session.addPicture(att);
      post({ veSrc: sel.i, url: absoluteUrl(pic.url) });
      session.select({ ...sel, src: pic.name, gen: prompt, ratio });
      showToast("Картинка готова. Нажмите «Сохранить», чтобы оставить её на сайте");
    } catch (e) {
      showToast(e);
    } finally {
      setDrawing(false);
    }
  }, [session, post]);

  const removeSelected = useCallback(() => {
    const sel = session.state.get().selection;
    if (!sel || !session.recordEdit(sel.i, { remove: true })) return;
    post({ veHide: sel.i });
    session.select(null);
  }, [session, post]);

  const setHref = useCallback(
    (href: string) => {
      const sel = session.state.get().selection;
      if (sel?.kind !== "text" || sel.link === null) return;
      const value = href.trim();
      if (value === (sel.href ?? "")) return;
      if (!isSafeSiteUrl(value)) {
        showToast("Такой адрес нельзя поставить на сайт: нужен http, https, mailto, tel или адрес страницы");
        return;
      }
      if (!session.recordEdit(sel.link, { href: value })) return;
      post({ veHref: sel.link, href: value });
      session.select({ ...sel, href: value });
    },
    [session, post],
  );

  const save = useCallback(async () => {
    const { chatId, saving: busy, meta } = session.state.get();
    if (!chatId || !session.hasEdits() || busy) return;
    session.setSaving(true);
    try {
      post({ veBlur: 1 });
      await sleep(COMMIT_WAIT_MS);
      const file = session.editedFile();
      if (!file) return;
      if ("refused" in file) {
        showToast(file.refused);
        return;
      }
      const reply = await api("/api/sites/edit", {
        body: {
          chatId,
          files: [{ path: file.path, content: file.content }],
          note: file.note,
          attachments: session.state.get().added,
        },
      });
      // The messages are the chat's own records, read as the chat reads them.
      const { messages } = readReply(reply, shape({ messages: optional(list(obj), []) }));
      session.saved(messages as unknown as ChatMessage[]);
      showToast(meta.site ? "Сохранено. Нажмите «Обновить сайт», чтобы выложить" : "Сохранено");
    } catch (e) {
      showToast(e);
    } finally {
      session.setSaving(false);
    }
  }, [session, post]);

  const cancel = useCallback(() => session.cancelEdits(), [session]);

  const scrollOf = useCallback((page: string) => scrolls.current.get(page) ?? 0, []);

  return {
    editMode,
    edits,
    selection,
    saving,
    drawing,
    hasEdits: edits.size > 0,
    scrollOf,
    handleMessage,
    replacePhoto,
    generate,
    removeSelected,
    setHref,
    save,
    cancel,
  };
}
