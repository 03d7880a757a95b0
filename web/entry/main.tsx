import { lazy, Suspense, type ComponentType, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import "../core/ui/tokens.css";
import "../core/ui/shell.css";
import {
  registerSoloChat,
  registerView,
  registerVoiceMode,
  type HostedView,
  type HostedViewProps,
} from "../core/ui/AppView";
import { AppRoot, startPage } from "../core/ui/AppRoot";
import { ChatScreen, SoloChatWindow, VoiceMode } from "../chat";

// The main window's page: the shell, with the screens of the feature folders registered as views
// before the first render. A kind without a screen shows a notice that names it. The page starts
// on the chat: the other screens' code loads when one of them is first opened, so that the first
// paint neither waits for it nor the page holds it before it is needed.
const work = () => import("../work");
const studio = () => import("../studio");
const sites = () => import("../sites");
const code = () => import("../code");

function later(load: () => Promise<ComponentType<HostedViewProps>>, fallback: ReactNode = null): HostedView {
  const Screen = lazy(() => load().then((screen) => ({ default: screen })));
  return function LaterScreen(props: HostedViewProps) {
    return (
      <Suspense fallback={fallback}>
        <Screen {...props} />
      </Suspense>
    );
  };
}

registerView("chat", ChatScreen);
registerView(
  "docs",
  later(() => work().then((m) => m.DocumentsView)),
);
registerView(
  "projects",
  later(() => work().then((m) => m.ProjectsView)),
);
registerView(
  "notes",
  later(() => work().then((m) => m.NotesView)),
);
registerView(
  "tasks",
  later(() => work().then((m) => m.TasksView)),
);
registerView(
  "transcribe",
  later(() => work().then((m) => m.TranscribeView)),
);
registerView(
  "slides",
  later(() => work().then((m) => m.SlidesView)),
);
registerView(
  "assistants",
  later(() => work().then((m) => m.AssistantsView)),
);
registerView(
  "library",
  later(() => work().then((m) => m.TemplatesView)),
);
registerView(
  "arena",
  later(() => work().then((m) => m.ArenaView)),
);
registerView(
  "solve",
  later(() => work().then((m) => m.SolveView)),
);
registerView(
  "track",
  later(() => work().then((m) => m.TrackView)),
);
registerView(
  "studio",
  later(() => studio().then((m) => m.StudioScreen)),
);
registerView(
  "video",
  later(() => studio().then((m) => m.VideoScreen)),
);
registerView(
  "heroes",
  later(() => studio().then((m) => m.HeroesScreen)),
);
registerView(
  "media",
  later(() => studio().then((m) => m.LibraryScreen)),
);
registerView(
  "sites",
  later(() => sites().then((m) => m.SitesScreen)),
);
// The code workspace brings the editor with its languages.
registerView(
  "code",
  later(() => code().then((m) => m.CodeWorkspace), <div className="code-ws" />),
);
registerVoiceMode(VoiceMode);
registerSoloChat(SoloChatWindow);
startPage();
createRoot(document.getElementById("root")!).render(<AppRoot />);
