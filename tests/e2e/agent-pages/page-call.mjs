// The page call as the host makes it, for running the agent's page script in a browser under test:
// the script's bytes as the host embeds them (the source file less its last line break), applied to
// the operation, its arguments as JSON and the attribute name, and the answer decoded as the host
// decodes it.
import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

export const pageScript = readFileSync(resolve(here, "../../../src/browser/page_script.js"), "utf8").replace(
  /\n$/,
  "",
);

export function callScript(op, args, attr) {
  return `(${pageScript})(${JSON.stringify(op)},${JSON.stringify(args)},${JSON.stringify(attr)})`;
}

/** The page's answer text as {ok: true, v} or {ok: false, error}, by the host's decoding rules. */
export function decode(text) {
  if (typeof text !== "string") return { ok: false, error: "Страница не ответила на запрос агента" };
  const answer = JSON.parse(text);
  if (answer && typeof answer === "object" && !Array.isArray(answer)) {
    if (answer.ok === true) return { ok: true, v: answer.v ?? null };
    if (typeof answer.error === "string") return { ok: false, error: answer.error };
  }
  return { ok: false, error: "Ошибка на странице" };
}
