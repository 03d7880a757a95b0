// Starts the stand-in service (plain HTTP on loopback, test control on) for page tests that talk to
// a real server, and gives them a transport for `configureClient`.
import { spawn, type ChildProcess } from "node:child_process";
import { resolve } from "node:path";
import type { Transport } from "../service/api";

export interface TestStandin {
  origin: string;
  port: number;
  /** Fetches page-relative paths ("/api/...") from this stand-in. */
  transport: Transport;
  control(method: string, path: string, body?: unknown): Promise<unknown>;
  stop(): Promise<void>;
}

const server = resolve(__dirname, "../../../tools/standin/server.mjs");

export function startStandin(port = 0): Promise<TestStandin> {
  const child: ChildProcess = spawn(process.execPath, [server, "--http", "--test", "--port", String(port)], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  return new Promise((ok, fail) => {
    let out = "";
    child.once("exit", (code) => fail(new Error("stand-in exited with " + code)));
    child.stdout!.on("data", (d: Buffer) => {
      out += d.toString();
      const m = /listening (\d+)/.exec(out);
      if (!m) return;
      const origin = `http://127.0.0.1:${m[1]}`;
      ok({
        origin,
        port: Number(m[1]),
        // The page's own fetch, made absolute: in a browser these paths resolve against the page.
        transport: (url, init) => fetch(new URL(url, origin), init),
        async control(method, path, body) {
          const r = await fetch(origin + path, {
            method,
            headers: body === undefined ? {} : { "Content-Type": "application/json" },
            body: body === undefined ? undefined : JSON.stringify(body),
          });
          return r.json();
        },
        stop: () =>
          new Promise<void>((done) => {
            if (child.exitCode !== null) return done();
            child.removeAllListeners("exit");
            child.once("exit", () => done());
            child.kill("SIGTERM");
          }),
      });
    });
  });
}
