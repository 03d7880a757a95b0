import {
  installGuards,
  isBlockedKey,
  isDragStart,
  markPlatform,
  watchWindowDrags,
  type GuardEnv,
} from "./guards";

vi.mock("./host/transport", () => ({
  inDesktop: false,
  isMac: false,
  isWindows: false,
}));
vi.mock("./desktop", () => ({ openExternal: vi.fn(async () => {}) }));

// The guards are installed once per page, so one desktop installation serves the whole file.
const open = vi.fn(async (_url: string) => {});
const env: GuardEnv = { desktop: true, mac: false, windows: true, open };
installGuards(env);

function link(href: string, inner = false): HTMLElement {
  const a = document.createElement("a");
  a.setAttribute("href", href);
  const span = document.createElement("span");
  span.textContent = "ссылка";
  a.appendChild(span);
  document.body.appendChild(a);
  return inner ? span : a;
}

// Returns whether the guards cancelled the event; the test itself then cancels it, so that the test
// page never navigates.
function click(el: Element, init: MouseEventInit = {}, type = "click"): { defaultPrevented: boolean } {
  const e = new MouseEvent(type, { bubbles: true, cancelable: true, button: 0, ...init });
  let prevented = false;
  const last = (ev: Event) => {
    prevented = ev.defaultPrevented;
    ev.preventDefault();
  };
  window.addEventListener(type, last, { once: true });
  el.dispatchEvent(e);
  window.removeEventListener(type, last);
  return { defaultPrevented: prevented };
}

beforeEach(() => {
  open.mockClear();
  document.body.innerHTML = "";
});

describe("link guard", () => {
  it("opens a link to another site in the system browser instead of navigating", () => {
    const e = click(link("https://example.com/page?x=1", true));
    expect(e.defaultPrevented).toBe(true);
    expect(open).toHaveBeenCalledWith("https://example.com/page?x=1");
  });

  it.each(["#section", "/index.html?chat=5", "javascript:void(0)"])("leaves %s to the page", (href) => {
    const e = click(link(href));
    expect(e.defaultPrevented).toBe(false);
    expect(open).not.toHaveBeenCalled();
  });

  it("cancels a link with an unknown scheme on another origin and opens nothing", () => {
    const e = click(link("ftp://files.example.com/a"));
    expect(e.defaultPrevented).toBe(true);
    expect(open).not.toHaveBeenCalled();
  });

  it("hands mailto links to the system", () => {
    click(link("mailto:help@example.com"));
    expect(open).toHaveBeenCalledWith("mailto:help@example.com");
  });

  it("ignores clicks already handled or made with another button", () => {
    const a = link("https://example.com/");
    a.addEventListener("click", (e) => e.preventDefault(), { once: true });
    click(a);
    click(a, { button: 2 });
    expect(open).not.toHaveBeenCalled();
  });

  it("survives a failure to open", () => {
    open.mockRejectedValueOnce(new Error("no handler"));
    expect(() => click(link("https://example.com/"))).not.toThrow();
  });
});

describe("middle-click guard", () => {
  it("cancels a middle click on a link and opens other sites outside", () => {
    const outside = click(link("https://example.com/x"), { button: 1 }, "auxclick");
    const inside = click(link("/inside"), { button: 1 }, "auxclick");
    expect(outside.defaultPrevented).toBe(true);
    expect(inside.defaultPrevented).toBe(true);
    expect(open.mock.calls).toEqual([["https://example.com/x"]]);
  });
});

