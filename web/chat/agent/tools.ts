// The browser tools offered to the service's agent, and the router that carries out one tool call in
// the agent browser and turns the outcome into the text the agent reads. The router keeps the
// page-side safety rules: nothing acts while the human has control, payments, purchases, form
// submissions and messages wait for the human's yes, secret fields are never typed into.
import {
  agentBrowserCall,
  agentBrowserOpen,
  agentBrowserScreenshot,
  agentBrowserWaitFor,
} from "../../core/desktop";

type Prop = { type: "string" | "number" | "boolean"; description: string; enum?: string[] };

export interface AgentToolDescriptor {
  name: string;
  description: string;
  input_schema: { type: "object"; properties: Record<string, Prop>; required: string[] };
}

const str = (description: string): Prop => ({ type: "string", description });
const num = (description: string): Prop => ({ type: "number", description });
const flag = (description: string): Prop => ({ type: "boolean", description });
const tool = (
  name: string,
  description: string,
  properties: Record<string, Prop> = {},
  required: string[] = [],
): AgentToolDescriptor => ({ name, description, input_schema: { type: "object", properties, required } });

export const agentTools: AgentToolDescriptor[] = [
  tool(
    "browser_open",
    "Открыть адрес в браузере (http или https). Без протокола - https://. Дождётся загрузки страницы. Открывает в текущей вкладке; new_tab - в новой (прежняя страница останется у человека).",
    { url: str("Адрес страницы"), new_tab: flag("Открыть в новой вкладке") },
    ["url"],
  ),
  tool(
    "browser_read",
    "Прочитать открытую страницу: адрес, заголовок, текст и список элементов, с которыми можно работать, с номерами [id]. Читай заново после каждого перехода или изменения страницы.",
    { max_chars: num("Сколько знаков текста страницы вернуть, 1000-30000 (по умолчанию 12000)") },
  ),
  tool(
    "browser_click",
    "Нажать на элемент: по номеру из browser_read (target) или по координатам x, y на последнем снимке browser_screenshot. Оплата, покупка, отправка форм и сообщений - только с подтверждением человека.",
    {
      target: str("Номер элемента из browser_read, например 12"),
      x: num("Координата x на снимке экрана"),
      y: num("Координата y на снимке экрана"),
      label: str("Что нажимаешь: подпись кнопки или ссылки (для журнала и проверки безопасности)"),
    },
    ["label"],
  ),
  tool(
    "browser_type",
    "Ввести текст в поле по номеру из browser_read. Пароли, коды и данные карт агент не вводит - их вводит человек.",
    {
      target: str("Номер поля из browser_read"),
      text: str("Текст"),
      label: str("Что за поле: подпись или подсказка"),
      submit: flag("Нажать Enter и отправить форму после ввода (спросит человека)"),
      append: flag("Дописать к уже введённому, а не заменить"),
    },
    ["target", "text", "label"],
  ),
  tool("browser_scroll", "Прокрутить страницу или область.", {
    direction: { type: "string", description: "Куда", enum: ["down", "up", "top", "bottom"] },
    amount: num("На сколько экранов (0.2-5, по умолчанию 0.8)"),
    target: str("Номер прокручиваемой области (необязательно)"),
  }),
  tool(
    "browser_screenshot",
    "Снимок видимой части страницы (JPEG). Нужен, когда важны вёрстка, картинки или элемент не нашёлся в списке. Координаты на снимке - для browser_click.",
  ),
  tool("browser_back", "Назад на предыдущую страницу."),
  tool("browser_wait", "Подождать загрузку страницы или появление текста на ней (до 15 секунд).", {
    ms: num("Сколько ждать, мс (по умолчанию 3000)"),
    text: str("Дождаться появления этого текста (необязательно)"),
  }),
];

export const PAYMENT_WORDS =
  /оплат|оплачив|купить|покупк|заказать|оформить заказ|buy|purchase|checkout|place order|pay\b/i;
export const SEND_WORDS =
  /отправить|опубликовать|разместить|подтвердить|подписать|удалить|submit|publish|confirm|delete|send\b|post\b/i;

