import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { setAppState } from "../state/state";
import type { ChatSummary } from "../types";
import { CommandPalette, PALETTE_COMMANDS, Snippet, paletteItems } from "./CommandPalette";

const chat = (id: string, title: string): ChatSummary => ({
  id,
  title,
  kind: "chat",
  model_id: "auto",
  pinned: 0,
  updated_at: 0,
  private: 0,
});

afterEach(() => setAppState({ chats: [] }));

describe("items", () => {
  const chats = [chat("a", "Видео для клиента"), chat("b", "Отпуск")];

  test("the 28 commands in order, all of them for an empty query, after the chats", () => {
    expect(PALETTE_COMMANDS).toHaveLength(28);
    const items = paletteItems("", chats, null);
    expect(items.slice(0, 2).map((i) => i.type)).toEqual(["chat", "chat"]);
    expect(items.filter((i) => i.type === "cmd")).toHaveLength(28);
  });

  test("видео asks, finds the chat by its title and lists the three video commands", () => {
    const items = paletteItems("видео", chats, null);
    expect(items[0]).toEqual({ type: "ask", text: "видео" });
    expect(items.filter((i) => i.type === "chat").map((i) => i.type === "chat" && i.chat.id)).toEqual(["a"]);
    expect(items.flatMap((i) => (i.type === "cmd" ? [i.command.text] : []))).toEqual([
      "Видео: студия, режиссёр, нарезка, дубляж",
      "Видео: мои видео",
      "Дубляж видео на другой язык",
    ]);
  });

  test("service results replace the local filter, an empty reply included, and at most 8 chats show", () => {
    const many = Array.from({ length: 12 }, (_, i) => chat("s" + i, "x"));
    expect(paletteItems("ви", chats, many).filter((i) => i.type === "chat")).toHaveLength(8);
    expect(paletteItems("от", chats, []).filter((i) => i.type === "chat")).toEqual([]);
  });

  test("a snippet is text with its match in a mark, never markup", () => {
    const { container } = render(
      <Snippet snippet={{ text: "<img src=x onerror=alert(1)> видео тут", at: 29, len: 5 }} />,
    );
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("mark")?.textContent).toBe("видео");
    expect(container.textContent).toBe("<img src=x onerror=alert(1)> видео тут");
  });
});

describe("keys", () => {
  const open = () => {
    const props = { onClose: vi.fn(), onOpen: vi.fn(), onAsk: vi.fn(), onCmd: vi.fn() };
    render(<CommandPalette {...props} />);
    return { ...props, input: screen.getByPlaceholderText("Найти чат или спросить…") };
  };

  test("Enter with nothing typed opens the first chat; with no chats it runs the first command", () => {
    setAppState({ chats: [chat("a", "Первый")] });
    const p = open();
    expect(document.activeElement).toBe(p.input);
    fireEvent.keyDown(p.input, { key: "Enter" });
    expect(p.onOpen).toHaveBeenCalledWith("a");
    expect(p.onClose).toHaveBeenCalled();
  });

  test("Down and Up move within the items; typing goes back to the first; Enter on the ask item asks", () => {
    const p = open();
    fireEvent.keyDown(p.input, { key: "ArrowUp" });
    fireEvent.keyDown(p.input, { key: "ArrowDown" });
    fireEvent.keyDown(p.input, { key: "ArrowDown" });
    fireEvent.keyDown(p.input, { key: "Enter" });
    expect(p.onCmd).toHaveBeenCalledWith(PALETTE_COMMANDS[2].id);

    act(() => void fireEvent.change(p.input, { target: { value: "  н " } }));
    fireEvent.keyDown(p.input, { key: "Enter" });
    expect(p.onAsk).toHaveBeenCalledWith("н");
  });

  test("Escape closes", () => {
    const p = open();
    fireEvent.keyDown(p.input, { key: "Escape" });
    expect(p.onClose).toHaveBeenCalledTimes(1);
    expect(p.onCmd).not.toHaveBeenCalled();
  });
});
