// The agent's tool router and run loop in the desktop setting: the fake shell plays a small page
// (a field, a neutral button, an order button, a form's submit, a password field) and the run loop
// talks to the stand-in, whose request log shows what went to the service.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { ManualClock, sleep } from "../../core/service/clock";
import { overlapping, runPauses } from "../../core/testing/clock";
import { installFakeHost, type FakeHost } from "../../core/testing/fakeHost";
import type { ChatStandin } from "../../core/testing/signedIn";

type Tools = typeof import("./tools");
type Run = typeof import("./run");

let fake: FakeHost;
let tools: Tools;
let run: Run;
let s: ChatStandin;

// The page the fake shell plays: elements by number, and how often each was clicked.
const ELEMENTS: Record<string, Record<string, unknown>> = {
  "1": { tag: "input", text: "Имя", secret: false },
  "2": { tag: "button", text: "Найти", submit: false },
  "3": { tag: "button", text: "Оформить заказ", submit: false },
  "4": { tag: "button", text: "Готово", submit: true },
  "5": { tag: "input", text: "Пароль", secret: true },
  "6": { tag: "div", text: "Отправить", submit: false },
};
let clicks: Record<string, number>;
let pageElements: string;

function page(): Record<string, unknown> {
  return { url: "http://127.0.0.1:9/shop", title: "Магазин", scrollY: 0, height: 1800, vh: 600 };
}

let signIn: () => Promise<void>;

beforeAll(async () => {
  // The shell first: the host modules read it when they load.
  fake = installFakeHost();
  const { startChatStandin, signInDesktop } = await import("../../core/testing/signedIn");
  tools = await import("./tools");
  run = await import("./run");
  s = await startChatStandin();
  signIn = async () => void (await signInDesktop(s));
});
afterAll(() => s?.stop());

beforeEach(() => {
  clicks = {};
  pageElements = "[1] поле «Имя»\n[2] кнопка «Найти»";
  fake.calls.length = 0;
  fake.handlers = {
    agent_browser_open: ({ url }) => ({ url, readOnly: String(url).includes("bank") }),
    agent_browser_wait: ({ text }) => ({ ...page(), found: text === "Магазин" }),
    agent_browser_screenshot: () => ({ image: "data", width: 1280, height: 800, vw: 1600 }),
    agent_browser_call: ({ op, args }) => {
      const a = args as Record<string, unknown>;
      const key = String(a.target ?? "");
      switch (op) {
        case "read":
          return { ...page(), count: pageElements ? 2 : 0, elements: pageElements, text: "Кофе и чай" };
        case "inspect":
          if (a.x !== undefined) return { tag: "a", text: "" };
          if (!ELEMENTS[key]) throw "Элемент [" + key + "] не найден";
          return ELEMENTS[key];
        case "click":
          clicks[key || `${String(a.x)},${String(a.y)}`] = (clicks[key] ?? 0) + 1;
          return page();
        case "scroll":
          return { ...page(), scrollY: 480 };
        default:
          return page();
      }
    },
  };
});

const names = () => fake.calls.map((c) => c.name).filter((n) => n.startsWith("agent_"));

function ctx(answer = true) {
  const asked: [string, string][] = [];
  const c: import("./tools").AgentToolContext & { asked: typeof asked } = {
    shot: null,
    asked,
    confirm: async (what, detail) => {
      asked.push([what, detail]);
      return answer;
    },
    waitHuman: async () => {},
  };
  return c;
}

