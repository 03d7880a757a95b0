// The browser agent (POST/GET /api/agent). A task starts a run that asks the page for browser tool
// calls round after round: each round streams `tool_call` events and `await`, the page posts the
// results with the run id, and the next round follows. The rounds come from a scenario that the
// task text names by its first word, with "key=value" words as its parameters:
//   открой url=U                                 open a page
//   прочитай url=U                               open it and read it
//   заполни url=U field=N text=T button=M        open, read, type T into field N, click M
//   нажми url=U button=N label=L                 open, click N
//   оплати url=U button=N                        open, click "Оформить заказ" (a payment step)
//   неизвестный                                  a tool the page does not have
// Any other task is answered at once without tools. A run is polled by its id and can be stopped.
import { HttpError, json, ndjson, readJson } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";
import { ownChat } from "./chats.mjs";
import { storeMessage } from "../lib/seed.mjs";

function paramsOf(words) {
  const params = {};
  for (const w of words) {
    const eq = w.indexOf("=");
    if (eq > 0) params[w.slice(0, eq)] = w.slice(eq + 1);
  }
  return params;
}

/** The rounds of a task: each a list of tool calls without ids. */
export function scenarioOf(content) {
  const words = String(content).trim().split(/\s+/);
  const p = paramsOf(words.slice(1));
  const url = p.url ?? "http://127.0.0.1/";
  const open = { name: "browser_open", input: { url } };
  switch (words[0]?.toLowerCase()) {
    case "открой":
      return [[open]];
    case "прочитай":
      return [[open], [{ name: "browser_read", input: {} }]];
    case "заполни":
      return [
        [open],
        [{ name: "browser_read", input: {} }],
        [
          {
            name: "browser_type",
            input: {
              target: p.field ?? "1",
              text: p.text ?? "Квелт",
              label: "Поле",
            },
          },
        ],
        [
          {
            name: "browser_click",
            input: { target: p.button ?? "2", label: p.label ?? "Кнопка" },
          },
        ],
      ];
    case "нажми":
      return [
        [open],
        [
          {
            name: "browser_click",
            input: { target: p.button ?? "1", label: p.label ?? "Кнопка" },
          },
        ],
      ];
    case "оплати":
      return [
        [open],
        [
          {
            name: "browser_click",
            input: { target: p.button ?? "1", label: "Оформить заказ" },
          },
        ],
      ];
    case "неизвестный":
      return [[{ name: "foo", input: {} }]];
    default:
      return [];
  }
}

/** Hints by model, shown above the composer while the agent is on. */
export const AGENT_HINTS = {
  "claude-sonnet-5.5":
    "Claude Sonnet 5.5 ведёт задачу по шагам: откроет сайты, сравнит и заполнит нужное, а важное согласует с вами.",
  "gpt-6.1": "GPT-6.1 быстрее на коротких задачах: найти, открыть, выписать.",
};

const plural = (n, one, few, many) => {
  const t = n % 10;
  const h = n % 100;
  if (t === 1 && h !== 11) return one;
  if (t >= 2 && t <= 4 && (h < 12 || h > 14)) return few;
  return many;
};

/** The note about the files a chat holds (its questions' attachments and its answers' media), or null. */
export function filesNote(chat) {
  const count = chat.messages.reduce(
    (n, m) => n + (m.role === "user" ? (m.attachments?.length ?? 0) : (m.media?.length ?? 0)),
    0,
  );
  if (!count) return null;
  return {
    count,
    text: `В чате ${count} ${plural(count, "файл", "файла", "файлов")} - агент прочитает их перед задачей.`,
    toggle: "Экономить: давать агенту только названия файлов",
    note: "Так задача стоит меньше, но агент не увидит, что внутри файлов.",
  };
}

function runs(store) {
  store.agentRuns ??= new Map();
  return store.agentRuns;
}

function ownRun(ctx, id) {
  const user = ctx.user();
  const run = runs(ctx.store).get(String(id));
  if (!run || run.userId !== user.id) throw new HttpError(404, "Задача агента не найдена");
  return run;
}

