// Every route module of the stand-in, registered in this order. Each module exports `routes`: a
// list of {method, path, handler}; a path may hold ":name" segments and end in "/*".
import { routes as health } from "./health.mjs";

export const routeModules = [health];
