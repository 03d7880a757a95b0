// The main window's navigation as data: the views, the rail groups and their sub-tabs, and one
// dispatcher for every action id, whether it comes from the rail, the tray, a notification, the
// quick window, the page keys, the palette or a view. The shell supplies what the actions act on
// (`ShellHost`); nothing here renders.
import type { ChatSummary, Attachment } from "../types";
import type { ModelKind } from "../catalog/types";
import type { LocalFile } from "../files";

export type ViewKind =
  | "chat"
  | "studio"
  | "video"
  | "code"
  | "sites"
  | "library"
  | "assistants"
  | "solve"
  | "docs"
  | "projects"
  | "notes"
  | "tasks"
  | "transcribe"
  | "arena"
  | "slides"
  | "track"
  | "heroes"
  | "media";

export type VideoTab = "create" | "my" | "director" | "series" | "clips" | "dub" | "brand";
export type StudioMedia = "image" | "music" | "voice";

/** The current view: replaced as a whole on every navigation. */
export interface AppView {
  kind: ViewKind;
  id?: string | null;
  /** Start data of a new view, handed to it untouched. */
  seed?: unknown;
  /** Instance key: a new value makes a fresh view. */
  k?: string;
  tab?: VideoTab;
  media?: StudioMedia;
  q?: string;
  hero?: string;
  job?: string;
}

export type RailGroupName =
  "chat" | "studio" | "video" | "sites" | "code" | "heroes" | "media" | "work" | "tools";

export interface RailGroup {
  id: RailGroupName;
  label: string;
  hint: string;
  /** The action a click runs when no sub-tab is remembered (chat: see goToGroup). */
  action: string;
}

export const RAIL_GROUPS: readonly RailGroup[] = [
  { id: "chat", label: "Чат", hint: "Разговор с нейросетями", action: "new-chat" },
  { id: "studio", label: "Студия", hint: "Картинки, музыка и озвучка", action: "studio-image" },
  { id: "video", label: "Видео", hint: "Студия видео, «Режиссёр», «Нарезка», «Дубляж»", action: "video" },
  { id: "sites", label: "Сайты", hint: "Сделать сайт и опубликовать его", action: "sites" },
  { id: "code", label: "Код", hint: "Редактор и ассистент кода", action: "code" },
  { id: "heroes", label: "Герои", hint: "Одинаковые герои во всех картинках и роликах", action: "heroes" },
  { id: "media", label: "Медиатека", hint: "Все картинки, видео, музыка и файлы", action: "media" },
  { id: "work", label: "Проекты", hint: "Проекты, заметки и задачи по расписанию", action: "projects" },
  {
    id: "tools",
    label: "Ещё",
    hint: "Ассистенты, шаблоны, расшифровка, документы и другие инструменты",
    action: "assistants",
  },
];

export interface SubTab {
  id: string;
  label: string;
  hint?: string;
}

export const SUB_TABS: Record<"studio" | "work" | "tools", readonly SubTab[]> = {
  studio: [
    { id: "studio-image", label: "Картинки" },
    { id: "studio-music", label: "Музыка" },
    { id: "studio-voice", label: "Озвучка" },
  ],
  work: [
    { id: "projects", label: "Проекты" },
    { id: "notes", label: "Заметки" },
    { id: "tasks", label: "Задачи" },
  ],
  tools: [
    { id: "assistants", label: "Ассистенты", hint: "Каталог ассистентов и свои ассистенты" },
    { id: "library", label: "Шаблоны", hint: "Готовые запросы по профессиям" },
    { id: "transcribe", label: "Расшифровка", hint: "Запись созвона - в текст по участникам" },
    { id: "solve", label: "Задача по фото", hint: "Математика, физика, химия - решение по шагам" },
    { id: "docs", label: "Документы", hint: "Договоры, счета, акты - Word, PDF, Excel" },
    { id: "arena", label: "Арена", hint: "Две случайные модели отвечают вслепую" },
    { id: "slides", label: "Слайды", hint: "Презентация PowerPoint по теме" },
    { id: "track", label: "Трек под ключ", hint: "Песня, обложка и клип по шагам" },
  ],
};