export interface AgentToolCall {
  id: string;
  name: string;
  input: Record<string, unknown>;
  confirm?: string;
}

export interface AgentToolResult {
  id: string;
  content?: string;
  error?: string;
  denied?: true;
  image?: string;
}

export interface AgentToolContext {
  shot: { scale: number } | null;
  confirm(what: string, detail: string): Promise<boolean>;
  waitHuman(): Promise<void>;
}

export type AgentLogStatus = "pending" | "ok" | "error" | "blocked" | "denied";

export const STEP_MARKS: Record<AgentLogStatus, string> = {
  pending: "…",
  ok: "✓",
  error: "!",
  blocked: "×",
  denied: "×",
};

const textOf = (v: unknown): string => (v === undefined || v === null ? "" : String(v));
const firstChars = (s: string, n: number) => Array.from(s).slice(0, n).join("");

/** The step line of a tool call in the step logs: the tool's verb and a detail. */
export function describeAgentStep(name: string, input: Record<string, unknown> = {}): string {
  const withDetail = (verb: string, detail: string) => (detail ? verb + " " + detail : verb);
  switch (name) {
    case "browser_open":
      return withDetail("Открываю", textOf(input.url));
    case "browser_read":
      return "Читаю страницу";
    case "browser_click": {
      const what = textOf(input.label) || textOf(input.target);
      return withDetail("Нажимаю", what ? "«" + what + "»" : "");
    }
    case "browser_type": {
      const label = textOf(input.label);
      return withDetail(
        "Ввожу текст",
        "«" + firstChars(textOf(input.text), 60) + "»" + (label ? " в «" + label + "»" : " в поле"),
      );
    }
    case "browser_scroll": {
      const where = { up: "вверх", top: "в начало", bottom: "в конец" }[textOf(input.direction)] ?? "вниз";
      return withDetail("Прокручиваю", where);
    }
    case "browser_screenshot":
      return "Снимок страницы";
    case "browser_back":
      return "Назад";
    case "browser_wait":
      return withDetail("Жду загрузку", input.text ? "«" + textOf(input.text) + "»" : "");
    default:
      return name;
  }
}

/** A positive number from the input, else the fallback (missing, zero or not a number). */
function numberOr(v: unknown, fallback: number): number {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() ? Number(v) : NaN;
  return Number.isFinite(n) && n !== 0 ? n : fallback;
}

/** Waits for the page to settle after acting; null when the wait failed. */
export async function agentBrowserWait(ms: number): Promise<Record<string, unknown> | null> {
  try {
    return await agentBrowserWaitFor(ms, null);
  } catch {
    return null;
  }
}

const nowAt = (page: Record<string, unknown> | null) =>
  textOf(page?.url) + (page?.title ? " - «" + textOf(page.title) + "»" : "");

const scrollOf = (page: Record<string, unknown>) =>
  `${textOf(page.scrollY)} из ${Math.max(0, Number(page.height) - Number(page.vh) || 0)} px`;

const errorText = (e: unknown): string =>
  e instanceof Error ? e.message : typeof e === "string" ? e : (JSON.stringify(e) ?? String(e));

