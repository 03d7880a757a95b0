import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { setAppState } from "../state/state";
import { SettingsOverlay, pageKeyRows } from "./SettingsOverlay";

const open = (user: Record<string, unknown>) => {
  setAppState({ me: { user: { id: "u1", name: "", email: "", guest: false, ...user } } });
  const props = { onClose: vi.fn(), onLogout: vi.fn(), onUpgrade: vi.fn() };
  render(<SettingsOverlay {...props} />);
  return props;
};

afterEach(() => setAppState({ me: null }));

describe("account", () => {
  test("a guest may keep the chats by signing in, or leave without them", () => {
    const props = open({ guest: true });
    expect(screen.getByText("Гость")).toBeTruthy();
    expect(screen.getByText("Войдите по почте, чтобы чаты сохранялись на всех устройствах")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Войти по почте, сохранив чаты" }));
    expect(props.onUpgrade).toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Выйти без сохранения" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Выйти из аккаунта" })).toBeNull();
  });

  test("a signed-in user sees the e-mail and only Выйти из аккаунта", () => {
    open({ name: "анна", email: "anna@example.org" });
    expect(screen.getByText("А")).toBeTruthy();
    expect(screen.getByText("anna@example.org")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Выйти из аккаунта" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Выйти без сохранения" })).toBeNull();
  });

  test("Escape anywhere and a press on the backdrop close the dialog, a press inside does not", () => {
    const props = open({ name: "Анна" });
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector(".modal-backdrop")!);
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(props.onClose).toHaveBeenCalledTimes(2);
  });
});

test("the page keys read ⌘ and ⌘⇧ on macOS and Ctrl elsewhere", () => {
  expect(pageKeyRows(true).map(([k]) => k)).toEqual(["⌘N", "⌘K", "⌘1 … ⌘9", "⌘\\", "⌘⇧2", "⌘⇧N", "⌘,"]);
  expect(pageKeyRows(false)[4]).toEqual(["Ctrl+Shift+2", "Снимок экрана в чат"]);
});

test("an unsaved memory edit survives a look at another tab", async () => {
  open({ name: "Анна" });
  fireEvent.click(screen.getByRole("tab", { name: "Память" }));
  const memory = screen.getByRole("textbox", { name: "Память" }) as HTMLTextAreaElement;
  // Without a service the load fails and the editor opens empty and enabled.
  await vi.waitFor(() => expect(memory.disabled).toBe(false));
  fireEvent.change(memory, { target: { value: "Я маркетолог" } });
  fireEvent.click(screen.getByRole("tab", { name: "Приложение" }));
  fireEvent.click(screen.getByRole("tab", { name: "Память" }));
  expect((screen.getByRole("textbox", { name: "Память" }) as HTMLTextAreaElement).value).toBe("Я маркетолог");
  expect(screen.getByText("12 из 2 000")).toBeTruthy();
});