/** The label a view is known by (its rail group's, or its sub-tab's where it has one). */
export function viewTitle(view: AppView): string {
  const group = railGroupOf(view.kind);
  if (group === "studio" || group === "work" || group === "tools") {
    const tab = SUB_TABS[group].find((t) => t.id === currentSubTab(view));
    if (tab) return group === "studio" ? "Студия: " + tab.label.toLowerCase() : tab.label;
  }
  return RAIL_GROUPS.find((g) => g.id === group)!.label;
}

export function railGroupOf(kind: ViewKind): RailGroupName {
  switch (kind) {
    case "chat":
    case "studio":
    case "video":
    case "sites":
    case "code":
    case "heroes":
    case "media":
      return kind;
    case "projects":
    case "notes":
    case "tasks":
      return "work";
    default:
      return "tools";
  }
}

export function currentSubTab(view: AppView): string {
  if (view.kind === "studio") return "studio-" + (view.media ?? "image");
  if (view.kind === "video") return !view.tab || view.tab === "create" ? "video" : "video-" + view.tab;
  return view.kind;
}

/** The page-storage key and value of the sub-tab to remember after this view is shown, or null. */
export function subTabMemory(view: AppView): { key: string; id: string } | null {
  const group = railGroupOf(view.kind);
  const id = currentSubTab(view);
  if (group === "video") return { key: "rail_sub_video", id };
  if (group === "studio" || group === "work" || group === "tools") {
    return SUB_TABS[group].some((t) => t.id === id) ? { key: "rail_sub_" + group, id } : null;
  }
  return null;
}

/** The key of the view's error boundary: a new key throws the old view away with its state. */
export function viewKey(view: AppView): string {
  switch (view.kind) {
    case "chat":
      return "chat:" + (view.k ?? view.id ?? "");
    case "studio":
      return "studio:" + (view.k ?? view.media ?? "");
    case "video":
      return "video:" + (view.k ?? "");
    case "code":
    case "sites":
      return view.kind + ":" + (view.k ?? view.id ?? "");
    case "heroes":
      return "heroes:" + (view.k ?? "");
    default:
      return view.kind;
  }
}

/** The part of the window that is rebuilt when it changes: the rail group, with code on its own. */
export function areaKey(view: AppView): string {
  return view.kind === "code" ? "code" : railGroupOf(view.kind);
}

const SIMPLE_KINDS = new Set<string>([
  "library",
  "projects",
  "notes",
  "tasks",
  "transcribe",
  "arena",
  "slides",
  "track",
  "assistants",
  "solve",
  "docs",
  "media",
]);
const VIDEO_TOOL_TABS = new Set<string>(["my", "director", "series", "clips", "dub", "brand"]);

/** What the navigation acts on; the main shell supplies it. */
export interface ShellHost {
  view(): AppView;
  show(view: AppView): void;
  chats(): readonly ChatSummary[];
  modelKind(modelId: string): ModelKind | undefined;
  /** The id of the last chat that the chat view showed. */
  lastChatId(): string | null;
  openSettings(): void;
  openPalette(): void;
  /** Closes settings and the palette. */
  closeMenus(): void;
  toggleSidebar(): void;
  openVoice(): void;
  refreshChats(): void;
  readStorage(key: string): string | null;
  writeStorage(key: string, value: string): void;
  // The screenshot flow and the chat's own window.
  desktop: boolean;
  capture(): Promise<LocalFile | null>;
  upload(file: LocalFile): Promise<Attachment>;
  attach(files: LocalFile[]): void;
  openChatWindow(chatId: string, title: string | null): Promise<void>;
  toast(message: unknown): void;
}

