import { lazy, Suspense, type ComponentType, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import "../core/ui/tokens.css";
import "../core/ui/shell.css";
import { registerSoloChat, registerView, registerVoiceMode } from "../core/ui/AppView";
import { AppRoot, startPage } from "../core/ui/AppRoot";

// The main window's page: the shell, with the screens of the feature folders registered as views
// before the first render. A kind without a screen shows a notice that names it. Every screen's
// code, the chat's too, loads when the screen is first shown: the first paint (the boot screen,
// then the sign-in or the shell) waits for none of it, and the sign-in screen never loads the
// chat's Markdown, highlighting and sanitiser before someone has signed in.
const chat = () => import("../chat");
const work = () => import("../work");
const studio = () => import("../studio");
const sites = () => import("../sites");
const code = () => import("../code");

function later<P extends object>(
  load: () => Promise<ComponentType<P>>,
  fallback: ReactNode = null,
): ComponentType<P> {
  const Screen = lazy(() => load().then((screen) => ({ default: screen })));
  return function LaterScreen(props: P) {
    return (
      <Suspense fallback={fallback}>
        <Screen {...props} />
      </Suspense>
    );
  };
}

registerView(
  "chat",
  later(() => chat().then((m) => m.ChatScreen), <section className="chat-view" />),
);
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
registerVoiceMode(later(() => chat().then((m) => m.VoiceMode)));
registerSoloChat(later(() => chat().then((m) => m.SoloChatWindow)));
startPage();
createRoot(document.getElementById("root")!).render(<AppRoot />);