describe("desktop key guard", () => {
  const key = (init: KeyboardEventInit) => new KeyboardEvent("keydown", { cancelable: true, ...init });

  it("cancels F5 and Control+R in the window", () => {
    for (const init of [{ key: "F5" }, { key: "r", code: "KeyR", ctrlKey: true }]) {
      const e = key(init);
      window.dispatchEvent(e);
      expect(e.defaultPrevented).toBe(true);
    }
  });

  it.each<[string, KeyboardEventInit, GuardEnv["mac"], GuardEnv["windows"], boolean]>([
    ["Control+R elsewhere", { key: "r", code: "KeyR", ctrlKey: true }, false, false, true],
    ["Control+R on a Russian layout", { key: "к", code: "KeyR", ctrlKey: true }, false, false, true],
    ["Command+R on a Mac", { key: "r", code: "KeyR", metaKey: true }, true, false, true],
    ["Control+R on a Mac", { key: "r", code: "KeyR", ctrlKey: true }, true, false, false],
    ["Control+Alt+R", { key: "r", code: "KeyR", ctrlKey: true, altKey: true }, false, true, false],
    ["Alt+Left on Windows", { key: "ArrowLeft", altKey: true }, false, true, true],
    ["Alt+Left elsewhere", { key: "ArrowLeft", altKey: true }, false, false, false],
    ["F12 on Windows", { key: "F12" }, false, true, true],
    ["BrowserBack on Windows", { key: "BrowserBack" }, false, true, true],
    ["Control+F on Windows", { key: "f", code: "KeyF", ctrlKey: true }, false, true, true],
    [
      "Control+Shift+F on Windows",
      { key: "F", code: "KeyF", ctrlKey: true, shiftKey: true },
      false,
      true,
      false,
    ],
    [
      "Control+Shift+I on Windows",
      { key: "I", code: "KeyI", ctrlKey: true, shiftKey: true },
      false,
      true,
      true,
    ],
    ["Control+Shift+Delete on Windows", { key: "Delete", ctrlKey: true, shiftKey: true }, false, true, true],
    ["Control+C on Windows", { key: "c", code: "KeyC", ctrlKey: true }, false, true, false],
    ["plain letter", { key: "r", code: "KeyR" }, false, true, false],
  ])("%s", (_name, init, mac, windows, blocked) => {
    expect(isBlockedKey({ desktop: true, mac, windows, open }, new KeyboardEvent("keydown", init))).toBe(
      blocked,
    );
  });
});

describe("desktop mouse and context-menu guards", () => {
  it("cancels releases of the back and forward buttons", () => {
    for (const button of [3, 4]) {
      const e = new MouseEvent("mouseup", { bubbles: true, cancelable: true, button });
      document.body.dispatchEvent(e);
      expect(e.defaultPrevented).toBe(true);
    }
    const primary = new MouseEvent("mouseup", { bubbles: true, cancelable: true, button: 0 });
    document.body.dispatchEvent(primary);
    expect(primary.defaultPrevented).toBe(false);
  });

  it("allows the context menu on rendered Markdown and inputs, not on empty window space", () => {
    document.body.innerHTML = '<div class="md"><p id="p">текст</p></div><div id="empty"></div><input id="i">';
    const on = (id: string) => click(document.getElementById(id)!, { button: 2 }, "contextmenu");
    expect(on("p").defaultPrevented).toBe(false);
    expect(on("i").defaultPrevented).toBe(false);
    expect(on("empty").defaultPrevented).toBe(true);
  });

  it("allows the context menu while text is selected", () => {
    document.body.innerHTML = '<div id="plain">выделенный текст</div>';
    const el = document.getElementById("plain")!;
    const range = document.createRange();
    range.selectNodeContents(el);
    window.getSelection()!.addRange(range);
    expect(click(el, { button: 2 }, "contextmenu").defaultPrevented).toBe(false);
    window.getSelection()!.removeAllRanges();
  });

  it("installs only once", () => {
    installGuards(env);
    click(link("https://example.com/once"));
    expect(open).toHaveBeenCalledTimes(1);
  });
});

