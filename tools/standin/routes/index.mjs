// Every route module of the stand-in, registered in this order. Each module exports `routes`: a
// list of {method, path, handler}; a path may hold ":name" segments and end in "/*".
import { routes as health } from "./health.mjs";
import { routes as auth } from "./auth.mjs";
import { routes as authExtra } from "./auth-extra.mjs";
import { routes as chats } from "./chats.mjs";
import { routes as chat } from "./chat.mjs";
import { routes as heroes } from "./heroes.mjs";
import { routes as chatActions } from "./chat-actions.mjs";
import { routes as files } from "./files.mjs";
import { routes as catalog } from "./catalog.mjs";
import { routes as transfers } from "./transfers.mjs";
import { routes as update } from "./update.mjs";
import { routes as memory } from "./memory.mjs";
import { routes as docs } from "./docs.mjs";
import { routes as siteIcon } from "./site-icon.mjs";
import { routes as sites } from "./sites.mjs";
import { routes as shell } from "./shell.mjs";
import { routes as studio } from "./studio.mjs";
import { routes as agent } from "./agent.mjs";
import { routes as work } from "./work.mjs";
import { routes as code } from "./code.mjs";
import { routes as voice } from "./voice.mjs";
import { routes as assistants } from "./assistants.mjs";
import { routes as arena } from "./arena.mjs";
import { routes as solve } from "./solve.mjs";
import { routes as videotools } from "./videotools.mjs";
import { routes as directorCast } from "./director-cast.mjs";
import { routes as director } from "./director.mjs";
import { routes as series } from "./series.mjs";

export const routeModules = [
  health,
  authExtra,
  auth,
  chats,
  chat,
  heroes,
  chatActions,
  files,
  catalog,
  transfers,
  update,
  memory,
  docs,
  siteIcon,
  sites,
  shell,
  studio,
  agent,
  work,
  code,
  voice,
  assistants,
  arena,
  solve,
  videotools,
  directorCast,
  series,
  // Last: its "/api/tools/director/:id" would take the fixed paths below that prefix.
  director,
];