describe("tool descriptors and step lines", () => {
  test("eight tools in order, with their required fields", () => {
    expect(tools.agentTools.map((t) => [t.name, t.input_schema.required])).toEqual([
      ["browser_open", ["url"]],
      ["browser_read", []],
      ["browser_click", ["label"]],
      ["browser_type", ["target", "text", "label"]],
      ["browser_scroll", []],
      ["browser_screenshot", []],
      ["browser_back", []],
      ["browser_wait", []],
    ]);
    expect(Object.keys(tools.agentTools[3].input_schema.properties)).toEqual([
      "target",
      "text",
      "label",
      "submit",
      "append",
    ]);
    expect(tools.agentTools[4].input_schema.properties.direction.enum).toEqual([
      "down",
      "up",
      "top",
      "bottom",
    ]);
  });

  test.each([
    ["Купить билет", true, false],
    ["PAY now", true, false],
    ["Paypal", false, false],
    ["Оформить ЗАКАЗ", true, false],
    ["Send", false, true],
    ["Postcard", false, false],
    ["Удалить отзыв", false, true],
    ["Найти", false, false],
  ])("%s: payment %s, sending %s", (text, pay, send) => {
    expect([tools.PAYMENT_WORDS.test(text), tools.SEND_WORDS.test(text)]).toEqual([pay, send]);
  });

  test.each([
    ["browser_open", { url: "https://a.ru" }, "Открываю https://a.ru"],
    ["browser_read", {}, "Читаю страницу"],
    ["browser_click", { target: "7" }, "Нажимаю «7»"],
    ["browser_click", { target: "7", label: "Войти" }, "Нажимаю «Войти»"],
    ["browser_type", { text: "x".repeat(70) }, "Ввожу текст «" + "x".repeat(60) + "» в поле"],
    ["browser_type", { text: "кофе", label: "Поиск" }, "Ввожу текст «кофе» в «Поиск»"],
    ["browser_scroll", { direction: "top" }, "Прокручиваю в начало"],
    ["browser_scroll", {}, "Прокручиваю вниз"],
    ["browser_wait", { text: "Оплачено" }, "Жду загрузку «Оплачено»"],
    ["browser_wait", {}, "Жду загрузку"],
    ["foo", {}, "foo"],
  ])("%s %j reads %s", (name, input, line) => {
    expect(tools.describeAgentStep(name, input)).toBe(line);
  });
});

describe("the tool router", () => {
  test("open waits for the page and reports it, with the read-only note", async () => {
    const r = await tools.runAgentTool({ id: "a", name: "browser_open", input: { url: "bank.ru" } }, ctx());
    expect(names()).toEqual(["agent_browser_open", "agent_browser_wait"]);
    expect(fake.callsOf("agent_browser_open")[0]).toEqual({ url: "bank.ru", newTab: false });
    expect(fake.callsOf("agent_browser_wait")[0]).toEqual({ ms: 15000, text: null });
    expect(r.content).toBe(
      "Открыто: http://127.0.0.1:9/shop - «Магазин»\nЭтот сайт - только для просмотра: нажимать и вводить здесь агенту нельзя.\nДальше - browser_read.",
    );
  });

  test("read lists the elements, or (нет)", async () => {
    const r = await tools.runAgentTool({ id: "r", name: "browser_read", input: { max_chars: 0 } }, ctx());
    expect(fake.callsOf("agent_browser_call")[0]).toEqual({ op: "read", args: { maxChars: 12000 } });
    expect(r.content).toBe(
      "Адрес: http://127.0.0.1:9/shop\nЗаголовок: Магазин\nПрокрутка: 0 из 1200 px\n\nЭлементы (2):\n[1] поле «Имя»\n[2] кнопка «Найти»\n\nТекст страницы:\nКофе и чай",
    );
    pageElements = "";
    const empty = await tools.runAgentTool({ id: "r", name: "browser_read", input: {} }, ctx());
    expect(empty.content).toContain("Элементы (0):\n(нет)\n");
  });

  test.each([
    ["3", undefined, "Похоже на оплату или покупку"],
    ["4", undefined, "Отправка формы"],
    ["6", undefined, "Похоже на отправку или подтверждение"],
    ["2", "Точно?", "Точно?"],
  ])("a click on [%s] (confirm %s) asks %s; a refusal clicks nothing", async (target, confirm, question) => {
    const c = ctx(false);
    const r = await tools.runAgentTool(
      { id: "c", name: "browser_click", input: { target, label: "x" }, confirm },
      c,
    );
    expect(r).toEqual({ id: "c", denied: true });
    expect(c.asked).toEqual([[question, "Нажать «" + ELEMENTS[target].text + "»"]]);
    expect(clicks).toEqual({});
  });

  test("a neutral click acts at once; coordinates follow the last screenshot's scale", async () => {
    const c = ctx();
    const r = await tools.runAgentTool(
      { id: "c", name: "browser_click", input: { target: "2", label: "Найти" } },
      c,
    );
    expect(c.asked).toEqual([]);
    expect(r.content).toBe(
      "Нажато «Найти». Сейчас: http://127.0.0.1:9/shop - «Магазин». Если страница изменилась - browser_read.",
    );
    await tools.runAgentTool(
      { id: "x", name: "browser_click", input: { x: 101, y: 11, label: "ссылка" } },
      c,
    );
    const shot = await tools.runAgentTool({ id: "s", name: "browser_screenshot", input: {} }, c);
    expect(shot.content).toBe("Снимок 1280×800 точек. Координаты для browser_click - в точках этого снимка.");
    await tools.runAgentTool(
      { id: "y", name: "browser_click", input: { x: 101, y: 11, label: "ссылка" } },
      c,
    );
    const clicked = fake
      .callsOf("agent_browser_call")
      .filter((a) => a.op === "click")
      .map((a) => a.args);
    expect(clicked).toEqual([{ target: "2" }, { x: 101, y: 11 }, { x: 126, y: 14 }]);
  });

  test("typing: secret fields refused, confirm without submit asks and types without Enter", async () => {
    const c = ctx();
    const secret = await tools.runAgentTool(
      { id: "p", name: "browser_type", input: { target: "5", text: "1234" } },
      c,
    );
    expect(secret.error).toMatch(/^Это поле для пароля, кода или данных карты/);
    expect(fake.callsOf("agent_browser_call").map((a) => a.op)).toEqual(["inspect"]);
    const r = await tools.runAgentTool(
      {
        id: "t",
        name: "browser_type",
        input: { target: "1", text: "Анна", label: "имя" },
        confirm: "Отправить анкету?",
      },
      c,
    );
    expect(c.asked).toEqual([["Отправить анкету?", "Ввести «Анна» в поле «Имя» и отправить"]]);
    expect(fake.callsOf("agent_browser_call").at(-1)).toEqual({
      op: "type",
      args: { target: "1", text: "Анна", submit: false, append: false },
    });
    expect(r.content).toBe("Введено в «Имя».");
  });

  test("waiting, scrolling, failures and unknown tools become result texts", async () => {
    const c = ctx();
    const call = (name: string, input: Record<string, unknown> = {}) =>
      tools.runAgentTool({ id: "w", name, input }, c);
    expect((await call("browser_wait", { text: "Магазин" })).content).toBe("Текст «Магазин» появился");
    expect((await call("browser_wait", { text: "Нет" })).content).toBe("Текст «Нет» так и не появился");
    expect((await call("browser_wait")).content).toBe("Страница загружена: http://127.0.0.1:9/shop");
    expect(fake.callsOf("agent_browser_wait").at(-1)).toEqual({ ms: 3000, text: null });
    expect((await call("browser_scroll", { amount: "x" })).content).toMatch(/^Прокручено: 480 из 1200 px\./);
    expect(fake.callsOf("agent_browser_call").at(-1)).toEqual({
      op: "scroll",
      args: { direction: "down", amount: 0.8 },
    });
    expect(await call("browser_click", { target: "99", label: "?" })).toEqual({
      id: "w",
      error: "Элемент [99] не найден",
    });
    expect(await call("foo")).toEqual({ id: "w", error: "Нет инструмента foo" });
  });

  test("nothing acts while the human has control, also between the question and the click", async () => {
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    let holding = false;
    const c = ctx();
    c.confirm = async () => {
      holding = true; // the human takes control while the question is open
      return true;
    };
    c.waitHuman = () => (holding ? held : Promise.resolve());
    const done = tools.runAgentTool(
      { id: "c", name: "browser_click", input: { target: "3", label: "Оформить заказ" } },
      c,
    );
    await sleep(20);
    expect(clicks).toEqual({});
    release();
    expect((await done).content).toMatch(/^Нажато «Оформить заказ»/);
    expect(clicks).toEqual({ "3": 1 });
  });
});

