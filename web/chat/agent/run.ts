// One agent run against the service: the task goes to POST /api/agent with the tool list, the
// streamed tool calls run one after another in the agent browser, and their results go back round
// after round until the service ends the run. A lost stream falls back to polling the run.
import { ApiError, api, apiRead } from "../../core/service/api";
import {
  bool,
  count,
  dict,
  isObject,
  list,
  obj,
  optional,
  record,
  shape,
  str,
  text,
} from "../../core/service/read";
import { pageClock, type Clock } from "../../core/service/clock";
import { startPoll } from "../../core/service/query";
import { apiStream, type StreamEvent } from "../../core/service/stream";
import { agentBrowserConfig } from "../../core/desktop";
import { inDesktop } from "../../core/host/transport";
import {
  agentTools,
  runAgentTool,
  type AgentToolCall,
  type AgentToolContext,
  type AgentToolResult,
} from "./tools";

export const MAX_AGENT_ROUNDS = 400;
const POLL_ATTEMPTS = 90;
const POLL_PAUSE_MS = 2000;

export type AgentFinal = "done" | "paused" | "stopped" | "error";
export type AgentCallStatus = "pending" | "ok" | "error" | "denied";

export interface AgentPollReply {
  status: string;
  pending?: unknown[];
  text?: string;
}

const readPollReply = shape({
  status: str,
  pending: optional(list(obj), undefined),
  text: optional(str, undefined),
});

export interface RunAgentOptions {
  start: Record<string, unknown>;
  ctx: AgentToolContext;
  stopped(): boolean;
  onRun?(runId: string): void;
  onCall?(call: AgentToolCall, status: AgentCallStatus, note: string): void;
  onEvent?(event: StreamEvent): void;
  /** The clock of the pauses between two polls (tests pass a manual one). */
  clock?: Clock;
}

/** A tool call from a stream event or a poll reply; null when it has no id or name. */
export function toolCallOf(v: unknown): AgentToolCall | null {
  if (!v || typeof v !== "object") return null;
  const o = v as Record<string, unknown>;
  if (typeof o.id !== "string" || typeof o.name !== "string") return null;
  const input =
    o.input && typeof o.input === "object" && !Array.isArray(o.input)
      ? (o.input as Record<string, unknown>)
      : {};
  const call: AgentToolCall = { id: o.id, name: o.name, input };
  if (typeof o.confirm === "string" && o.confirm) call.confirm = o.confirm;
  return call;
}

/**
 * Polls a run whose stream was lost, one request at a time: the first reply that is not
 * "running", or null once the run is gone (403/404), `stopped` holds or the attempts run out.
 */
export async function pollAgentRun(
  runId: string,
  stopped: () => boolean,
  clock: Clock = pageClock,
): Promise<AgentPollReply | null> {
  if (stopped()) return null;
  const reply = await startPoll<AgentPollReply | null, AgentPollReply | null>(
    async ({ signal }) =>
      stopped() ? null : apiRead("/api/agent?runId=" + encodeURIComponent(runId), readPollReply, { signal }),
    (reply, end) => {
      if (reply === null || reply.status !== "running") end.finish(reply);
    },
    { everyMs: POLL_PAUSE_MS, waitFirst: true, maxRounds: POLL_ATTEMPTS, clock },
  ).done;
  return reply ?? null;
}

/** Asks the service to stop the run, in the background. */
export function stopAgentRun(runId: string): void {
  void api("/api/agent", { body: { runId, stop: true } }).catch(() => {});
}

const firstLine = (text: string) => Array.from(text.split("\n")[0]).slice(0, 160).join("");

/**
 * Runs the agent until the service ends the run. Results are remembered by call id for the whole
 * run: when a results request is lost and the service asks for the same calls again, their stored
 * results are sent again instead of acting twice (no second click or form submit).
 */
