// The work tools' screens, as the page entries register them.
export { DocumentsView } from "./docs/DocumentsView";
export { ProjectsView } from "./projects/ProjectsView";
export { NotesView } from "./notes/NotesView";
export { TasksView } from "./tasks/TasksView";
export { TranscribeView } from "./transcribe/TranscribeView";
export { SlidesView } from "./slides/SlidesView";
export { AssistantsView } from "./assistants/AssistantsView";
export { TemplatesView } from "./templates/TemplatesView";
export { ArenaView } from "./arena/ArenaView";
export { SolveView } from "./solve/SolveView";
export { TrackView } from "./track/TrackView";
