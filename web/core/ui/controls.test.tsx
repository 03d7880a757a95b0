import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { watchMaximized, windowControl } from "../desktop";
import { CaptionButtons, FakeMenu, askText, greeting } from "./controls";
import { Icon, Logo, iconNames } from "./icons";
import { ModelAvatar } from "./ModelAvatar";
import { modelsById } from "../catalog";

vi.mock("../desktop", async (original) => ({
  ...(await original<typeof import("../desktop")>()),
  watchMaximized: vi.fn(),
  windowControl: vi.fn(() => Promise.resolve()),
}));

test.each([
  ["04:59", null, "Доброй ночи"],
  ["05:00", undefined, "Доброе утро"],
  ["13:00", "Анна Петрова", "Добрый день, Анна"],
  ["18:00", "  ", "Добрый вечер"],
  ["23:30", "Олег", "Добрый вечер, Олег"],
])("greeting at %s for %s is %s", (time, name, text) => {
  expect(greeting(new Date(`2026-03-05T${time}:00`), name)).toBe(text);
});

describe("askText", () => {
  test("resolves the edited text and removes the overlay", async () => {
    const user = userEvent.setup();
    const answer = askText("Название чата", { value: "Старое", ok: "Сохранить" });
    const input = screen.getByRole("dialog", { name: "Название чата" }).querySelector("input")!;
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 6]);
    await user.keyboard("Новое");
    await user.click(screen.getByRole("button", { name: "Сохранить" }));
    await expect(answer).resolves.toBe("Новое");
    expect(document.querySelector(".ask-modal")).toBeNull();
  });

  test.each([
    [
      "Escape, before the screen's own handler",
      () => fireEvent.keyDown(document.activeElement!, { key: "Escape" }),
    ],
    ["Отмена", () => fireEvent.click(screen.getByRole("button", { name: "Отмена" }))],
    ["a press on the overlay", () => fireEvent.mouseDown(document.querySelector(".ask-modal")!)],
  ])("resolves null on %s", async (_, act) => {
    const screenHandler = vi.fn();
    window.addEventListener("keydown", screenHandler);
    const answer = askText("Имя", { placeholder: "Как назвать" });
    expect(screen.getByPlaceholderText("Как назвать")).toBeTruthy();
    act();
    await expect(answer).resolves.toBeNull();
    expect(screenHandler).not.toHaveBeenCalled();
    expect(document.querySelector(".ask-modal")).toBeNull();
    window.removeEventListener("keydown", screenHandler);
  });
});

test("FakeMenu renders the requested menu one tick later and picks", async () => {
  vi.useFakeTimers();
  try {
    render(<FakeMenu />);
    const onPick = vi.fn();
    act(() => {
      window.dispatchEvent(
        new CustomEvent("fake-menu", {
          detail: {
            items: [{ id: "pin", text: "Закрепить" }, "-", { id: "del", text: "Удалить", danger: true }],
            onPick,
          },
        }),
      );
      // The click that asked for the menu reaches the window in the same tick and must not close it.
      window.dispatchEvent(new MouseEvent("click"));
    });
    expect(document.querySelector(".ctx")).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    const menu = document.querySelector<HTMLElement>(".ctx")!;
    expect([menu.style.left, menu.style.top]).toEqual(["200px", "200px"]);
    expect(menu.querySelectorAll(".sep")).toHaveLength(1);
    expect(screen.getByRole("menuitem", { name: "Удалить" }).className).toBe("danger");
    fireEvent.click(screen.getByRole("menuitem", { name: "Удалить" }));
    expect(onPick).toHaveBeenCalledWith("del");
    expect(document.querySelector(".ctx")).toBeNull();

    act(() => {
      window.dispatchEvent(
        new CustomEvent("fake-menu", { detail: { items: ["-"], onPick, at: { x: 5, y: 9 } } }),
      );
      vi.advanceTimersByTime(1);
    });
    expect(document.querySelector<HTMLElement>(".ctx")!.style.left).toBe("5px");
    act(() => window.dispatchEvent(new MouseEvent("click")));
    expect(document.querySelector(".ctx")).toBeNull();
  } finally {
    vi.useRealTimers();
  }
});

test("CaptionButtons follow the maximised state and mark the document", async () => {
  let report: (max: boolean) => void = () => {};
  const stop = vi.fn();
  vi.mocked(watchMaximized).mockImplementation(async (cb) => {
    report = cb;
    cb(false);
    return stop;
  });
  const view = render(<CaptionButtons show />);
  expect(document.documentElement.getAttribute("data-caps")).toBe("1");
  await act(async () => {});
  expect(screen.getByRole("button", { name: "Развернуть" }).title).toBe("Развернуть");
  act(() => report(true));
  fireEvent.click(screen.getByRole("button", { name: "Свернуть в окно" }));
  fireEvent.click(screen.getByRole("button", { name: "Свернуть" }));
  fireEvent.click(screen.getByRole("button", { name: "Закрыть" }));
  expect(vi.mocked(windowControl).mock.calls).toEqual([["max"], ["min"], ["close"]]);
  expect(screen.getByRole("button", { name: "Закрыть" }).className).toBe("close");
  view.unmount();
  expect(stop).toHaveBeenCalled();
  expect(document.documentElement.hasAttribute("data-caps")).toBe(false);
});

test("CaptionButtons are not shown outside the desktop shell", () => {
  render(<CaptionButtons />);
  expect(screen.queryAllByRole("button")).toHaveLength(0);
  expect(document.documentElement.hasAttribute("data-caps")).toBe(false);
});

test("avatars, icons and the logo", () => {
  const { container } = render(
    <div>
      <ModelAvatar m={modelsById["gpt-6.1"]} size={40} />
      <ModelAvatar m={null} />
      <Icon name="search" />
      <Logo />
    </div>,
  );
  const [model, auto] = container.querySelectorAll<HTMLElement>(".av");
  expect([model.textContent, model.style.width, model.style.fontSize]).toEqual(["G", "40px", "19.2px"]);
  expect(model.style.background).toBe("rgb(16, 163, 127)");
  expect([auto.className, auto.textContent, auto.style.width]).toEqual(["av auto", "A", "22px"]);
  const icon = container.querySelector("svg[aria-hidden]")!;
  expect([icon.getAttribute("width"), icon.getAttribute("stroke-width")]).toEqual(["16", "1.7"]);
  expect(screen.getByRole("img", { name: "Квелт" }).getAttribute("width")).toBe("37.4");
  expect(iconNames.length).toBeGreaterThanOrEqual(60);
});
