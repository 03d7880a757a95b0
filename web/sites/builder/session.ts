// One site builder's state and logic: the site chat and its turns, the composer, edit mode with the
// map of recorded edits of one page, the version being viewed, the files view, the side panels and
// the host that waits for its certificate. The builder's components only render this state and call
// its methods; the preview frame and the pickers stay in the view.
import { askConfirm } from "../../core/desktop";
import { showToast } from "../../core/events";
import type { LocalFile } from "../../core/files";
import { api } from "../../core/service/api";
import { pageClock, type Clock } from "../../core/service/clock";
import { startPoll } from "../../core/service/query";
import type { StreamEvent } from "../../core/service/stream";
import { pageTimers } from "../../core/service/batch";
import { ChatTurn, type TurnDeps } from "../../core/service/turn";
import { upload } from "../../core/service/transfers";
import { updateChats } from "../../core/state/state";
import { Store } from "../../core/state/store";
import { userText } from "../../core/text/errors";
import type { Attachment, ChatMessage } from "../../core/types";
import type { VisualSelection } from "./messages";
import { applySiteEdits, type SiteEdit } from "./preview";
import { projectFiles, type ProjectFile } from "../projectFiles";
import { PUBLISHED_TEXT, republishSite } from "../publish/publish";
import {
  EMPTY_META,
  HOST_POLL_MS,
  hostsPending,
  readMeta,
  readSite,
  type Site,
  type SiteMeta,
} from "../siteMeta";
import { DEFAULT_SITE_MODEL, isSiteModel } from "./siteModels";
import { applySiteEvent, imageRunAfter, TEXT_FLUSH_MS, type SiteImageRun } from "./siteTurn";
import { filesAsOf } from "./versions";
import {
  count,
  list,
  obj,
  optional,
  readReply,
  record,
  shape,
  str,
  textOrNull,
} from "../../core/service/read";

export type SidePanelTab = "biz" | "theme" | "leads" | "history" | "pub";

export const UNSAVED_SEND = "Сначала сохраните или отмените правки на странице";
export const UNSAVED_PAGE = "Сначала сохраните правки на этой странице";
export const UNSAVED_VIEW = "Сначала сохраните правки";
export const LEAVE_EDIT_QUESTION = "Выйти из правки без сохранения?";
/** The page changed under the recorded edits (a new version came in): they are not applied. */
export const STALE_EDITS_TEXT =
  "Страница изменилась, пока вы её правили, - правки не сохранены. Отмените их и внесите заново";

/** The note of a manual edit as the history shows it. */
export function editNote(page: string, count: number): string {
  return "Правка вручную: " + (page === "index.html" ? "главная" : page) + ", изменений " + count;
}

/** The recorded edits of one page, numbered over the exact text the preview was built from. */
export interface PageEdits {
  page: string;
  source: string;
  map: ReadonlyMap<number, SiteEdit>;
}

export interface SiteState {
  chatId: string | null;
  title: string;
  messages: ChatMessage[];
  loading: boolean;
  model: string;
  streaming: boolean;
  imageRun: SiteImageRun | null;
  /** The index of the version shown instead of the latest one, or null. */
  viewed: number | null;
  codeView: boolean;
  panelOpen: boolean;
  tab: SidePanelTab;
  chosenPage: string;
  meta: SiteMeta;
  metaLoaded: boolean;
  /** Raised after every change of the files (turns, saved and cancelled edits, restores). */
  version: number;
  unread: number;
  republishing: boolean;
  /** Raised to rebuild the preview frame from the files. */
  reloadKey: number;
  editMode: boolean;
  edits: PageEdits | null;
  selection: VisualSelection | null;
  /** Pictures added while editing, named by their site paths. */
  added: Attachment[];
  saving: boolean;
  /** The theme tried in the open theme panel and not saved yet, carried into every rebuilt frame. */
  liveTheme: LiveTheme | null;
}

/** A theme shown in the preview without saving it. */
export interface LiveTheme {
  qeltVars: string;
  font: string | null;
}

export interface ComposerState {
  text: string;
  photos: Attachment[];
  uploading: number;
}

export interface SiteSessionOptions {
  chatId: string | null;
  /** The first prompt of a new site, sent once. */
  start?: string | null;
  onCreated?: (chatId: string) => void;
  turn?: Partial<TurnDeps>;
  /** Times the host poll (tests pass a ManualClock). */
  clock?: Clock;
}

