// The main area's view, mounted by its kind through a registry. The page entries register the
// screens of the feature folders (web/entry), so the shell never imports a screen; a kind that no
// screen has registered shows an EmptyState that names it.
import type { ComponentType, ReactNode } from "react";
import { ErrorBoundary } from "./boundary";
import type { Attachment } from "../types";
import type { IconName } from "./icons";
import { EmptyState } from "./EmptyState";
import { SubTabContext, ViewHeader } from "./ViewHeader";
import {
  railGroupOf,
  viewKey,
  viewTitle,
  type AppView,
  type RailGroupName,
  type ShellNav,
  type StudioMedia,
  type VideoTab,
  type ViewKind,
} from "./navigation";

/**
 * What a hosted view gets from the shell. Each view uses the callbacks that concern it; `shell` gives
 * the remaining operations (for example `openStudio` with a seed that the view builds itself).
 */
export interface HostedViewProps {
  view: AppView;
  /** The view's chat id, or null for a new one. */
  chatId: string | null;
  seed: unknown;
  /** The instance key the view keys its own state by. */
  instanceKey: string;
  /** Opens a chat by its kind; for the sites screens, opens a site (null: the sites home). */
  onOpen: (chatId: string | null) => void;
  /** The view got its first service id. */
  onCreated: (chatId: string) => void;
  /** A new instance of the view: a new chat, a new code workspace, or a new site with its start text. */
  onNew: (text?: string) => void;
  /** A new chat with a seed (templates, assistants, projects). */
  onStart: (seed?: unknown) => void;
  onVoice: () => void;
  /** The studio or the video hub of a media kind. */
  onGo: (media: StudioMedia | "video", seed?: unknown) => void;
  /** The video hub's own tabs; with `job`, a tool tab opened on that job. */
  onTab: (tab: VideoTab, chatId?: string | null, job?: string) => void;
  /** Leaves the code workspace: the first chat that is not a code chat, else a new chat. */
  onExit: () => void;
  onAssistants: () => void;
  /** A video tool of the hub, with a job to open. */
  onTool: (tab: VideoTab, job?: string) => void;
  /** The video director with a character. */
  onVideoHero: (heroId: string) => void;
  /** A new chat that starts with one attachment (the media library's "ask about this"). */
  onAsk: (attachment: Attachment) => void;
  /** The studio's sub-tab bar (label "Студия") for the studio's own header; null in other views. */
  studioTabs: ReactNode;
  shell: ShellNav;
}

export type HostedView = ComponentType<HostedViewProps>;

const views = new Map<ViewKind, HostedView>();

/** Registers the screen of a view kind; a later registration replaces an earlier one. */
export function registerView(kind: ViewKind, component: HostedView): void {
  views.set(kind, component);
}

export function registeredView(kind: ViewKind): HostedView | undefined {
  return views.get(kind);
}

/** Other screens the shell shows without knowing them: voice mode and the solo chat window. */
export interface VoiceModeProps {
  /** Called when voice mode closes; `chatId` is the chat the talk was saved into, if any. */
  onClose: (chatId?: string | null) => void;
}

export interface SoloChatProps {
  chatId: string;
}

const slots: { voice?: ComponentType<VoiceModeProps>; solo?: ComponentType<SoloChatProps> } = {};

export function registerVoiceMode(component: ComponentType<VoiceModeProps>): void {
  slots.voice = component;
}

export function registerSoloChat(component: ComponentType<SoloChatProps>): void {
  slots.solo = component;
}

export function registeredVoiceMode(): ComponentType<VoiceModeProps> | undefined {
  return slots.voice;
}

export function registeredSoloChat(): ComponentType<SoloChatProps> | undefined {
  return slots.solo;
}

export const GROUP_ICONS: Record<RailGroupName, IconName> = {
  chat: "chat",
  studio: "image",
  video: "video",
  sites: "globe",
  code: "code",
  heroes: "user",
  media: "images",
  work: "folder",
  tools: "grid",
};

export const NOT_BUILT_TEXT = "Этот раздел появится в одном из следующих обновлений Квелт.";

/** The stand-in of a view kind that this build has no screen for. */
export function MissingView({ view, onNew, tabs }: { view: AppView; onNew: () => void; tabs?: ReactNode }) {
  const title = viewTitle(view);
  return (
    <div className="view">
      {tabs ? (
        <SubTabContext.Provider value={tabs}>
          <ViewHeader title={title} />
        </SubTabContext.Provider>
      ) : (
        <ViewHeader title={title} />
      )}
      <EmptyState icon={GROUP_ICONS[railGroupOf(view.kind)]} title={title} text={NOT_BUILT_TEXT}>
        {view.kind !== "chat" && (
          <button type="button" className="primary" onClick={onNew}>
            Новый чат
          </button>
        )}
      </EmptyState>
    </div>
  );
}

/** The view's own instance key, as the Part's views key their state. */
export function instanceKeyOf(view: AppView, lastNew: number): string {
  switch (view.kind) {
    case "chat":
      return view.k ?? view.id ?? "new-" + lastNew;
    case "studio":
      return view.k ?? view.media ?? "image";
    case "code":
      return view.k ?? view.id ?? "code-" + lastNew;
    default:
      return view.k ?? view.id ?? view.kind;
  }
}

export function hostedProps(
  view: AppView,
  nav: ShellNav,
  firstOtherChat: () => string | null,
  onVoice: () => void,
  studioTabs: ReactNode = null,
) {
  const kind = view.kind;
  const props: HostedViewProps = {
    view,
    chatId: view.id ?? null,
    seed: view.seed ?? null,
    instanceKey: instanceKeyOf(view, nav.lastNew),
    onOpen: kind === "sites" ? (id) => nav.openSite(id || null) : (id) => id && nav.openChat(id),
    onCreated: (id) => nav.onCreated(kind, id),
    onNew:
      kind === "code"
        ? () => nav.newCode()
        : kind === "sites"
          ? (text) => nav.newSite(text ?? "")
          : () => nav.newChat(),
    onStart: (seed) => nav.newChat(seed),
    onVoice,
    onGo: (media, seed) => nav.openStudio(media, seed),
    onTab: (tab, chatId, job) => (job ? nav.videoTool(tab, job) : nav.videoTab(tab, chatId)),
    onExit: () => {
      const other = firstOtherChat();
      if (other) nav.openChat(other);
      else nav.newChat();
    },
    onAssistants: () => nav.runAction("assistants"),
    onTool: (tab, job) => nav.videoTool(tab, job),
    onVideoHero: (heroId) => nav.videoHero(heroId),
    onAsk: (attachment) => nav.newChat({ atts: [attachment] }),
    studioTabs,
    shell: nav,
  };
  return props;
}

export interface ViewAreaProps {
  view: AppView;
  nav: ShellNav;
  firstOtherChat: () => string | null;
  onVoice: () => void;
  studioTabs?: ReactNode;
}

/** The current view in its error boundary, keyed so that a new view key starts it afresh. */
export function ViewArea({ view, nav, firstOtherChat, onVoice, studioTabs = null }: ViewAreaProps) {
  const Screen = registeredView(view.kind);
  const key = viewKey(view);
  return (
    <ErrorBoundary key={key} scope={view.kind}>
      {Screen ? (
        <Screen {...hostedProps(view, nav, firstOtherChat, onVoice, studioTabs)} />
      ) : (
        <MissingView view={view} onNew={() => nav.newChat()} tabs={studioTabs} />
      )}
    </ErrorBoundary>
  );
}
