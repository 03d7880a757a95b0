// Page tests of the chat against the stand-in service: a signed-in client, the toasts shown, and
// the request log with the JSON bodies as sent.
import { cleanup } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";
import { configureClient, resetClientState, setToken } from "../service/api";
import { startStandin, type TestStandin } from "./standin";

export interface LoggedRequest {
  method: string;
  path: string;
  status: number;
  /** When the stand-in took the request and when it had answered (ms since the epoch). */
  time: number;
  endTime?: number;
  json?: Record<string, unknown> | null;
}

export interface ChatStandin extends TestStandin {
  /** Resets the stand-in, signs a user in and hands the token to the client. */
  signIn(email?: string): Promise<string>;
  log(): Promise<LoggedRequest[]>;
  script(spec: Record<string, unknown>): Promise<void>;
}

export async function startChatStandin(): Promise<ChatStandin> {
  const s = await startStandin();
  const post = async (path: string, body: unknown, headers: Record<string, string> = {}) =>
    s.transport(path, {
      method: "POST",
      headers: { "Content-Type": "application/json", ...headers },
      body: JSON.stringify(body),
    });
  return {
    ...s,
    async signIn(email = "anna@example.org") {
      await s.control("POST", "/__standin/reset");
      resetClientState();
      configureClient({ transport: s.transport });
      const { devCode } = (await (await post("/api/auth/code", { email })).json()) as { devCode: string };
      const verified = await post("/api/auth/verify", { email, code: devCode });
      const cookie = /qelt_s=([^;]+)/.exec(verified.headers.get("set-cookie") ?? "")?.[1] ?? "";
      const reply = await s.transport("/api/auth/token", {
        headers: { Authorization: "Bearer " + decodeURIComponent(cookie) },
      });
      const { token } = (await reply.json()) as { token: string };
      await setToken(token);
      await s.control("DELETE", "/__standin/log");
      return token;
    },
    async log() {
      return ((await s.control("GET", "/__standin/log")) as { requests: LoggedRequest[] }).requests;
    },
    async script(spec) {
      await s.control("POST", "/__standin/script", spec);
    },
  };
}

/** Collects the texts of the page's toasts until `stop` is called. */
export function collectToasts(): { texts: unknown[]; stop(): void } {
  const texts: unknown[] = [];
  const on = (e: Event) => texts.push((e as CustomEvent).detail);
  window.addEventListener("toast", on);
  return { texts, stop: () => window.removeEventListener("toast", on) };
}

/**
 * Signs a user in for a page test in the desktop setting: the desktop client sends to the shell's
 * service origin (https://app.localhost), which here is the stand-in.
 */
export async function signInDesktop(s: ChatStandin): Promise<string> {
  const token = await s.signIn();
  configureClient({
    transport: (url, init) => fetch(url.replace("https://app.localhost", s.origin), init),
  });
  return token;
}

export interface SignedInSuite {
  s: ChatStandin;
  /** The signed-in user's token, for requests a test sends itself. */
  token: string;
  toasts: ReturnType<typeof collectToasts>;
}

/**
 * The hooks of a test file that drives screens against the stand-in: one stand-in for the file, a
 * fresh sign-in and toast record before each test, the screen unmounted after it. The fields are set
 * by the hooks, so a test reads them inside its own body.
 */
export function signedInSuite(): SignedInSuite {
  const suite = {} as SignedInSuite;
  beforeAll(async () => {
    suite.s = await startChatStandin();
  });
  afterAll(() => suite.s.stop());
  beforeEach(async () => {
    suite.token = await suite.s.signIn();
    suite.toasts = collectToasts();
  });
  afterEach(() => {
    suite.toasts.stop();
    cleanup();
  });
  return suite;
}