export const SCREENSHOT_BROWSER_TEXT = "Снимок экрана работает в приложении Квелт для компьютера";
export const CHAT_WINDOW_NEEDS_CHAT_TEXT = "Откройте разговор - его можно вынести в отдельное окно";

/** The shell's operations over a host; one instance lives as long as the page. */
export class ShellNav {
  /** Grows for every new instance of a view. */
  private counter = 0;
  /** The counter value of the last new chat or new code workspace. */
  lastNew = 0;

  constructor(private readonly host: ShellHost) {}

  private next(): number {
    this.counter += 1;
    return this.counter;
  }

  /** Shows a view as it is given. */
  show = (view: AppView): void => this.host.show(view);

  newChat = (seed?: unknown): void => {
    const n = this.next();
    this.lastNew = n;
    this.host.show({ kind: "chat", id: null, seed: seed ?? null, k: "new-" + n });
  };

  openChat = (chatId: string): void => {
    const chat = this.host.chats().find((c) => c.id === chatId);
    const modelKind = chat ? this.host.modelKind(chat.model_id) : undefined;
    if (chat?.kind === "code") this.host.show({ kind: "code", id: chatId });
    else if (chat?.kind === "site") this.host.show({ kind: "sites", id: chatId });
    else if (modelKind === "video")
      this.host.show({ kind: "video", tab: "create", id: chatId, k: "st-" + chatId });
    else if (modelKind === "image" || modelKind === "music" || modelKind === "voice")
      this.host.show({ kind: "studio", media: modelKind, id: chatId, k: "st-" + chatId });
    else this.host.show({ kind: "chat", id: chatId });
  };

  newCode = (): void => {
    const n = this.next();
    this.lastNew = n;
    this.host.show({ kind: "code", id: null, k: "code-" + n });
  };

  openSite = (chatId: string | null): void => {
    this.host.show({ kind: "sites", id: chatId || null });
  };

  newSite = (text: string): void => {
    this.host.show({ kind: "sites", id: null, q: text, k: "site-" + this.next() });
  };

  openStudio = (media: StudioMedia | "video", seed?: unknown): void => {
    const n = this.next();
    if (media === "video") this.host.show({ kind: "video", tab: "create", seed, k: "st-video-" + n });
    else this.host.show({ kind: "studio", media, seed, k: `st-${media}-${n}` });
  };

  newHeroes = (seed?: unknown): void => {
    const n = this.next();
    this.host.show(
      seed === undefined ? { kind: "heroes", k: "heroes-" + n } : { kind: "heroes", seed, k: "heroes-" + n },
    );
  };

  /** A view of that kind got its first service id. */
  onCreated = (kind: ViewKind, chatId: string): void => {
    const view = this.host.view();
    if (view.kind === kind) {
      const next: AppView = { ...view, k: view.k ?? chatId, id: chatId };
      if (kind === "chat") delete next.seed;
      this.host.show(next);
    }
    this.host.refreshChats();
  };

  /** The video hub's own tab change. */
  videoTab = (tab: VideoTab, chatId?: string | null): void => {
    const view = this.host.view();
    if (tab === "create") {
      if (view.kind === "video" && view.tab === "create" && !chatId) return;
      const k = chatId ? "st-" + chatId : "st-video-" + this.next();
      this.host.show({ kind: "video", tab: "create", id: chatId ?? null, k });
      return;
    }
    this.host.show({ kind: "video", tab, k: "video-" + tab });
  };

  /** A video tool opened from the media library, with the job it should show. */
  videoTool = (tab: VideoTab, job?: string): void => {
    const view: AppView = { kind: "video", tab, k: `video-${tab}-${job ?? ""}` };
    if (job) view.job = job;
    this.host.show(view);
  };

  /** The video director with a character of the characters screen. */
  videoHero = (heroId: string): void => {
    this.host.show({ kind: "video", tab: "director", k: "video-director-h" + this.next(), hero: heroId });
  };

