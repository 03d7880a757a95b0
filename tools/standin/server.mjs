#!/usr/bin/env node
// The stand-in service: `node server.mjs [--port N] [--cert F --key F] [--http] [--test]
// [--dist DIR] [--test-files DIR]`. HTTPS by default, with the development CA's server
// certificate (scripts/dev-ca.sh); prints "listening <port>" once it accepts connections.
import { createServer as createHttps } from "node:https";
import { createServer as createHttp } from "node:http";
import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { createApp } from "./app.mjs";

const here = dirname(fileURLToPath(import.meta.url));

export function parseArgs(argv) {
  const caDir = process.env.QELT_DEV_CA_DIR || resolve(here, "../../build/dev-ca");
  const opts = {
    port: 8443,
    cert: resolve(caDir, "server.pem"),
    key: resolve(caDir, "server.key"),
    http: false,
    test: false,
    dist: resolve(here, "../../web/dist"),
    testFiles: null,
    host: "127.0.0.1",
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      const v = argv[++i];
      if (v === undefined) throw new Error(`${a} needs a value`);
      return v;
    };
    if (a === "--port") opts.port = Number(value());
    else if (a === "--cert") opts.cert = resolve(value());
    else if (a === "--key") opts.key = resolve(value());
    else if (a === "--http") opts.http = true;
    else if (a === "--test") opts.test = true;
    else if (a === "--dist") opts.dist = resolve(value());
    else if (a === "--test-files") opts.testFiles = resolve(value());
    else if (a === "--host") opts.host = value();
    else throw new Error(`unknown option ${a}`);
  }
  if (!Number.isInteger(opts.port) || opts.port < 0 || opts.port > 65535) throw new Error("bad --port");
  return opts;
}

export function startServer(opts) {
  const app = createApp({ dist: opts.dist, test: opts.test, secure: !opts.http, testFiles: opts.testFiles });
  const handler = (req, res) => {
    app.handle(req, res);
  };
  const server = opts.http
    ? createHttp(handler)
    : createHttps({ cert: readFileSync(opts.cert), key: readFileSync(opts.key) }, handler);
  // Streams may stay open for a long time; no idle limit of our own.
  server.requestTimeout = 0;
  server.headersTimeout = 60_000;
  server.keepAliveTimeout = 5_000;
  return new Promise((resolvePromise, reject) => {
    server.once("error", reject);
    server.listen(opts.port, opts.host, () => resolvePromise({ server, app, port: server.address().port }));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  let opts;
  try {
    opts = parseArgs(process.argv.slice(2));
  } catch (err) {
    console.error(`standin: ${err.message}`);
    process.exit(2);
  }
  startServer(opts).then(
    ({ server, port }) => {
      console.log(`listening ${port}`);
      const stop = () => {
        server.closeAllConnections?.();
        server.close(() => process.exit(0));
      };
      process.on("SIGTERM", stop);
      process.on("SIGINT", stop);
    },
    (err) => {
      console.error(`standin: ${err.message}`);
      process.exit(1);
    },
  );
}