export async function runAgent({
  start,
  ctx,
  stopped,
  onRun,
  onCall,
  onEvent,
  clock,
}: RunAgentOptions): Promise<AgentFinal> {
  let body: Record<string, unknown> = { ...start, tools: agentTools };
  let runId: string | null = null;
  const done = new Map<string, AgentToolResult>();
  const report = (call: AgentToolCall, status: AgentCallStatus, note = "") => onCall?.(call, status, note);

  for (let round = 0; round < MAX_AGENT_ROUNDS; round++) {
    let calls: AgentToolCall[] = [];
    // Set by the stream handler below (a closure, so the compiler cannot follow it).
    let final = null as "await" | "done" | "paused" | "error" | null;
    try {
      await apiStream("/api/agent", body, (ev) => {
        if (ev.e === "run" && typeof ev.runId === "string") {
          runId = ev.runId;
          onRun?.(ev.runId);
        } else if (ev.e === "tool_call") {
          const call = toolCallOf(ev);
          if (call) {
            calls.push(call);
            report(call, "pending");
          }
        } else if (ev.e === "await") final = "await";
        else if (ev.e === "done") final = ev.status === "paused" ? "paused" : "done";
        else if (ev.e === "error") final = "error";
        onEvent?.(ev);
      });
    } catch (e) {
      if (e instanceof ApiError || runId === null) throw e;
      // The stream was lost; the run lives on at the service and is polled below.
    }

    if (final === null && runId !== null) {
      const reply = await pollAgentRun(runId, stopped, clock);
      if (!reply) return stopped() ? "stopped" : "error";
      onEvent?.({ e: "snapshot", text: reply.text });
      if (reply.status === "waiting") {
        final = "await";
        calls = (reply.pending ?? []).map(toolCallOf).filter((c): c is AgentToolCall => c !== null);
        for (const c of calls) report(c, "pending");
      } else if (reply.status === "stopped" || reply.status === "error" || reply.status === "paused") {
        return reply.status;
      } else return "done";
    }
    if (final !== "await" || runId === null)
      return final === "error" ? "error" : final === "paused" ? "paused" : "done";
    if (stopped()) {
      stopAgentRun(runId);
      return "stopped";
    }

    const results: AgentToolResult[] = [];
    for (const call of calls) {
      if (stopped()) break;
      let result = done.get(call.id);
      if (!result) {
        result = await runAgentTool(call, ctx);
        done.set(call.id, result);
      }
      results.push(result);
      if (result.denied) report(call, "denied", "отклонено человеком");
      else if (result.error !== undefined) report(call, "error", result.error);
      else report(call, "ok", firstLine(result.content ?? ""));
    }
    if (stopped()) {
      stopAgentRun(runId);
      return "stopped";
    }
    body = { runId, toolResults: results };
  }
  return "error";
}

// ---- settings and the chat's files note --------------------------------------------------------------

export interface AgentSettings {
  needLogin?: boolean;
  reason?: string;
  hints?: Record<string, string>;
  readOnlyDomains?: string[];
}

let settings: Promise<AgentSettings> | null = null;

/** The agent's settings, fetched once and shared; `force` fetches afresh. */
export function agentSettings(force = false): Promise<AgentSettings> {
  if (!settings || force) {
    const read = shape({
      needLogin: optional(bool, undefined),
      reason: optional(str, undefined),
      hints: optional(dict(str), undefined),
      readOnlyDomains: optional(list(str), undefined),
    });
    const p = apiRead("/api/agent", read).then((s) => {
      if (inDesktop && s.readOnlyDomains?.length) void agentBrowserConfig(s.readOnlyDomains);
      return s;
    });
    settings = p;
    p.catch(() => {
      if (settings === p) settings = null;
    });
  }
  return settings;
}

/** The service's note about the chat's files, with the wording of its economy switch. */
export interface AgentFilesNote {
  count: number;
  text: string;
  toggle: string;
  note: string;
}

/** The chat files note (GET /api/agent?chatId=…); null when the service has none or sends no note. */
export async function agentFiles(chatId: string, signal?: AbortSignal): Promise<AgentFilesNote | null> {
  const reply = record(await api("/api/agent?chatId=" + encodeURIComponent(chatId), { signal }));
  if (!isObject(reply.files)) return null;
  const o = reply.files;
  return { count: count(o.count), text: text(o.text), toggle: text(o.toggle), note: text(o.note) };
}