async function run(call: AgentToolCall, ctx: AgentToolContext): Promise<AgentToolResult> {
  const { id } = call;
  const input = call.input ?? {};
  const ok = (content: string): AgentToolResult => ({ id, content });
  await ctx.waitHuman();
  switch (call.name) {
    case "browser_open": {
      const opened = await agentBrowserOpen(textOf(input.url), input.new_tab === true);
      const page = await agentBrowserWait(15000);
      let text = "Открыто: " + textOf(page?.url || opened?.url);
      if (page?.title) text += " - «" + textOf(page.title) + "»";
      if (opened?.readOnly)
        text += "\nЭтот сайт - только для просмотра: нажимать и вводить здесь агенту нельзя.";
      return ok(text + "\nДальше - browser_read.");
    }
    case "browser_read": {
      const page = await agentBrowserCall("read", { maxChars: numberOr(input.max_chars, 12000) });
      const elements = textOf(page.elements);
      return ok(
        [
          "Адрес: " + textOf(page.url),
          "Заголовок: " + textOf(page.title),
          "Прокрутка: " +
            scrollOf(page) +
            (page.readOnly ? "\nСайт только для просмотра - нажимать и вводить нельзя." : ""),
          "",
          "Элементы (" + textOf(page.count) + "):",
          elements || "(нет)",
          "",
          "Текст страницы:",
          textOf(page.text),
        ].join("\n"),
      );
    }
    case "browser_click": {
      const target = input.target
        ? { target: textOf(input.target) }
        : {
            x: Math.round(Number(input.x) * (ctx.shot?.scale ?? 1)),
            y: Math.round(Number(input.y) * (ctx.shot?.scale ?? 1)),
          };
      const el = await agentBrowserCall("inspect", target);
      const label = textOf(input.label);
      const what = textOf(el.text) || label || textOf(el.tag);
      const words = what + " " + label;
      const question =
        call.confirm ||
        (PAYMENT_WORDS.test(words)
          ? "Похоже на оплату или покупку"
          : el.submit
            ? "Отправка формы"
            : SEND_WORDS.test(words)
              ? "Похоже на отправку или подтверждение"
              : "");
      if (question && !(await ctx.confirm(question, "Нажать «" + what + "»"))) return { id, denied: true };
      await ctx.waitHuman();
      await agentBrowserCall("click", target);
      const page = await agentBrowserWait(4000);
      return ok(
        "Нажато «" + what + "». Сейчас: " + nowAt(page) + ". Если страница изменилась - browser_read.",
      );
    }
    case "browser_type": {
      const target = textOf(input.target);
      const el = await agentBrowserCall("inspect", { target });
      if (el.secret)
        return {
          id,
          error:
            "Это поле для пароля, кода или данных карты - агент его не заполняет. Попроси человека: «Взять управление»",
        };
      const text = textOf(input.text);
      const field = textOf(el.text) || textOf(input.label) || "поле";
      const submit = input.submit === true;
      if (submit || call.confirm) {
        const detail = "Ввести «" + firstChars(text, 120) + "» в поле «" + field + "» и отправить";
        if (!(await ctx.confirm(call.confirm || "Отправка формы", detail))) return { id, denied: true };
      }
      await ctx.waitHuman();
      await agentBrowserCall("type", { target, text, submit, append: input.append === true });
      if (submit) await agentBrowserWait(4000);
      return ok("Введено в «" + field + "»" + (submit ? " и отправлено" : "") + ".");
    }
    case "browser_scroll": {
      const args: Record<string, unknown> = {
        direction: textOf(input.direction) || "down",
        amount: numberOr(input.amount, 0.8),
      };
      if (input.target) args.target = textOf(input.target);
      const page = await agentBrowserCall("scroll", args);
      return ok(
        "Прокручено: " +
          scrollOf(page) +
          ". Номера элементов прежние, но новые элементы видны только после browser_read.",
      );
    }
    case "browser_screenshot": {
      const shot = await agentBrowserScreenshot(1280);
      ctx.shot = { scale: Number(shot.vw) / Math.max(1, Number(shot.width)) };
      return {
        id,
        image: shot.image,
        content: `Снимок ${shot.width}×${shot.height} точек. Координаты для browser_click - в точках этого снимка.`,
      };
    }
    case "browser_back": {
      await agentBrowserCall("back");
      const page = await agentBrowserWait(8000);
      return ok("Назад. Сейчас: " + nowAt(page));
    }
    case "browser_wait": {
      const text = textOf(input.text) || null;
      const page = await agentBrowserWaitFor(numberOr(input.ms, 3000), text);
      if (text)
        return ok(page.found ? "Текст «" + text + "» появился" : "Текст «" + text + "» так и не появился");
      return ok("Страница загружена: " + textOf(page.url));
    }
    default:
      return { id, error: "Нет инструмента " + call.name };
  }
}

/** Carries out one tool call; never throws: a failure becomes an error result with its text. */
export async function runAgentTool(call: AgentToolCall, ctx: AgentToolContext): Promise<AgentToolResult> {
  try {
    return await run(call, ctx);
  } catch (e) {
    return { id: call.id, error: errorText(e) };
  }
}
