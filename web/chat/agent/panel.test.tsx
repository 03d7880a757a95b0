// The browser panel and the agent controller in the desktop setting (the fake shell): addresses,
// where the native view goes, the takeover, questions to the human, and the tab bar.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeHost, type FakeHost } from "../../core/testing/fakeHost";
import { sleep } from "../../core/service/clock";

let fake: FakeHost;
let address: typeof import("./address");
let panelMod: typeof import("./BrowserPanel");
let controllerMod: typeof import("./controller");

beforeAll(async () => {
  fake = installFakeHost();
  address = await import("./address");
  panelMod = await import("./BrowserPanel");
  controllerMod = await import("./controller");
});

const TABS = {
  tabs: [
    { id: "t1", url: "https://www.example.org/", title: "", readOnly: false },
    { id: "t2", url: "https://bank.ru/login", title: "Банк", readOnly: true },
  ],
  active: "t2",
  windowed: false,
};

beforeEach(() => {
  fake.calls.length = 0;
  fake.handlers = {
    agent_browser_tab: ({ op, id }) => {
      if (op === "close" && id === "t1") throw "Вкладка уже закрыта";
      return op === "list" ? TABS : { ...TABS, active: id };
    },
    agent_browser_go: ({ url }) => ({
      tabs: [{ id: "t3", url, title: "", readOnly: false }],
      active: "t3",
      windowed: false,
    }),
  };
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("addresses and placement", () => {
  test.each([
    ["https://a.ru/x", "https://a.ru/x"],
    ["  example.org/path?q=1 ", "example.org/path?q=1"],
    ["пример.рф", "пример.рф"],
    ["localhost:8080/a", "https://yandex.ru/search/?text=localhost%3A8080%2Fa"],
    [
      "кофе рядом со мной",
      "https://yandex.ru/search/?text=%D0%BA%D0%BE%D1%84%D0%B5+%D1%80%D1%8F%D0%B4%D0%BE%D0%BC+%D1%81%D0%BE+%D0%BC%D0%BD%D0%BE%D0%B9",
    ],
  ])("%j opens %s", (text, url) => {
    expect(address.addressToUrl(text)).toBe(url);
  });

  test("shown addresses and tab labels", () => {
    expect(address.shownAddress("https://www.example.org/")).toBe("example.org");
    expect(address.shownAddress("about:blank")).toBe("");
    expect(address.tabLabel({ url: "https://www.example.org/a", title: "" })).toBe("example.org");
    expect(address.tabLabel({ url: "about:blank", title: "" })).toBe("Новая вкладка");
  });

  test("a small area or a covering overlay hides the view", () => {
    const area = { left: 10.4, top: 50.6, width: 600, height: 400 };
    expect(address.placementOf(area, [])).toEqual({ x: 10, y: 51, width: 600, height: 400, visible: true });
    expect(address.placementOf({ ...area, width: 39 }, [])).toEqual(address.HIDDEN);
    expect(address.placementOf(area, [{ left: 300, top: 100, width: 200, height: 200 }])).toEqual(
      address.HIDDEN,
    );
    expect(address.placementOf(area, [{ left: 0, top: 0, width: 5, height: 50 }]).visible).toBe(true);
    expect(address.placementOf(area, [{ left: 300, top: 100, width: 0, height: 0 }]).visible).toBe(true);
  });
});

// jsdom lays nothing out: the view area gets a box, and so does any palette on the page.
function layOut() {
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    const box = (x: number, y: number, w: number, h: number) =>
      ({ left: x, top: y, width: w, height: h, x, y, right: x + w, bottom: y + h }) as DOMRect;
    if (this.classList.contains("agent-view")) return box(500, 120, 700, 500);
    if (this.classList.contains("palette")) return box(400, 100, 500, 300);
    return box(0, 0, 0, 0);
  });
}

const panels = () => fake.callsOf("agent_browser_panel");

