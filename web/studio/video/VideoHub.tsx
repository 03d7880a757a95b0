// The video hub: one screen with a row of tabs for everything about video. "Создать" is the
// studio's video form with the tab bar in its header; the tools' tabs share one header and one
// scrolling page. The hub keeps the job a tool tab is to open (from links, notices and the library).
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { DRAG_REGION_ATTR } from "../../core/guards";
import type { HostedViewProps } from "../../core/ui/AppView";
import { EmptyState } from "../../core/ui/EmptyState";
import { Icon } from "../../core/ui/icons";
import type { VideoTab } from "../../core/ui/navigation";
import { safeChatId, type StudioKind, type StudioSeed } from "../studioKit";
import { StudioView } from "../StudioView";
import { ClipsView } from "./ClipsView";
import { DubView } from "./DubView";
import { BrandKitView } from "./BrandStylePanel";
import { VideoLibrary } from "./VideoLibrary";
import { SeriesView } from "../series/SeriesView";
import { DirectorView } from "../director/DirectorView";

export const HUB_TABS: readonly (readonly [VideoTab, string])[] = [
  ["create", "Создать"],
  ["my", "Мои видео"],
  ["director", "Режиссёр"],
  ["series", "Сериалы"],
  ["clips", "Нарезка"],
  ["dub", "Дубляж"],
  ["brand", "Фирменный стиль"],
];

export const TOOL_LATER_TEXT = "Этот раздел появится в одном из следующих обновлений Квелт.";

export interface JobFocus {
  tab: VideoTab;
  id: string;
}

/**
 * The job focus the shell's `job` asks for: taken only when it is a plain id, so that a job named
 * by a link or a notice never goes into a service path as it is; otherwise the tab opens without one.
 */
export function focusOf(tab: VideoTab, job: unknown): JobFocus | null {
  const id = safeChatId(job);
  return id && tab !== "create" ? { tab, id } : null;
}

/** The key a tool page is rebuilt by: the tab with its focused job, or "new" without one. */
export function pageKey(tab: VideoTab, focus: JobFocus | null): string {
  return tab + ":" + (focus && focus.tab === tab ? focus.id : "new");
}

export interface VideoHubProps {
  tab: VideoTab;
  chatId: string | null;
  seed: StudioSeed | null;
  inst: string;
  hero?: string | null;
  job?: string | null;
  onTab: (tab: VideoTab, chatId?: string | null, job?: string) => void;
  onGo?: (kind: StudioKind, seed?: StudioSeed) => void;
}

function HubTabs({ tab, onPick }: { tab: VideoTab; onPick: (t: VideoTab) => void }) {
  const bar = useRef<HTMLDivElement>(null);
  const shown = useRef(false);
  // The selected tab comes to the middle of a bar wider than its space: at once when the hub
  // appears, smoothly on later changes.
  useLayoutEffect(() => {
    const el = bar.current;
    const b = el?.querySelector<HTMLElement>('[aria-selected="true"]');
    if (!el || !b) return;
    const smooth = shown.current;
    shown.current = true;
    if (el.scrollWidth <= el.clientWidth) return;
    const left = b.offsetLeft - el.offsetLeft - (el.clientWidth - b.offsetWidth) / 2;
    el.scrollTo({ left: Math.max(0, left), behavior: smooth ? "smooth" : "auto" });
  }, [tab]);
  return (
    <div className="vh-hubtabs" role="tablist" aria-label="Раздел «Видео»" ref={bar}>
      <span className="vh-hubmark">
        <Icon name="video" size={16} />
        Видео
      </span>
      {HUB_TABS.map(([id, label]) => (
        <button key={id} type="button" role="tab" aria-selected={id === tab} onClick={() => onPick(id)}>
          {label}
        </button>
      ))}
    </div>
  );
}

/** A tool page that comes in a later update. */
function ToolLater({ label, jobId }: { label: string; jobId: string | null }) {
  return (
    <div className="vh-later" data-job={jobId ?? ""}>
      <EmptyState icon="video" title={label} text={TOOL_LATER_TEXT} />
    </div>
  );
}

export function VideoHub({ tab, chatId, seed, inst, hero, job, onTab, onGo }: VideoHubProps) {
  const [focus, setFocus] = useState<JobFocus | null>(() => focusOf(tab, job));
  const seen = useRef({ job, inst });
  useEffect(() => {
    if (seen.current.job === job && seen.current.inst === inst) return;
    seen.current = { job, inst };
    setFocus(focusOf(tab, job));
  }, [job, inst, tab]);

  const pick = (t: VideoTab) => {
    setFocus(null);
    onTab(t);
  };
  const bar = <HubTabs tab={tab} onPick={pick} />;

  const page = useRef<HTMLDivElement>(null);
  const key = pageKey(tab, focus);
  useLayoutEffect(() => {
    if (page.current) page.current.scrollTop = 0;
  }, [key]);

  if (tab === "create") {
    return (
      <div className="vh-hub create">
        <StudioView key={inst} kind="video" chatId={chatId} seed={seed} onGo={onGo} tabs={bar} />
      </div>
    );
  }
  const label = HUB_TABS.find(([id]) => id === tab)?.[1] ?? "Видео";
  const jobId = focus && focus.tab === tab ? focus.id : null;
  const scrollTop = () => page.current?.scrollTo({ top: 0 });
  // Tools whose pages come in later updates show a placeholder; each page is keyed by its tab and job.
  let body: ReactNode;
  if (tab === "clips") body = <ClipsView key={key} jobId={jobId} onScrollTop={scrollTop} />;
  else if (tab === "brand") body = <BrandKitView />;
  else if (tab === "dub") body = <DubView key={key} jobId={jobId} onScrollTop={scrollTop} />;
  else if (tab === "series") body = <SeriesView key={key} onOpenJob={(id) => onTab("director", null, id)} />;
  else if (tab === "director")
    body = (
      <DirectorView key={key} jobId={jobId} heroId={jobId ? null : (hero ?? null)} onScrollTop={scrollTop} />
    );
  else if (tab === "my") {
    body = (
      <VideoLibrary
        key={inst}
        onCreate={() => pick("create")}
        onOpenChat={(id) => {
          setFocus(null);
          onTab("create", id);
        }}
        onOpenTool={(source, id) => onTab(source === "studio" ? "create" : source, null, id)}
      />
    );
  } else body = <ToolLater key={key} label={label} jobId={jobId} />;
  return (
    <div className="vh-hub">
      <header className="vh-hubhead" {...{ [DRAG_REGION_ATTR]: "" }}>
        {bar}
      </header>
      <div className="vh-hubpage" ref={page}>
        {body}
      </div>
    </div>
  );
}

/** The hub as the main shell hosts it for the view kind "video". */
export function VideoScreen({ view, chatId, seed, instanceKey, onTab, onGo }: HostedViewProps) {
  return (
    <VideoHub
      tab={view.tab ?? "create"}
      chatId={chatId}
      seed={seed && typeof seed === "object" ? (seed as StudioSeed) : null}
      inst={instanceKey}
      hero={view.hero ?? null}
      job={view.job ?? null}
      onTab={onTab}
      onGo={(k, s) => onGo(k, s)}
    />
  );
}