  goToGroup = (group: RailGroupName): void => {
    if (group === "chat") {
      if (this.host.view().kind === "chat") return;
      const last = this.host.lastChatId();
      if (last && this.host.chats().some((c) => c.id === last)) this.openChat(last);
      else this.newChat();
      return;
    }
    const entry = RAIL_GROUPS.find((g) => g.id === group);
    if (!entry) return;
    const remembered =
      group === "studio" || group === "video" || group === "work" || group === "tools"
        ? this.host.readStorage("rail_sub_" + group)
        : null;
    this.runAction(remembered || entry.action);
  };

  /** Stores the sub-tab of a newly shown view for its rail group. */
  remember(view: AppView): void {
    const memo = subTabMemory(view);
    if (memo) this.host.writeStorage(memo.key, memo.id);
  }

  runAction = (id: string): void => {
    if (id === "new-chat") this.newChat();
    else if (id === "studio") this.openStudio("image");
    else if (id === "studio-image" || id === "studio-music" || id === "studio-voice")
      this.openStudio(id.slice(7) as StudioMedia);
    else if (id === "studio-video" || id === "video") this.openStudio("video");
    else if (id === "video-create")
      this.host.show({ kind: "video", tab: "create", k: "st-video-" + this.next() });
    else if (id.startsWith("video-") && VIDEO_TOOL_TABS.has(id.slice(6)))
      this.host.show({ kind: "video", tab: id.slice(6) as VideoTab, k: id });
    else if (id === "settings") this.host.openSettings();
    else if (id === "search") this.host.openPalette();
    else if (id === "sidebar") this.host.toggleSidebar();
    else if (id === "code") this.newCode();
    else if (id === "sites") this.openSite(null);
    else if (SIMPLE_KINDS.has(id)) this.host.show({ kind: id as ViewKind });
    else if (id === "voice") this.host.openVoice();
    else if (id === "heroes") this.newHeroes();
  };

  dispatchAction = (id: string): void => {
    const go = /^go-([1-9])$/.exec(id);
    if (go) {
      this.host.closeMenus();
      this.goToGroup(RAIL_GROUPS[Number(go[1]) - 1].id);
    } else if (id === "screenshot") void this.screenshot();
    else if (id === "chat-window") void this.chatWindow();
    else if (!id.startsWith("go-")) this.runAction(id);
  };

  /** The desktop event `app-action` from the tray, a notification or the quick window. */
  appAction = (action: string, arg: string | null | undefined): void => {
    if (action === "open-chat") {
      if (!arg) return;
      this.host.closeMenus();
      this.openChat(arg);
      this.host.refreshChats();
      return;
    }
    this.dispatchAction(action);
  };

  /** The page event `qelt:cmd` that views raise. */
  viewCommand = (id: string, seed?: unknown): void => {
    if (id === "heroes") this.newHeroes(seed);
    else this.runAction(id);
  };

  async screenshot(): Promise<void> {
    const host = this.host;
    if (!host.desktop) {
      host.toast(SCREENSHOT_BROWSER_TEXT);
      return;
    }
    try {
      const file = await host.capture();
      if (!file) return;
      const kind = host.view().kind;
      if (kind === "chat" || kind === "code") {
        host.attach([file]);
        return;
      }
      const attachment = await host.upload(file);
      this.newChat({ atts: [attachment] });
    } catch (e) {
      host.toast(e);
    }
  }

  async chatWindow(): Promise<void> {
    const view = this.host.view();
    if (view.kind !== "chat" || !view.id) {
      this.host.toast(CHAT_WINDOW_NEEDS_CHAT_TEXT);
      return;
    }
    const id = view.id;
    const title = this.host.chats().find((c) => c.id === id)?.title ?? null;
    try {
      await this.host.openChatWindow(id, title);
    } catch (e) {
      this.host.toast(e);
    }
  }
}