describe("the run loop against the service", () => {
  const agentPosts = async () =>
    (await s.log()).filter((r) => r.method === "POST" && r.path === "/api/agent").map((r) => r.json ?? {});

  test("a scenario runs its calls and posts the results in order", async () => {
    await signIn();
    const calls: [string, string, string][] = [];
    const final = await run.runAgent({
      start: {
        model: "claude-sonnet-5.5",
        content: "заполни url=http://127.0.0.1:9/shop field=1 text=Анна button=2",
        chatId: null,
      },
      ctx: ctx(),
      stopped: () => false,
      onCall: (c, status, note) => calls.push([c.name, status, note]),
    });
    expect(final).toBe("done");
    const posts = await agentPosts();
    expect((posts[0].tools as { name: string }[]).map((t) => t.name)).toEqual(
      tools.agentTools.map((t) => t.name),
    );
    const results = posts
      .slice(1)
      .map((p) => (p.toolResults as { content: string }[])[0].content.split("\n")[0]);
    expect(results).toEqual([
      "Открыто: http://127.0.0.1:9/shop - «Магазин»",
      "Адрес: http://127.0.0.1:9/shop",
      "Введено в «Имя».",
      expect.stringMatching(/^Нажато «Найти»/),
    ]);
    expect(names()).toEqual([
      "agent_browser_open",
      "agent_browser_wait",
      "agent_browser_call",
      "agent_browser_call",
      "agent_browser_call",
      "agent_browser_call",
      "agent_browser_call",
      "agent_browser_wait",
    ]);
    expect(calls.filter((c) => c[1] !== "pending").map((c) => c[1])).toEqual(["ok", "ok", "ok", "ok"]);
    expect(calls[1][2]).toBe("Открыто: http://127.0.0.1:9/shop - «Магазин»");
  });

  test("a refused payment posts denied; an unknown tool posts its error", async () => {
    await signIn();
    const notes: string[] = [];
    const c = ctx(false);
    await run.runAgent({
      start: { content: "оплати url=http://127.0.0.1:9/shop button=3" },
      ctx: c,
      stopped: () => false,
      onCall: (_c, status, note) => status !== "pending" && notes.push(note),
    });
    expect(c.asked[0][0]).toBe("Похоже на оплату или покупку");
    expect(notes.at(-1)).toBe("отклонено человеком");
    expect((await agentPosts()).at(-1)!.toolResults).toEqual([{ id: expect.any(String), denied: true }]);

    await run.runAgent({ start: { content: "неизвестный" }, ctx: ctx(), stopped: () => false });
    expect(((await agentPosts()).at(-1)!.toolResults as unknown[])[0]).toEqual({
      id: expect.any(String),
      error: "Нет инструмента foo",
    });
  });

  test("a lost results request is recovered by polling without clicking twice", async () => {
    await signIn();
    // The first results request goes through, the second (after the click) is lost once.
    await s.script({ method: "POST", path: "/api/agent", times: 2 });
    await s.script({ method: "POST", path: "/api/agent", drop: true });
    const clock = new ManualClock();
    const { value: final, pauses } = await runPauses(
      clock,
      run.runAgent({
        start: { content: "нажми url=http://127.0.0.1:9/shop button=2 label=Найти" },
        ctx: ctx(),
        stopped: () => false,
        clock,
      }),
    );
    expect(final).toBe("done");
    expect(clicks).toEqual({ "2": 1 });
    expect(pauses).toEqual([2000]);
    const posts = await agentPosts();
    expect(posts).toHaveLength(4);
    expect(posts[3].toolResults).toEqual(posts[2].toolResults);
  });

  test("a stop between rounds sends the stop request; an HTTP refusal is thrown", async () => {
    await signIn();
    let stop = false;
    const final = await run.runAgent({
      start: { content: "прочитай url=http://127.0.0.1:9/shop" },
      ctx: ctx(),
      stopped: () => stop,
      onCall: (_c, status) => status === "ok" && (stop = true),
    });
    expect(final).toBe("stopped");
    await sleep(50);
    expect((await agentPosts()).at(-1)).toEqual({ runId: expect.any(String), stop: true });
    await expect(run.runAgent({ start: { content: " " }, ctx: ctx(), stopped: () => false })).rejects.toThrow(
      "Опишите задачу",
    );
  });

  test("polling: 404 gives null, a stop ends it, a waiting reply is returned", async () => {
    await signIn();
    const clock = new ManualClock();
    const poll = (id: string, stopped: () => boolean) =>
      runPauses(clock, run.pollAgentRun(id, stopped, clock));
    expect((await poll("run-missing", () => false)).value).toBeNull();
    expect((await poll("run-missing", () => true)).value).toBeNull();
    let runId = "";
    await run.runAgent({
      start: { content: "неизвестный" },
      ctx: ctx(),
      stopped: () => true,
      onRun: (id) => (runId = id),
    });
    await sleep(50); // the stop request goes out in the background
    const { value: reply } = await poll(runId, () => false);
    expect(reply?.status).toBe("stopped");
    // The stopped poll asked nothing.
    expect((await s.log()).filter((r) => r.path.startsWith("/api/agent?")).map((r) => r.path)).toEqual([
      "/api/agent?runId=run-missing",
      "/api/agent?runId=" + runId,
    ]);
  });

  test("polling a run that stays running asks 90 times, one request at a time, then gives up", async () => {
    await signIn();
    await s.script({ method: "GET", path: "/api/agent", status: 200, body: { status: "running" }, times: 0 });
    const clock = new ManualClock();
    const { value, pauses } = await runPauses(
      clock,
      run.pollAgentRun("run-1", () => false, clock),
    );
    expect(value).toBeNull();
    expect(new Set(pauses)).toEqual(new Set([2000]));
    const asked = (await s.log()).filter((r) => r.path === "/api/agent?runId=run-1");
    expect(asked).toHaveLength(90);
    expect(overlapping(asked)).toEqual([]);
    expect(clock.pending).toBe(0);
  });
});
