// The message list as it renders answers: artefact cards in the text, the panel they open, follow-up
// chips, the merge row and the compaction divider, with a fixed list of messages.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { focusMessage } from "./focusHit";
import type { ChatMessage } from "../core/types";
import { testMessage } from "../core/testing/messages";
import { buildArtifactSeries } from "./artifacts";
import { ArtifactsPanel, previewDocument } from "./ArtifactsPanel";
import {
  FIRST_GROUPS,
  INPUT_PAUSE_MS,
  MORE_GROUPS,
  MessageList,
  OPEN_GROUPS,
  SETTLE_MS,
  type MessageActions,
} from "./MessageList";

afterEach(cleanup);

let seq = 0;
function msg(role: "user" | "assistant", content: string, extra: Partial<ChatMessage> = {}): ChatMessage {
  seq += 1;
  return testMessage("m" + seq, role, content, { created_at: seq, ...extra });
}

const python = (n: number) =>
  "```python\ndef area(w, h):\n" +
  Array.from({ length: n - 1 }, (_, i) => `    x${i} = w * h`).join("\n") +
  "\n```";
const PAGE = "```html\n<!doctype html>\n<html><head><title>Лендинг <b>жирный</b></title></head>\n<body>";

function actions(): MessageActions & { asked: string[] } {
  const asked: string[] = [];
  return {
    asked,
    onEdit: vi.fn(),
    onVersion: vi.fn(),
    onVariant: vi.fn(),
    onOther: vi.fn(),
    onMerge: vi.fn(),
    onAsk: (t) => asked.push(t),
    onQuote: vi.fn(),
    onNote: vi.fn(async () => true),
    onExport: vi.fn(),
  };
}

function List({
  messages,
  open = null,
  onOpen = () => {},
  busy = false,
}: {
  messages: ChatMessage[];
  open?: { series: string; key: string } | null;
  onOpen?: (series: string, v: number | null) => void;
  busy?: boolean;
}) {
  return (
    <MessageList
      messages={messages}
      busy={busy}
      stick={{ current: true }}
      actions={actions()}
      artifacts={{ index: buildArtifactSeries(messages), open, onOpen }}
      onRetry={() => {}}
    />
  );
}

describe("artefact cards in answers", () => {
  it("a 15-line Python answer has a card with its type line; a 5-line one is code", () => {
    const q = msg("user", "Напиши функцию");
    const long = msg("assistant", "Готово:\n\n" + python(15), { group_id: q.id });
    const q2 = msg("user", "Короче");
    const short = msg("assistant", python(5), { group_id: q2.id });
    const opened: unknown[] = [];
    render(<List messages={[q, long, q2, short]} onOpen={(s, v) => opened.push([s, v])} />);
    const card = screen.getByRole("button", { name: /area/ });
    expect(card.textContent).toContain("Код · Python · 15 строк");
    expect(card.textContent).toContain("Открыть");
    expect(document.querySelectorAll(".art-card")).toHaveLength(1);
    expect(document.querySelectorAll(".md .code")).toHaveLength(1);
    fireEvent.click(card);
    expect(opened).toEqual([[long.id + ":0", null]]);
  });

  it("while a page streams its card reads «Создаётся…» and is disabled; the title is text, never markup", () => {
    const q = msg("user", "Сделай лендинг");
    const a = msg("assistant", PAGE, { group_id: q.id, status: "streaming" });
    render(<List messages={[q, a]} />);
    const card = document.querySelector(".art-card") as HTMLButtonElement;
    expect(card.disabled).toBe(true);
    expect(card.textContent).toContain("Создаётся…");
    expect(card.querySelector("b")!.textContent).toBe("Лендинг жирный");
    expect(card.querySelector("b b")).toBeNull();
  });

  it("an escaped title stays text in the card", () => {
    const q = msg("user", "svg");
    const a = msg("assistant", "```svg\n<svg><title>&lt;img src=x onerror=alert(1)&gt;</title></svg>\n```", {
      group_id: q.id,
    });
    render(<List messages={[q, a]} />);
    const card = document.querySelector(".art-card")!;
    expect(card.querySelector("img")).toBeNull();
    expect(card.querySelector("b")!.textContent).toBe("&lt;img src=x onerror=alert(1)&gt;");
  });
});

