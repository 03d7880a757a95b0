import { json } from "../lib/http.mjs";

export const routes = [
  { method: "GET", path: "/api/health", handler: ({ res }) => json(res, 200, { ok: true }) },
];
