import { lazy, Suspense } from "react";
import { createRoot } from "react-dom/client";
import "../core/ui/tokens.css";
import "../core/ui/shell.css";
import { registerSoloChat, registerView, registerVoiceMode, type HostedViewProps } from "../core/ui/AppView";
import { AppRoot, startPage } from "../core/ui/AppRoot";
import { ChatScreen, SoloChatWindow, VoiceMode } from "../chat";
import {
  ArenaView,
  AssistantsView,
  DocumentsView,
  NotesView,
  ProjectsView,
  SlidesView,
  SolveView,
  TasksView,
  TemplatesView,
  TrackView,
  TranscribeView,
} from "../work";
import { HeroesScreen, LibraryScreen, StudioScreen, VideoScreen } from "../studio";
import { SitesScreen } from "../sites";

// The main window's page: the shell, with the screens of the feature folders registered as views
// before the first render. A kind without a screen shows a notice that names it.
registerView("chat", ChatScreen);
registerView("docs", DocumentsView);
registerView("projects", ProjectsView);
registerView("notes", NotesView);
registerView("tasks", TasksView);
registerView("transcribe", TranscribeView);
registerView("slides", SlidesView);
registerView("assistants", AssistantsView);
registerView("library", TemplatesView);
registerView("arena", ArenaView);
registerView("solve", SolveView);
registerView("track", TrackView);
registerView("studio", StudioScreen);
registerView("video", VideoScreen);
registerView("heroes", HeroesScreen);
registerView("media", LibraryScreen);
registerView("sites", SitesScreen);
// The code workspace brings the editor with its languages: its chunk loads when it is first opened.
const CodeWorkspace = lazy(() => import("../code").then((m) => ({ default: m.CodeWorkspace })));
function CodeScreen(props: HostedViewProps) {
  return (
    <Suspense fallback={<div className="code-ws" />}>
      <CodeWorkspace {...props} />
    </Suspense>
  );
}
registerView("code", CodeScreen);
registerVoiceMode(VoiceMode);
registerSoloChat(SoloChatWindow);
startPage();
createRoot(document.getElementById("root")!).render(<AppRoot />);
