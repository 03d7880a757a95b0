// The shortcut recorder against a fake desktop shell that answers like the native side.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeHost, removeFakeHost, type FakeHost } from "../testing/fakeHost";
import type { ShortcutMap } from "../types";

let fake: FakeHost;
let map: ShortcutMap;
let Recorder: typeof import("./ShortcutSettings").ShortcutSettings;

const TAKEN = "Это сочетание уже занято другим действием Квелт";

beforeEach(async () => {
  vi.resetModules();
  map = {
    quick: { accel: "Alt+Space", label: "Alt + Пробел", default: "Alt + Пробел" },
    screen: {
      accel: "Control+Shift+Space",
      label: "Ctrl + Shift + Пробел",
      default: "Ctrl + Shift + Пробел",
    },
    dictate: { accel: "Control+Alt+D", label: "Ctrl + Alt + D", default: "Ctrl + Alt + D" },
  };
  fake = installFakeHost({
    shortcuts_get: () => map,
    shortcuts_pause: () => null,
    shortcut_set: ({ kind, accel }) => {
      const k = kind as keyof ShortcutMap;
      if (accel === "Alt+Space" && k !== "quick") throw TAKEN;
      const label = accel === null ? map[k].default : accel === "" ? "" : String(accel).replace(/\+/g, " + ");
      map = { ...map, [k]: { ...map[k], accel: accel ?? map[k].default, label } };
      return map;
    },
  });
  Recorder = (await import("./ShortcutSettings")).ShortcutSettings;
});

afterEach(removeFakeHost);

const names = () => fake.calls.map((c) => c.name).filter((n) => n.startsWith("shortcut"));
const press = (init: KeyboardEventInit) => act(async () => void fireEvent.keyDown(window, init));
const keyButton = (row: string) =>
  screen.getByText(row).closest(".set-row")!.querySelector<HTMLButtonElement>(".key-button")!;

describe("recording a combination", () => {
  test("Ctrl alone keeps recording, Ctrl+Q pauses, resumes, then sets Control+Q", async () => {
    render(<Recorder />);
    await screen.findByText("Быстрый вопрос");
    await act(async () => keyButton("Быстрый вопрос").click());
    expect(keyButton("Быстрый вопрос").textContent).toBe("Нажмите сочетание… (Esc - отмена)");
    await press({ key: "Control", code: "ControlLeft", ctrlKey: true });
    await press({ key: "q", code: "KeyQ" });
    expect(keyButton("Быстрый вопрос").textContent).toContain("Esc - отмена");
    await press({ key: "q", code: "KeyQ", ctrlKey: true });
    expect(names()).toEqual(["shortcuts_get", "shortcuts_pause", "shortcuts_pause", "shortcut_set"]);
    expect(fake.callsOf("shortcuts_pause")).toEqual([{ paused: true }, { paused: false }]);
    expect(fake.callsOf("shortcut_set")).toEqual([{ kind: "quick", accel: "Control+Q" }]);
    expect(keyButton("Быстрый вопрос").textContent).toBe("Control + Q");
  });

  test("Esc cancels the recording without a change and never reaches the page", async () => {
    const onPage = vi.fn();
    document.addEventListener("keydown", onPage);
    render(<Recorder />);
    await screen.findByText("Быстрый вопрос");
    await act(async () => keyButton("Диктовка (держать)").click());
    await press({ key: "Escape", code: "Escape" });
    document.removeEventListener("keydown", onPage);
    expect(onPage).not.toHaveBeenCalled();
    expect(fake.callsOf("shortcuts_pause")).toEqual([{ paused: true }, { paused: false }]);
    expect(fake.callsOf("shortcut_set")).toEqual([]);
  });

  test("a combination another action holds shows the refusal and keeps the old one", async () => {
    render(<Recorder />);
    await screen.findByText("Спросить про экран");
    await act(async () => keyButton("Спросить про экран").click());
    await press({ key: " ", code: "Space", altKey: true });
    expect(screen.getByRole("alert").textContent).toBe(TAKEN);
    expect(keyButton("Спросить про экран").textContent).toBe("Ctrl + Shift + Пробел");
  });

  test("closing the screen mid-recording resumes the shortcuts", async () => {
    const view = render(<Recorder />);
    await screen.findByText("Быстрый вопрос");
    await act(async () => keyButton("Быстрый вопрос").click());
    view.unmount();
    expect(fake.callsOf("shortcuts_pause")).toEqual([{ paused: true }, { paused: false }]);
  });
});

describe("rows", () => {
  test("the quick row never offers Выключить; after Выключить dictation reads Выключено with По умолчанию", async () => {
    render(<Recorder />);
    await screen.findByText("Быстрый вопрос");
    const buttons = (row: string) =>
      [...screen.getByText(row).closest(".set-row")!.querySelectorAll("button")].map((b) => b.textContent);
    expect(buttons("Быстрый вопрос")).not.toContain("Выключить");
    const row = screen.getByText("Диктовка (держать)").closest(".set-row")!;
    await act(async () => (row.querySelector("button.ghost") as HTMLButtonElement).click());
    expect(fake.callsOf("shortcut_set")).toEqual([{ kind: "dictate", accel: "" }]);
    expect(buttons("Диктовка (держать)")).toEqual(["Выключено", "По умолчанию"]);
    await act(async () => screen.getByText("По умолчанию").click());
    expect(fake.callsOf("shortcut_set").at(-1)).toEqual({ kind: "dictate", accel: null });
  });
});