const pageOrder = (paths: Iterable<string>) => {
  const list = [...paths].filter((p) => /\.html?$/i.test(p));
  const rest = list.filter((p) => p !== "index.html").sort((a, b) => a.localeCompare(b, "ru"));
  return list.includes("index.html") ? ["index.html", ...rest] : rest;
};

function sameFiles(a: ReadonlyMap<string, ProjectFile>, b: ReadonlyMap<string, ProjectFile>): boolean {
  if (a.size !== b.size) return false;
  for (const [path, file] of a) {
    const other = b.get(path);
    if (!other || other.content !== file.content || other.version !== file.version) return false;
  }
  return true;
}

/** The files of the site as derived from its messages, each map kept while its files stay the same. */
export interface SiteFiles {
  files: Map<string, ProjectFile>;
  /** The files shown: the latest, or those of the version being viewed. */
  shown: Map<string, ProjectFile>;
  pages: string[];
  page: string;
}

export class SiteSession {
  readonly state: Store<SiteState>;
  readonly composer: Store<ComposerState>;
  private readonly turn: ChatTurn;
  private readonly onCreated?: (chatId: string) => void;
  private readonly start: string | null;
  private readonly clock: Clock;
  private started = false;
  private disposed = false;
  private pollStop: (() => void) | null = null;
  private pollSite: string | null = null;
  private derived: {
    messages: ChatMessage[] | null;
    viewed: number | null;
    chosen: string;
    value: SiteFiles;
  } = {
    messages: null,
    viewed: null,
    chosen: "",
    value: { files: new Map(), shown: new Map(), pages: [], page: "index.html" },
  };

  constructor(opts: SiteSessionOptions) {
    this.onCreated = opts.onCreated;
    this.start = opts.start?.trim() ? opts.start : null;
    this.clock = opts.clock ?? pageClock;
    this.state = new Store<SiteState>({
      chatId: opts.chatId,
      title: "Новый сайт",
      messages: [],
      loading: !!opts.chatId,
      model: DEFAULT_SITE_MODEL,
      streaming: false,
      imageRun: null,
      viewed: null,
      codeView: false,
      panelOpen: false,
      tab: "pub",
      chosenPage: "index.html",
      meta: EMPTY_META,
      metaLoaded: false,
      version: 0,
      unread: 0,
      republishing: false,
      reloadKey: 0,
      editMode: false,
      edits: null,
      selection: null,
      added: [],
      saving: false,
      liveTheme: null,
    });
    this.composer = new Store<ComposerState>({ text: "", photos: [], uploading: 0 });
    this.turn = new ChatTurn(
      {
        update: (change) => this.state.update((s) => ({ ...s, messages: change(s.messages) })),
        reduce: (list, ev) => applySiteEvent(list, ev),
        onEvent: (ev) => this.onTurnEvent(ev),
        giveBack: (q) => this.giveBack(q.text, q.attachments),
        onFailure: (e) => showToast(userText(e)),
      },
      {
        // A long answer with many files is laid out again per batch: text waits 80 ms, not the
        // chat's 50, so that it is re-rendered less often while it streams.
        batchTimers: {
          set: (fn) => (opts.turn?.timers ?? pageTimers).set(fn, TEXT_FLUSH_MS),
          clear: (h) => (opts.turn?.timers ?? pageTimers).clear(h),
        },
        ...opts.turn,
      },
    );
    this.state.subscribe(() => this.syncPoll());
  }

  /** The meta of the site, the chat, the unread leads; then the first prompt of a new site. */
  open(): void {
    const { chatId } = this.state.get();
    this.loadMeta(chatId);
    if (chatId) {
      api("/api/chats/" + encodeURIComponent(chatId))
        .then((reply) =>
          readReply(
            reply,
            shape({
              messages: optional(list(obj), []),
              title: optional(str, ""),
              model_id: optional(str, ""),
            }),
          ),
        )
        .then((chat) => {
          if (this.disposed) return;
          this.state.patch({
            // The messages are the chat's own records, read as the chat reads them.
            messages: chat.messages as unknown as ChatMessage[],
            title: chat.title || "Сайт",
            ...(isSiteModel(chat.model_id) ? { model: chat.model_id } : {}),
          });
        })
        .catch((e) => !this.disposed && showToast(e))
        .finally(() => !this.disposed && this.state.patch({ loading: false }));
      this.loadUnread(chatId);
    } else if (this.start && !this.started) {
      this.started = true;
      void this.send(this.start);
    }
  }