describe("markPlatform", () => {
  const root = document.documentElement;
  afterEach(() => {
    delete root.dataset.os;
    delete root.dataset.effect;
    Reflect.deleteProperty(navigator, "userAgentData");
  });

  function platformVersion(version: string) {
    Object.defineProperty(navigator, "userAgentData", {
      configurable: true,
      value: { getHighEntropyValues: async () => ({ platformVersion: version }) },
    });
  }

  it.each<[boolean, boolean, string]>([
    [true, false, "mac"],
    [false, true, "win"],
    [false, false, "other"],
  ])("mac=%s windows=%s marks data-os=%s", async (mac, windows, os) => {
    await markPlatform({ desktop: false, mac, windows });
    expect(root.dataset.os).toBe(os);
  });

  it("sets the mica effect in the desktop shell on Windows 13.0 and later only", async () => {
    platformVersion("15.0.0");
    await markPlatform({ desktop: true, mac: false, windows: true });
    expect(root.dataset.effect).toBe("mica");
    delete root.dataset.effect;
    platformVersion("10.0.0");
    await markPlatform({ desktop: true, mac: false, windows: true });
    expect(root.dataset.effect).toBeUndefined();
    platformVersion("15.0.0");
    await markPlatform({ desktop: false, mac: false, windows: true });
    expect(root.dataset.effect).toBeUndefined();
  });

  it("ignores a failing version query", async () => {
    Object.defineProperty(navigator, "userAgentData", {
      configurable: true,
      value: { getHighEntropyValues: async () => Promise.reject(new Error("denied")) },
    });
    await expect(markPlatform({ desktop: true, mac: false, windows: true })).resolves.toBeUndefined();
    expect(root.dataset.os).toBe("win");
  });
});

describe("window drag regions", () => {
  // Whether a primary (or other) button press on the element starts a window drag.
  function startsDrag(id: string, button = 0): boolean {
    let result = false;
    const probe = (e: MouseEvent) => (result = isDragStart(e));
    document.addEventListener("mousedown", probe, { once: true });
    document
      .getElementById(id)!
      .dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true, button }));
    return result;
  }

  it("starts a drag on the region's own surface, not on its controls or outside it", () => {
    document.body.innerHTML =
      '<div data-drag-region=""><h1 id="title">Квелт</h1><button id="b"><span id="inner">x</span></button>' +
      '<input id="i"></div><div id="outside"></div>';
    expect(startsDrag("title")).toBe(true);
    expect(startsDrag("title", 2)).toBe(false);
    expect(startsDrag("inner")).toBe(false);
    expect(startsDrag("i")).toBe(false);
    expect(startsDrag("outside")).toBe(false);
  });

  it("never starts on a picker, menu or dialog inside a region, nor on their text", () => {
    document.body.innerHTML =
      '<header data-drag-region=""><span id="bare">Чат</span>' +
      '<div class="picker" role="dialog"><div class="pk-foot"><span id="foot">Выбрано 2 из 3</span></div></div>' +
      '<div role="menu"><div id="menuText">Пункт</div></div><div aria-haspopup="true"><i id="pop">v</i></div>' +
      '<details><summary><b id="sum">Ещё</b></summary></details></header>';
    expect(startsDrag("bare")).toBe(true);
    for (const id of ["foot", "menuText", "pop", "sum"]) expect(startsDrag(id), id).toBe(false);
  });

  it("moves the window only when the held button moves the pointer, once a press", () => {
    document.body.innerHTML =
      '<div data-drag-region=""><h1 id="title">Квелт</h1><button id="b">x</button></div>';
    const start = vi.fn();
    const stop = watchWindowDrags(document, start);
    const fire = (id: string, type: string, x: number, buttons: number) =>
      document.getElementById(id)!.dispatchEvent(
        new MouseEvent(type, {
          bubbles: true,
          cancelable: true,
          button: 0,
          buttons,
          screenX: x,
          screenY: 10,
        }),
      );
    // A click with no motion, and motion after the release: no move.
    fire("title", "mousedown", 100, 1);
    fire("title", "mouseup", 100, 0);
    fire("title", "mousemove", 140, 0);
    // Motion within the slop, then the button comes up unseen (released outside the page).
    fire("title", "mousedown", 100, 1);
    fire("title", "mousemove", 102, 1);
    fire("title", "mousemove", 140, 0);
    expect(start).not.toHaveBeenCalled();
    // A press and a held drag: one move, however far the pointer goes.
    fire("title", "mousedown", 100, 1);
    fire("title", "mousemove", 106, 1);
    fire("title", "mousemove", 160, 1);
    expect(start).toHaveBeenCalledTimes(1);
    // A drag that starts on a control moves nothing.
    fire("b", "mousedown", 100, 1);
    fire("b", "mousemove", 160, 1);
    expect(start).toHaveBeenCalledTimes(1);
    stop();
  });
});
