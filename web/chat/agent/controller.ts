// The agent of one chat screen: on or off, the run's status and step log, the human takeover, the
// pending question to the human, and the browser panel's open state and tabs. The run itself is
// runAgent; the chat screen turns its events into messages.
import {
  agentBrowserHuman,
  agentBrowserShow,
  agentBrowserTab,
  onAgentBrowser,
  type AgentTabsState,
} from "../../core/desktop";
import { showToast } from "../../core/events";
import type { StreamEvent } from "../../core/service/stream";
import { Store } from "../../core/state/store";
import { readStorage, writeStorage } from "../../core/ui/prefs";
import { agentSettings, runAgent, stopAgentRun, type AgentCallStatus } from "./run";
import type { AgentToolCall, AgentToolContext } from "./tools";

export type AgentRunStatus = "idle" | "working" | "human" | "done" | "stopped" | "error" | "paused";

export const AGENT_STATUS_TEXT: Record<AgentRunStatus, string> = {
  idle: "Агент готов к задаче",
  working: "Агент работает",
  human: "Управляете вы",
  done: "Задача выполнена",
  stopped: "Остановлено",
  error: "Прервалось с ошибкой",
  paused: "Агент на паузе - ждёт вашего решения",
};

export interface AgentLogEntry {
  id: string;
  name: string;
  input: Record<string, unknown>;
  status: AgentCallStatus;
  note: string;
  confirm?: string;
}

export interface AgentQuestion {
  what: string;
  detail: string;
}

export interface AgentState {
  on: boolean;
  open: boolean;
  status: AgentRunStatus;
  log: AgentLogEntry[];
  question: AgentQuestion | null;
  tabs: AgentTabsState;
  hints: Record<string, string>;
  /** Whether the service should save on the chat's files (the note's switch). */
  economy: boolean;
}

/** Page-storage key of the economy flag: "1" or "0". */
export const ECONOMY_KEY = "qelt_agent_economy";
/** The agent's model when the selected one cannot run it. */
export const AGENT_FALLBACK_MODEL = "claude-sonnet-5.5";

export const EMPTY_TABS: AgentTabsState = { tabs: [], active: null, windowed: false };

// The panel's open state outlives a chat screen: the next one starts with what the last one set.
let panelOpen = false;

export function tabsOf(payload: Partial<AgentTabsState> | null | undefined): AgentTabsState {
  return {
    tabs: Array.isArray(payload?.tabs) ? payload.tabs : [],
    active: typeof payload?.active === "string" ? payload.active : null,
    windowed: payload?.windowed === true,
  };
}

/** The settings' hints by model id; entries that are not texts are dropped. */
function hintsOf(v: unknown): Record<string, string> {
  if (!v || typeof v !== "object") return {};
  return Object.fromEntries(Object.entries(v).filter((e): e is [string, string] => typeof e[1] === "string"));
}

/** The agent's state where there is none (code mode, the browser build): off and closed. */
export const NO_AGENT = new Store<Pick<AgentState, "on" | "open" | "status">>({
  on: false,
  open: false,
  status: "idle",
});

export interface AgentStartHandlers {
  onEvent?(event: StreamEvent): void;
  onLog?(messageId: string | null, entry: AgentLogEntry): void;
}

export class AgentController {
  readonly state = new Store<AgentState>({
    on: false,
    open: panelOpen,
    status: "idle",
    log: [],
    question: null,
    tabs: EMPTY_TABS,
    hints: {},
    economy: readStorage(ECONOMY_KEY) === "1",
  });
  /** Sends the task "Продолжить" after a pause; the chat screen sets it. */
  onContinue: (() => void) | null = null;

  private stopFlag = false;
  private runId: string | null = null;
  private human = false;
  private humanWaiters: (() => void)[] = [];
  private answer: ((yes: boolean) => void) | null = null;

  get on(): boolean {
    return this.state.get().on;
  }

  get busy(): boolean {
    const s = this.state.get().status;
    return s === "working" || s === "human";
  }

  get open(): boolean {
    return this.state.get().open;
  }

  /** Lists the tabs and follows the agent browser's events; returns the unsubscribe. */
  attach(): () => void {
    agentBrowserTab("list").then(
      (t) => this.setTabs(t),
      () => {},
    );
    let stop: (() => void) | null = null;
    let gone = false;
    void onAgentBrowser((p) => {
      if (p.kind === "tabs") this.setTabs(p);
      else if (p.kind === "open") this.setOpen(true);
      else if (p.kind === "closed" && this.human) this.giveBack();
    }).then((un) => (gone ? un() : (stop = un)));
    return () => {
      gone = true;
      stop?.();
    };
  }