  dispose(): void {
    this.disposed = true;
    this.turn.dispose();
    this.stopPoll();
  }

  get get(): SiteState {
    return this.state.get();
  }

  // ---- derived values ----

  /** The files, the files shown, the pages and the page shown; the same objects while nothing changed. */
  files(): SiteFiles {
    const s = this.state.get();
    const d = this.derived;
    if (d.messages === s.messages && d.viewed === s.viewed && d.chosen === s.chosenPage) return d.value;
    const prev = d.value;
    const nextFiles = projectFiles(s.messages).files;
    const files = sameFiles(prev.files, nextFiles) ? prev.files : nextFiles;
    const nextShown = s.viewed === null ? files : filesAsOf(s.messages, s.viewed);
    const shown = nextShown === files ? files : sameFiles(prev.shown, nextShown) ? prev.shown : nextShown;
    const nextPages = pageOrder(shown.keys());
    const pages = nextPages.join("\n") === prev.pages.join("\n") ? prev.pages : nextPages;
    const page = pages.includes(s.chosenPage) ? s.chosenPage : (pages[0] ?? "index.html");
    const value =
      files === prev.files && shown === prev.shown && pages === prev.pages && page === prev.page
        ? prev
        : { files, shown, pages, page };
    this.derived = { messages: s.messages, viewed: s.viewed, chosen: s.chosenPage, value };
    return value;
  }

  /** The edit map stays only while it belongs to the page shown and that page's latest text. */
  hasEdits(): boolean {
    const e = this.state.get().edits;
    return !!e && e.map.size > 0;
  }

  // ---- the turn ----

  async send(prompt?: string): Promise<void> {
    const s = this.state.get();
    const c = this.composer.get();
    const fromComposer = prompt === undefined;
    const content = (prompt ?? c.text).trim();
    const photos = c.photos;
    if ((!content && photos.length === 0) || this.turn.running) return;
    if (this.hasEdits()) {
      showToast(UNSAVED_SEND);
      return;
    }
    this.composer.patch({ ...(fromComposer ? { text: "" } : {}), photos: [] });
    // A turn writes new files: edit mode, its selection and the version being viewed end with it.
    this.state.patch({
      streaming: true,
      viewed: null,
      imageRun: null,
      editMode: false,
      edits: null,
      selection: null,
    });
    const result = await this.turn.run({
      body: { models: [s.model], content, attachments: photos, chatId: s.chatId ?? null, site: true },
      question: { text: content, attachments: photos },
    });
    if (this.disposed) return;
    this.state.update((st) => ({ ...st, streaming: false, version: st.version + 1 }));
    if (result && !s.chatId && result.chatId) {
      this.onCreated?.(result.chatId);
      this.loadMeta(result.chatId);
    }
  }

  stop(): void {
    this.turn.stop();
  }

  private onTurnEvent(ev: StreamEvent): void {
    if (ev.e === "chat" && ev.isNew === true && textOrNull(ev.chatId))
      this.state.patch({ chatId: ev.chatId as string });
    else if (ev.e === "title" && textOrNull(ev.chatId) && textOrNull(ev.title) !== null) {
      const id = ev.chatId as string;
      const title = ev.title as string;
      this.state.patch({ title });
      updateChats((list) => list.map((c) => (c.id === id ? { ...c, title } : c)));
    } else if (ev.e === "siteimg") this.state.patch({ imageRun: imageRunAfter(ev) });
    else if (ev.e === "files") this.state.patch({ imageRun: null });
  }

  private giveBack(text: string, photos: Attachment[]): void {
    this.composer.update((c) => ({
      ...c,
      text: c.text.trim() ? c.text : text,
      photos: [...photos, ...c.photos],
    }));
  }

  // ---- the composer ----

  setText(text: string): void {
    this.composer.patch({ text });
  }

  removePhoto(i: number): void {
    this.composer.update((c) => ({ ...c, photos: c.photos.filter((_, k) => k !== i) }));
  }