/** Streams the run's next round, or its end when the scenario is done. */
function streamRound(store, run, stream) {
  const answer = store.messages.get(run.messageId);
  if (run.round < run.rounds.length) {
    run.pending = run.rounds[run.round].map((c) => ({
      id: nextId(store, "tc"),
      ...c,
    }));
    run.round += 1;
    run.status = "waiting";
    for (const call of run.pending) stream.send({ e: "tool_call", ...call });
    stream.send({ e: "await" });
  } else {
    run.pending = [];
    run.status = "done";
    const text = run.rounds.length
      ? `Готово: шагов ${run.results.length}.`
      : "Задача понятна, действий в браузере не нужно.";
    run.text = text;
    if (answer) {
      answer.content = text;
      answer.status = "done";
    }
    stream.send({ e: "text", id: run.messageId, t: text });
    stream.send({ e: "done", status: "done" });
  }
  stream.end();
}

export const routes = [
  {
    method: "POST",
    path: "/api/agent",
    async handler(ctx) {
      const user = ctx.user();
      const body = await readJson(ctx.req);
      const store = ctx.store;

      if (body.runId !== undefined) {
        const run = ownRun(ctx, body.runId);
        if (body.stop === true) {
          if (run.status === "running" || run.status === "waiting") run.status = "stopped";
          run.pending = [];
          return json(ctx.res, 200, { ok: true });
        }
        if (run.status !== "waiting") throw new HttpError(409, "Задача агента уже завершена");
        const results = Array.isArray(body.toolResults) ? body.toolResults : [];
        const byId = new Map(results.filter((r) => r && typeof r.id === "string").map((r) => [r.id, r]));
        const missing = run.pending.filter((c) => !byId.has(c.id));
        if (missing.length) throw new HttpError(400, "Нет результата вызова " + missing[0].id);
        for (const c of run.pending) run.results.push(byId.get(c.id));
        run.status = "running";
        return streamRound(store, run, ndjson(ctx.res));
      }

      const content = typeof body.content === "string" ? body.content : "";
      if (!content.trim()) throw new HttpError(400, "Опишите задачу");
      let chat;
      const isNew = !body.chatId;
      if (isNew) {
        chat = {
          id: nextId(store, "c"),
          title: Array.from(content.trim()).slice(0, 40).join(""),
          kind: "chat",
          model_id: typeof body.model === "string" ? body.model : "",
          pinned: 0,
          private: body.private ? 1 : 0,
          assistant: null,
          projectId: typeof body.projectId === "string" ? body.projectId : null,
          updated_at: store.now(),
          userId: user.id,
          messages: [],
        };
        store.chats.set(chat.id, chat);
      } else {
        chat = ownChat(ctx, String(body.chatId));
        chat.updated_at = store.now();
      }
      const attachments = Array.isArray(body.attachments) ? body.attachments : [];
      const question = storeMessage(store, chat.id, { content, attachments });
      const answer = storeMessage(store, chat.id, {
        role: "assistant",
        model_id: chat.model_id,
        group_id: question.id,
        status: "streaming",
        params: { agent: { status: "running", log: [] } },
      });
      chat.messages.push(question, answer);
      const run = {
        id: nextId(store, "run"),
        userId: user.id,
        messageId: answer.id,
        rounds: scenarioOf(content),
        round: 0,
        status: "running",
        pending: [],
        results: [],
        text: "",
      };
      runs(store).set(run.id, run);

      const stream = ndjson(ctx.res);
      stream.send({
        e: "chat",
        chatId: chat.id,
        questionId: question.id,
        isNew,
        attachments,
      });
      stream.send({ e: "start", id: answer.id, model: chat.model_id });
      stream.send({ e: "run", runId: run.id });
      if (isNew) stream.send({ e: "title", chatId: chat.id, title: chat.title });
      streamRound(store, run, stream);
    },
  },
  {
    method: "GET",
    path: "/api/agent",
    handler(ctx) {
      const runId = ctx.query.get("runId");
      if (runId !== null) {
        const run = ownRun(ctx, runId);
        return json(ctx.res, 200, {
          status: run.status,
          pending: run.pending,
          text: run.text,
        });
      }
      const chatId = ctx.query.get("chatId");
      if (chatId !== null) return json(ctx.res, 200, { files: filesNote(ownChat(ctx, chatId)) });
      ctx.user();
      json(ctx.res, 200, { readOnlyDomains: [], hints: AGENT_HINTS });
    },
  },
];