  setTabs(t: Partial<AgentTabsState>): void {
    this.state.patch({ tabs: tabsOf(t) });
  }

  setOpen(open: boolean): void {
    panelOpen = open;
    this.state.patch({ open });
  }

  togglePanel(): void {
    this.setOpen(!this.open);
  }

  /** Switches the agent on (after checking the settings) or off. */
  async toggle(): Promise<void> {
    if (this.on) {
      this.state.patch({ on: false });
      return;
    }
    try {
      const s = await agentSettings(true);
      if (s.needLogin) {
        showToast(s.reason || "Войдите в аккаунт");
        return;
      }
      this.state.patch({ hints: hintsOf(s.hints), on: true });
      this.setOpen(true);
    } catch (e) {
      showToast(e instanceof Error && e.message ? e.message : "Агент сейчас недоступен");
    }
  }

  get economy(): boolean {
    return this.state.get().economy;
  }

  setEconomy(on: boolean): void {
    writeStorage(ECONOMY_KEY, on ? "1" : "0");
    this.state.patch({ economy: on });
  }

  private setStatus(status: AgentRunStatus): void {
    this.state.patch({ status });
  }

  /** Runs a task; the final status is kept in the state. */
  async start(
    startBody: Record<string, unknown>,
    { onEvent, onLog }: AgentStartHandlers = {},
  ): Promise<void> {
    this.stopFlag = false;
    this.runId = null;
    this.state.patch({ log: [], question: null, status: "working" });
    this.setOpen(true);
    let messageId: string | null = null;
    const ctx: AgentToolContext = {
      shot: null,
      confirm: (what, detail) => this.confirm(what, detail),
      waitHuman: () => this.waitHuman(),
    };
    const onCall = (call: AgentToolCall, status: AgentCallStatus, note: string) => {
      const entry: AgentLogEntry = { id: call.id, name: call.name, input: call.input, status, note };
      if (call.confirm) entry.confirm = call.confirm;
      this.state.update((s) => {
        const i = s.log.findIndex((e) => e.id === entry.id);
        const log = i < 0 ? [...s.log, entry] : s.log.map((e, j) => (j === i ? entry : e));
        return { ...s, log };
      });
      onLog?.(messageId, entry);
    };
    try {
      const final = await runAgent({
        start: startBody,
        ctx,
        stopped: () => this.stopFlag,
        onRun: (id) => (this.runId = id),
        onCall,
        onEvent: (ev) => {
          if (ev.e === "start" && typeof ev.id === "string") messageId = ev.id;
          onEvent?.(ev);
        },
      });
      this.setStatus(this.stopFlag ? "stopped" : final);
    } catch (e) {
      this.setStatus("error");
      showToast(e instanceof Error && e.message ? e.message : "Агент прервался");
      throw e;
    } finally {
      if (this.human) this.giveBack();
      this.answer = null;
      this.state.patch({ question: null });
    }
  }

  stop(): void {
    this.stopFlag = true;
    this.respond(false);
    if (this.human) this.giveBack();
    if (this.runId) stopAgentRun(this.runId);
  }

  /** "Взять управление": the agent's commands wait until control is given back. */
  takeControl(): void {
    this.human = true;
    void agentBrowserHuman(true);
    this.setStatus("human");
  }

  /** "Вернуть агенту". */
  giveBack(): void {
    this.human = false;
    void agentBrowserHuman(false);
    const waiters = this.humanWaiters;
    this.humanWaiters = [];
    for (const w of waiters) w();
    if (this.state.get().status === "human") this.setStatus("working");
  }

  waitHuman(): Promise<void> {
    if (!this.human || this.stopFlag) return Promise.resolve();
    return new Promise((done) => this.humanWaiters.push(done));
  }

  /** Asks the human in the panel; resolves true for "Разрешить". */
  async confirm(what: string, detail: string): Promise<boolean> {
    if (this.stopFlag) return false;
    this.setOpen(true);
    await agentBrowserShow();
    return new Promise<boolean>((done) => {
      this.answer?.(false);
      this.answer = done;
      this.state.patch({ question: { what, detail } });
    });
  }

  /** The human's answer to the open question. */
  respond(yes: boolean): void {
    const answer = this.answer;
    this.answer = null;
    if (this.state.get().question) this.state.patch({ question: null });
    answer?.(yes);
  }

  /** Closing the browser from the panel: the agent goes off and its log is cleared. */
  resetAfterClose(): void {
    this.state.patch({ on: false, status: "idle", log: [] });
    this.setOpen(false);
  }
}