  async uploadPhotos(list: LocalFile[]): Promise<void> {
    this.composer.update((c) => ({ ...c, uploading: c.uploading + list.length }));
    await Promise.all(
      list.map(async (file) => {
        try {
          const att = await upload(file, { chatId: this.state.get().chatId });
          this.composer.update((c) => ({ ...c, photos: [...c.photos, att] }));
        } catch (e) {
          showToast(file.name + ": " + userText(e));
        } finally {
          this.composer.update((c) => ({ ...c, uploading: c.uploading - 1 }));
        }
      }),
    );
  }

  setModel(model: string): void {
    this.state.patch({ model });
  }

  // ---- the chat, the meta and the leads ----

  async rename(next: string): Promise<void> {
    const { chatId } = this.state.get();
    if (!chatId) return;
    this.state.patch({ title: next });
    updateChats((list) => list.map((c) => (c.id === chatId ? { ...c, title: next } : c)));
    try {
      await api("/api/chats/" + encodeURIComponent(chatId), { method: "PATCH", body: { title: next } });
    } catch (e) {
      showToast(e);
    }
  }

  private loadMeta(id: string | null): void {
    api("/api/sites?chat=" + encodeURIComponent(id ?? "none"))
      .then((reply) => !this.disposed && this.state.patch({ meta: readMeta(reply) }))
      .catch(() => {
        // the meta stays empty; the screen works without a published site
      })
      .finally(() => !this.disposed && this.state.patch({ metaLoaded: true }));
  }

  private loadUnread(chatId: string): void {
    api("/api/sites/leads?chatId=" + encodeURIComponent(chatId))
      .then((r) => !this.disposed && this.state.patch({ unread: count(record(r).unread) }))
      .catch(() => {});
  }

  setUnread(unread: number): void {
    this.state.patch({ unread });
  }

  setSite(site: Site | null): void {
    this.state.update((s) => ({ ...s, meta: { ...s.meta, site } }));
  }

  published(site: Site): void {
    this.setSite(site);
    showToast(PUBLISHED_TEXT);
  }

  async republish(): Promise<void> {
    const site = this.state.get().meta.site;
    if (!site) return;
    this.state.patch({ republishing: true });
    await republishSite(site, (next) => this.setSite(next));
    this.state.patch({ republishing: false });
  }

  /** A host that waits for its certificate or DNS is asked again every five seconds. */
  private syncPoll(): void {
    const site = this.state.get().meta.site;
    const want = !this.disposed && hostsPending(site) ? site!.id : null;
    if (want === this.pollSite) return;
    this.stopPoll();
    if (!want) return;
    this.pollSite = want;
    this.pollStop = startPoll(
      async ({ signal }) => record(await api("/api/sites/" + encodeURIComponent(want), { signal })),
      (r) => {
        const next = readSite(r.site);
        if (next && this.pollSite === want) this.setSite(next);
      },
      { everyMs: HOST_POLL_MS, clock: this.clock, waitFirst: true },
    );
  }

  private stopPoll(): void {
    this.pollStop?.();
    this.pollStop = null;
    this.pollSite = null;
  }

  // ---- the stage: pages, versions, the files view, the panels ----

  /** Shows another page; refused while the page shown has edits. */
  showPage(path: string): boolean {
    if (this.hasEdits() && path !== this.files().page) {
      showToast(UNSAVED_PAGE);
      return false;
    }
    this.state.patch({ chosenPage: path, codeView: false });
    return true;
  }

  /** Shows a version instead of the latest files (null: back to the latest); edit mode ends. */
  view(idx: number | null): void {
    if (idx !== null && this.hasEdits()) {
      showToast(UNSAVED_VIEW);
      return;
    }
    this.state.patch({
      viewed: idx,
      ...(idx !== null ? { codeView: false, editMode: false, selection: null, edits: null } : {}),
    });
  }

  /** Appends the messages of a new version made here (saved edits, a restore, a panel's change). */
  appendMessages(added: ChatMessage[]): void {
    this.state.update((s) => ({
      ...s,
      messages: added.length ? [...s.messages, ...added] : s.messages,
      version: s.version + 1,
    }));
  }

  /** A restored version: the latest files again. */
  restored(added: ChatMessage[]): void {
    this.appendMessages(added);
    this.state.patch({ viewed: null });
  }

