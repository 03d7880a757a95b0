// The work tools' routes: projects, notes, scheduled tasks and slides.
import { routes as projects } from "./projects.mjs";
import { routes as notes } from "./notes.mjs";
import { routes as tasks } from "./tasks.mjs";
import { routes as slides } from "./slides.mjs";

export const routes = [...projects, ...notes, ...tasks, ...slides];
