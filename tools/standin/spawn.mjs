// Starts the stand-in as a child process for tests and tools: resolves once it prints
// "listening <port>". The caller stops it with `stop()`.
import { spawn, execFileSync } from "node:child_process";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "../..");

/** Makes the development CA when it is missing and returns its folder. */
export function ensureDevCa() {
  return execFileSync("bash", [resolve(repoRoot, "scripts/dev-ca.sh")], { encoding: "utf8" }).trim();
}

export function spawnStandin(args = [], { env = process.env, timeoutMs = 15_000 } = {}) {
  const child = spawn(process.execPath, [resolve(here, "server.mjs"), ...args], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => {
    stderr += d;
    if (process.env.QELT_STANDIN_VERBOSE) process.stderr.write(d);
  });
  return new Promise((resolvePromise, reject) => {
    let out = "";
    const timer = setTimeout(() => {
      child.kill();
      reject(new Error(`stand-in did not start in time: ${stderr}`));
    }, timeoutMs);
    child.stdout.on("data", (d) => {
      out += d;
      const m = /listening (\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        const port = Number(m[1]);
        resolvePromise({
          port,
          child,
          stop: () =>
            new Promise((done) => {
              if (child.exitCode !== null) return done();
              child.once("exit", () => done());
              child.kill("SIGTERM");
            }),
        });
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`stand-in exited with ${code}: ${stderr}`));
    });
  });
}