describe("the artefacts panel", () => {
  it("shows the version asked for, pages in a sandboxed frame without network, and asks for a change", () => {
    const q1 = msg("user", "Сделай лендинг");
    const a1 = msg("assistant", PAGE + "</body></html>\n```", { group_id: q1.id });
    const q2 = msg("user", "Измени «Лендинг жирный» (страница): синий фон");
    const a2 = msg("assistant", PAGE.replace("Лендинг", "Синий") + "</body></html>\n```", {
      group_id: q2.id,
    });
    const [series] = buildArtifactSeries([q1, a1, q2, a2]).series;
    const asked: string[] = [];
    const versions: (number | null)[] = [];
    render(
      <ArtifactsPanel
        series={series}
        v={1}
        onV={(v) => versions.push(v)}
        onClose={() => {}}
        onAsk={(t) => asked.push(t)}
        busy={false}
      />,
    );
    const pager = screen.getByRole("group", { name: "Версии результата" });
    expect(pager.textContent).toContain("v1 / v2");
    const frame = screen.getByTitle("Просмотр: Лендинг жирный") as HTMLIFrameElement;
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts");
    expect(frame.getAttribute("srcdoc")).toContain("default-src 'none'");
    fireEvent.click(within(pager).getByRole("button", { name: "Следующий вариант" }));
    expect(versions).toEqual([null]);

    const field = screen.getByRole("textbox", { name: "Что изменить?" });
    fireEvent.change(field, { target: { value: "крупнее шрифт" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(asked).toEqual(["Измени «Лендинг жирный» (страница): крупнее шрифт"]);
  });

  it("Esc leaves full screen first, then closes; not while the focus is in a field outside", () => {
    const q = msg("user", "Код");
    const a = msg("assistant", python(15), { group_id: q.id });
    const [series] = buildArtifactSeries([q, a]).series;
    let closed = 0;
    render(
      <>
        <textarea aria-label="Сообщение" />
        <ArtifactsPanel
          series={series}
          v={null}
          onV={() => {}}
          onClose={() => closed++}
          onAsk={() => {}}
          busy
        />
      </>,
    );
    expect(screen.getByRole("button", { name: "Отправить в чат" }).title).toBe("Дождитесь ответа");
    screen.getByRole("textbox", { name: "Сообщение" }).focus();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(closed).toBe(0);
    (document.activeElement as HTMLElement).blur();
    fireEvent.click(screen.getByRole("button", { name: "На весь экран" }));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.getByRole("button", { name: "На весь экран" })).toBeTruthy();
    expect(closed).toBe(0);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(closed).toBe(1);
  });

  it("puts the policy into the document's head, before anything of the page", () => {
    const doc = previewDocument({
      kind: "html",
      content: '<!DOCTYPE html><html lang="ru"><head><script>fetch("/x")</script>',
    });
    expect(doc.indexOf("Content-Security-Policy")).toBeLessThan(doc.indexOf("<script>"));
    expect(doc.startsWith("<!DOCTYPE html>")).toBe(true);
    expect(previewDocument({ kind: "svg", content: "<svg/>" })).toMatch(
      /Content-Security-Policy[\s\S]*<svg\/>/,
    );
  });
});

describe("groups", () => {
  it("offers follow-ups under the last single answer, merge under two, and labels a compaction", () => {
    const q1 = msg("user", "Сравни");
    const a1 = msg("assistant", "Ответ один", { group_id: q1.id });
    const a2 = msg("assistant", "Ответ два", { group_id: q1.id, model_id: "gemini-4" });
    const marker = msg("assistant", "Резюме: всё важное", {
      params: { compact: true, count: 5 },
    });
    const q2 = msg("user", "Дальше");
    const a3 = msg("assistant", "a".repeat(100), { group_id: q2.id });
    const list = actions();
    render(
      <MessageList
        messages={[q1, a1, a2, marker, q2, a3]}
        busy={false}
        stick={{ current: true }}
        actions={list}
      />,
    );
    expect(screen.getByText("Контекст сжат: 5 сообщений → резюме")).toBeTruthy();
    expect(screen.getByText("Сообщение до сжатия: модель видит его через резюме")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Показать резюме" }));
    expect(screen.getByText("Резюме: всё важное")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Склеить в один лучший ответ/ }));
    expect(list.onMerge).toHaveBeenCalledTimes(1);

    const chips = screen.getByRole("group", { name: "Что дальше" });
    expect([...chips.querySelectorAll("button")].map((b) => b.textContent)).toEqual([
      "Подробнее",
      "Приведи пример",
      "Переведи на русский",
    ]);
    fireEvent.click(within(chips).getByText("Переведи на русский"));
    expect(list.asked).toEqual(["Переведи свой последний ответ на русский."]);
    // Side by side answers offer no second opinion of their own.
    expect(screen.getAllByRole("button", { name: /Другая модель/ })).toHaveLength(1);
  });

  it("renders a growing answer to the same page as a full render once it is done", async () => {
    const q = msg("user", "Файл");
    const text = "Файл:\n\n````md README.md\n# Пример\n```js\nrun()\n```\nконец\n````\n\nГотово.";
    const streaming = msg("assistant", text.slice(0, 40), { group_id: q.id, status: "streaming" });
    const view = render(<List messages={[q, streaming]} />);
    for (let n = 41; n <= text.length; n += 9) {
      view.rerender(<List messages={[q, { ...streaming, content: text.slice(0, n) }]} />);
    }
    await act(async () =>
      view.rerender(<List messages={[q, { ...streaming, content: text, status: "done" }]} />),
    );
    const md = document.querySelector(".msg-bot .md")!;
    expect(md.querySelectorAll("pre")).toHaveLength(1);
    expect(md.querySelector("pre")!.textContent).toBe("# Пример\n```js\nrun()\n```\nконец");
  });

  it("keeps a question's nodes when the service names the temporary one, while its answer streams", () => {
    const temp = testMessage("tmp-500", "user", "Длинный вопрос\n".repeat(50), { created_at: 500 });
    const view = render(<List messages={[temp]} />);
    const bubble = document.querySelector(".msg-user .msg-bubble");
    const named = { ...temp, id: "q-500" };
    const answer = msg("assistant", "Отве", { group_id: named.id, status: "streaming" });
    view.rerender(<List messages={[named]} />);
    view.rerender(<List messages={[named, answer]} />);
    expect(document.querySelector(".msg-user .msg-bubble")).toBe(bubble);
    expect(document.querySelector(".msg-user")!.getAttribute("data-msg")).toBe("q-500");
  });

  it("shows a long question whole, in parts the browser may skip while they are off screen", () => {
    const text = Array.from({ length: 300 }, (_, i) => `Строка вопроса номер ${i}`).join("\n");
    render(<List messages={[msg("user", text)]} />);
    const bubble = document.querySelector(".msg-user .msg-bubble")!;
    expect(bubble.textContent).toBe(text);
    expect(bubble.querySelectorAll(".bubble-part").length).toBeGreaterThan(1);
  });
});

describe("a long chat", () => {
  it("renders the last groups at once and the others when they come near or a search hit needs them", () => {
    const observed: { cb: IntersectionObserverCallback; el: Element }[] = [];
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(private cb: IntersectionObserverCallback) {}
        observe(el: Element) {
          observed.push({ cb: this.cb, el });
        }
        disconnect() {}
      },
    );
    try {
      const messages = Array.from({ length: 12 }, (_, i) => [
        msg("user", "Вопрос " + i),
        msg("assistant", `Ответ **номер ${i}** готов`),
      ]).flat();
      render(<List messages={messages} />);
      const answers = [...document.querySelectorAll<HTMLElement>(".msg-bot")];
      expect(answers.map((a) => !!a.querySelector(".md strong"))).toEqual([
        ...Array(4).fill(false),
        ...Array(8).fill(true),
      ]);
      expect(answers[0].querySelector(".md")!.textContent).toBe("Ответ **номер 0** готов");
      act(() =>
        observed[1].cb([{ isIntersecting: true } as IntersectionObserverEntry], {} as IntersectionObserver),
      );
      expect(answers[1].querySelector(".md strong")!.textContent).toBe("номер 1");
      act(() => void focusMessage(answers[0].dataset.msg!, "номер 0"));
      expect(answers[0].querySelector(".md strong")).toBeTruthy();
      expect(getSelection()!.toString()).toBe("номер 0");
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe("a long chat opened", () => {
  const chat = (n: number) =>
    Array.from({ length: n }, (_, i) => [msg("user", "Вопрос " + i), msg("assistant", "Ответ " + i)]).flat();
  const groups = () => document.querySelectorAll(".msg-group").length;

  it("at its bottom shows its last groups first and the earlier ones in the next tasks", async () => {
    vi.useFakeTimers();
    try {
      const messages = chat(50);
      render(<MessageList messages={messages} busy={false} stick={{ current: true }} />);
      expect(groups()).toBe(FIRST_GROUPS);
      expect(document.querySelector(".msg-group.last .msg-bot")!.textContent).toContain("Ответ 49");
      for (let step = 0; step < 10 && groups() < 50; step++) await act(() => vi.runOnlyPendingTimersAsync());
      expect(groups()).toBe(50);
      expect(document.querySelector(".msg-group .msg-user")!.textContent).toBe("Вопрос 0");
    } finally {
      vi.useRealTimers();
    }
  });

  // Runs `run` with fake timers in a laid-out view of 500 px whose groups are `groupPx` tall each,
  // watched by a ResizeObserver.
  function laidOut(groupPx: number, run: () => void) {
    vi.useFakeTimers();
    vi.stubGlobal(
      "ResizeObserver",
      class {
        observe() {}
        disconnect() {}
      },
    );
    const tall = (el: HTMLElement) =>
      el.classList.contains("msg-scroll") ? el.querySelectorAll(".msg-group").length * groupPx : 0;
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("msg-scroll") ? 500 : 0;
    });
    vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(function (this: HTMLElement) {
      return tall(this);
    });
    try {
      run();
    } finally {
      vi.useRealTimers();
      vi.unstubAllGlobals();
      vi.restoreAllMocks();
    }
  }

  it.each([
    ["its last groups fill the view and as much above", 400, OPEN_GROUPS],
    ["its last groups leave the view short", 100, FIRST_GROUPS],
  ])("at its bottom, where %s, renders as many groups before its first frame", (_, groupPx, n) => {
    laidOut(groupPx, () => {
      render(<MessageList messages={chat(50)} busy={false} stick={{ current: true }} />);
      expect(groups()).toBe(n);
      expect(document.querySelector(".msg-group.last .msg-bot")!.textContent).toContain("Ответ 49");
    });
  });

  it("keeps the groups it shows when more of the same chat's history arrives before them", () => {
    laidOut(400, () => {
      const all = chat(50);
      const view = render(<MessageList messages={all.slice(60)} busy={false} stick={{ current: true }} />);
      act(() => vi.runOnlyPendingTimers());
      const shown = [...document.querySelectorAll(".msg-group")];
      expect(shown).toHaveLength(OPEN_GROUPS + MORE_GROUPS);
      view.rerender(<MessageList messages={all} busy={false} stick={{ current: true }} />);
      expect([...document.querySelectorAll(".msg-group")]).toEqual(shown);
    });
  });

  it("renders the earlier groups only once the chat has stayed without a new copy for a while", () => {
    laidOut(400, () => {
      const all = chat(50);
      const view = render(<MessageList messages={all.slice(60)} busy={false} stick={{ current: true }} />);
      act(() => vi.advanceTimersByTime(SETTLE_MS - 10));
      view.rerender(<MessageList messages={all} busy={false} stick={{ current: true }} />);
      act(() => vi.advanceTimersByTime(SETTLE_MS - 10));
      expect(groups()).toBe(OPEN_GROUPS);
      act(() => vi.advanceTimersByTime(10));
      expect(groups()).toBe(OPEN_GROUPS + MORE_GROUPS);
      act(() => vi.runOnlyPendingTimers());
      expect(groups()).toBe(OPEN_GROUPS + 2 * MORE_GROUPS);
    });
  });

  it("puts the earlier groups off while the person types", () => {
    laidOut(400, () => {
      render(<MessageList messages={chat(50)} busy={false} stick={{ current: true }} />);
      act(() => vi.advanceTimersByTime(SETTLE_MS - 50));
      fireEvent.keyDown(document.body, { key: "а" });
      act(() => vi.advanceTimersByTime(INPUT_PAUSE_MS - 10));
      expect(groups()).toBe(OPEN_GROUPS);
      act(() => vi.advanceTimersByTime(10));
      expect(groups()).toBe(OPEN_GROUPS + MORE_GROUPS);
    });
  });

  it("scrolled near its top, puts the waiting groups in a screenful of groups at a time", () => {
    laidOut(400, () => {
      render(<MessageList messages={chat(50)} busy={false} stick={{ current: true }} />);
      const list = document.querySelector(".msg-scroll")!;
      const top = () => {
        list.scrollTop = 0;
        fireEvent.scroll(list);
      };
      top();
      expect(groups()).toBe(OPEN_GROUPS + FIRST_GROUPS);
      top();
      top();
      top();
      expect(groups()).toBe(50);
      expect(document.querySelector(".msg-group .msg-user")!.textContent).toBe("Вопрос 0");
    });
  });

  it("away from its bottom (a search hit) shows every group at once", () => {
    render(<MessageList messages={chat(50)} busy={false} stick={{ current: false }} />);
    expect(groups()).toBe(50);
  });
});

describe("a list that keeps to its bottom", () => {
  it("holds on when content went in after its own scroll, and lets go when the reader scrolls up", () => {
    let height = 900;
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("msg-scroll") ? 500 : 0;
    });
    vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("msg-scroll") ? height : 0;
    });
    try {
      const stick = { current: true };
      render(
        <MessageList messages={[msg("user", "Вопрос"), msg("assistant", "Ответ")]} busy stick={stick} />,
      );
      const list = document.querySelector<HTMLElement>(".msg-scroll")!;
      expect(list.scrollTop).toBe(900);
      // The next blocks of a streamed answer went in before the engine reported the list's scroll.
      height = 2000;
      fireEvent.scroll(list);
      expect(stick.current).toBe(true);
      list.scrollTop = 300;
      fireEvent.scroll(list);
      expect(stick.current).toBe(false);
    } finally {
      vi.restoreAllMocks();
    }
  });
});