describe("the panel", () => {
  test("the placement is sent on change only: a palette hides the view once, closing it shows it again", async () => {
    vi.useFakeTimers();
    layOut();
    const agent = new controllerMod.AgentController();
    const view = render(<panelMod.BrowserPanel agent={agent} />);
    const shown = { x: 500, y: 120, width: 700, height: 500, visible: true };
    expect(panels()).toEqual([shown]);
    await act(async () => void vi.advanceTimersByTime(1000));
    expect(panels()).toEqual([shown]);

    const palette = document.createElement("div");
    palette.className = "palette";
    document.body.append(palette);
    await act(async () => void vi.advanceTimersByTime(1000));
    expect(panels()).toEqual([shown, address.HIDDEN]);
    palette.remove();
    await act(async () => void vi.advanceTimersByTime(300));
    expect(panels()).toEqual([shown, address.HIDDEN, shown]);
    view.unmount();
    expect(panels().at(-1)).toEqual(address.HIDDEN);
  });

  test("tabs, the address bar and the close button", async () => {
    const agent = new controllerMod.AgentController();
    const stop = agent.attach();
    render(<panelMod.BrowserPanel agent={agent} />);
    await screen.findByText("Банк");
    expect(screen.getByText("example.org")).toBeTruthy();
    const field = screen.getByPlaceholderText<HTMLInputElement>("Адрес или запрос для поиска");
    expect(field.value).toBe("bank.ru/login");
    expect(screen.getByTitle("Банк, госуслуги или оплата: агенту здесь только просмотр")).toBeTruthy();

    await act(async () => fireEvent.click(screen.getByText("example.org")));
    expect(fake.callsOf("agent_browser_tab").at(-1)).toEqual({ op: "select", id: "t1" });
    // Refusals show in the panel itself (a toast would lie under the native view), in Russian.
    await act(async () => fireEvent.click(screen.getAllByTitle("Закрыть вкладку")[0]));
    expect(screen.getByRole("alert").textContent).toBe("Вкладка уже закрыта");
    fake.handlers.agent_browser_go = () => {
      throw "Этот адрес нельзя открыть";
    };
    fake.handlers.agent_browser_nav = () => {
      throw new Error("poisoned lock: another task failed inside");
    };
    fireEvent.change(field, { target: { value: "app.localhost" } });
    await act(async () => fireEvent.submit(field.closest("form")!));
    expect(fake.callsOf("agent_browser_go").at(-1)).toEqual({ url: "app.localhost", newTab: false });
    expect(screen.getByRole("alert").textContent).toBe("Этот адрес нельзя открыть");
    await act(async () => fireEvent.click(screen.getByTitle("Обновить")));
    expect(screen.getByRole("alert").textContent).toBe("Что-то пошло не так - попробуйте ещё раз");
    fake.handlers.agent_browser_go = ({ url }) => ({
      tabs: [{ id: "t3", url, title: "", readOnly: false }],
      active: "t3",
      windowed: false,
    });
    fake.calls.length = 0;

    await act(async () => fireEvent.click(screen.getByTitle("Новая вкладка")));
    fireEvent.change(field, { target: { value: "погода в москве" } });
    await act(async () => fireEvent.submit(field.closest("form")!));
    expect(fake.callsOf("agent_browser_go")).toEqual([
      {
        url: "https://yandex.ru/search/?text=%D0%BF%D0%BE%D0%B3%D0%BE%D0%B4%D0%B0+%D0%B2+%D0%BC%D0%BE%D1%81%D0%BA%D0%B2%D0%B5",
        newTab: true,
      },
    ]);

    // A native "tabs" event with no tabs left brings the empty state back.
    await act(async () =>
      fake.fire("agent-browser", { kind: "tabs", tabs: [], active: null, windowed: true }),
    );
    expect(screen.getByText("Браузер открыт отдельным окном.")).toBeTruthy();
    await act(async () =>
      fake.fire("agent-browser", { kind: "tabs", tabs: [], active: null, windowed: false }),
    );
    expect(screen.getByText(/^Введите адрес или запрос в строке сверху/)).toBeTruthy();

    agent.state.patch({ status: "working" });
    await act(async () => {});
    const close = screen.getByLabelText<HTMLButtonElement>("Закрыть браузер и все вкладки");
    expect([close.disabled, close.title]).toEqual([true, "Сначала остановите агента"]);
    agent.state.patch({ status: "done", on: true });
    await act(async () => {});
    await act(async () => fireEvent.click(close));
    expect(fake.callsOf("agent_browser_close")).toHaveLength(1);
    expect([agent.on, agent.open, agent.state.get().status]).toEqual([false, false, "idle"]);
    stop();
  });
});

describe("the controller", () => {
  test("takeover holds the tool calls until control is given back, also by closing the window", async () => {
    const agent = new controllerMod.AgentController();
    const stop = agent.attach();
    agent.state.patch({ status: "working" });
    agent.takeControl();
    expect(agent.state.get().status).toBe("human");
    let resumed = false;
    void agent.waitHuman().then(() => (resumed = true));
    await sleep(10);
    expect(resumed).toBe(false);
    agent.giveBack();
    await sleep(0);
    expect([resumed, agent.state.get().status]).toEqual([true, "working"]);

    agent.takeControl();
    fake.fire("agent-browser", { kind: "closed" });
    expect(agent.state.get().status).toBe("working");
    expect(fake.callsOf("agent_browser_human")).toEqual([
      { on: true },
      { on: false },
      { on: true },
      { on: false },
    ]);
    stop();
  });

  test("a question shows in the panel; Отклонить answers no; stop answers an open one no", async () => {
    const agent = new controllerMod.AgentController();
    render(<panelMod.BrowserPanel agent={agent} />);
    const asked = agent.confirm("Похоже на оплату или покупку", "Нажать «Оформить заказ»");
    await screen.findByText("Похоже на оплату или покупку");
    expect(fake.callsOf("agent_browser_show")).toHaveLength(1);
    expect(screen.getByText("Агент ждёт вашего решения. Проверьте страницу ниже.")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByText("Отклонить")));
    expect(await asked).toBe(false);
    expect(screen.queryByText("Подтверждение действия")).toBeNull();

    const again = agent.confirm("Отправка формы", "Нажать «Готово»");
    await screen.findByText("Отправка формы");
    act(() => agent.stop());
    expect(await again).toBe(false);
  });
});