  async setCodeView(on: boolean): Promise<void> {
    if (on && !(await this.leaveEditMode())) return;
    this.state.patch({ codeView: on });
  }

  openTab(tab: SidePanelTab): void {
    const s = this.state.get();
    if (s.panelOpen && s.tab === tab) this.state.patch({ panelOpen: false });
    else this.state.patch({ tab, panelOpen: true });
  }

  closePanel(): void {
    this.state.patch({ panelOpen: false });
  }

  /** The theme tried in the panel (null: none, the saved one shows). */
  setLiveTheme(theme: LiveTheme | null): void {
    this.state.patch({ liveTheme: theme && (theme.qeltVars || theme.font) ? theme : null });
  }

  /** The publish panel alone (a site without pages or chat yet). */
  togglePublish(): void {
    const s = this.state.get();
    this.state.patch({ tab: "pub", panelOpen: !(s.panelOpen && s.tab === "pub") });
  }

  // ---- on-page editing ----

  /** Whether edits can be made now: no turn streams and the latest files are shown. */
  canEdit(): boolean {
    const s = this.state.get();
    return !s.streaming && s.viewed === null && this.files().pages.length > 0;
  }

  enterEditMode(): void {
    if (!this.canEdit()) return;
    this.state.patch({ editMode: true, codeView: false, selection: null });
  }

  /** Leaves edit mode; with edits it asks first. Resolves whether edit mode is off. */
  async leaveEditMode(): Promise<boolean> {
    if (!this.state.get().editMode) return true;
    if (this.hasEdits()) {
      if (!(await askConfirm(LEAVE_EDIT_QUESTION))) return false;
      this.cancelEdits();
    }
    this.state.patch({ editMode: false, selection: null });
    return true;
  }

  /** Whether the editor's messages count: edit mode, no turn streaming, the latest files shown. */
  private editing(): boolean {
    const s = this.state.get();
    return s.editMode && !s.streaming && s.viewed === null;
  }

  select(selection: VisualSelection | null): void {
    if (this.editing()) this.state.patch({ selection });
  }

  /**
   * Records an edit of element `i` of the page shown. The map holds the text the numbers belong to;
   * an edit for another text than the one the map was started on is refused.
   */
  recordEdit(i: number, patch: SiteEdit): boolean {
    if (!this.editing()) return false;
    const { page, files } = this.files();
    const source = files.get(page)?.content;
    if (source === undefined) return false;
    const cur = this.state.get().edits;
    if (cur && cur.map.size > 0 && (cur.page !== page || cur.source !== source)) {
      showToast(STALE_EDITS_TEXT);
      return false;
    }
    const base = cur && cur.page === page && cur.source === source ? cur.map : new Map<number, SiteEdit>();
    const map = new Map(base);
    map.set(i, { ...map.get(i), ...patch });
    this.state.patch({ edits: { page, source, map } });
    return true;
  }

  addPicture(att: Attachment): void {
    this.state.update((s) => ({ ...s, added: [...s.added, att] }));
  }

  /**
   * The file to save from the recorded edits, or the text of why nothing can be saved: the edits
   * apply only to the exact text they were numbered over, and only while it is still the latest.
   */
  editedFile(): { path: string; content: string; note: string } | { refused: string } | null {
    const e = this.state.get().edits;
    if (!e || e.map.size === 0) return null;
    const latest = this.files().files.get(e.page)?.content;
    if (latest !== e.source || this.state.get().viewed !== null) return { refused: STALE_EDITS_TEXT };
    return { path: e.page, content: applySiteEdits(e.source, e.map), note: editNote(e.page, e.map.size) };
  }

  setSaving(saving: boolean): void {
    this.state.patch({ saving });
  }

  /** The edits were saved as `added`: the map is cleared and the new version appended. */
  saved(added: ChatMessage[]): void {
    this.state.patch({ edits: null, added: [], selection: null });
    this.appendMessages(added);
  }

  /** Drops the recorded edits and rebuilds the preview from the files. */
  cancelEdits(): void {
    this.state.update((s) => ({
      ...s,
      edits: null,
      added: [],
      selection: null,
      reloadKey: s.reloadKey + 1,
      version: s.version + 1,
    }));
  }
}
