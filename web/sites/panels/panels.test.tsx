import { act, fireEvent, render, screen } from "@testing-library/react";
import { onPageEvent } from "../../core/events";
import type { ChatMessage } from "../../core/types";
import { projectFiles } from "../projectFiles";
import { SiteFilesView } from "./SiteFilesView";
import { SiteHistory } from "./SiteHistory";

const msg = (id: string, role: "user" | "assistant", content: string, at = 0): ChatMessage => ({
  id,
  role,
  content,
  model_id: "",
  group_id: null,
  attachments: [],
  sources: [],
  media: [],
  status: "done",
  created_at: at,
  params: null,
});
const f = (path: string, body: string) => "```x " + path + "\n" + body + "\n```";

const chat = [
  msg("u1", "user", "Кофейня"),
  msg(
    "a1",
    "assistant",
    f("style.css", "a{}") + "\n" + f("index.html", "<h1>1</h1>"),
    Date.UTC(2026, 2, 5, 9),
  ),
  msg("u2", "user", "✎ Правка вручную: главная, изменений 1"),
  msg("a2", "assistant", f("index.html", "<h1>2</h1>"), Date.UTC(2026, 2, 6, 9)),
];

function toasts() {
  const seen: unknown[] = [];
  const stop = onPageEvent("toast", (t) => seen.push(t));
  return { seen, stop };
}

describe("files view", () => {
  afterEach(() => vi.useRealTimers());

  test("tabs by path with versions, the first selected; copying says so for 1.5 seconds", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    render(<SiteFilesView files={projectFiles(chat).files} />);
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual(["index.htmlv2", "style.css"]);
    expect(screen.getByRole("tabpanel").textContent).toBe("<h1>2</h1>");
    fireEvent.click(screen.getByRole("tab", { name: "style.css" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Копировать" })));
    expect(writeText).toHaveBeenCalledWith("a{}");
    expect(screen.getByRole("button", { name: "Скопировано" })).toBeTruthy();
    act(() => vi.advanceTimersByTime(1499));
    expect(screen.queryByRole("button", { name: "Копировать" })).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole("button", { name: "Копировать" })).toBeTruthy();
  });

  test("no files", () => {
    render(<SiteFilesView files={new Map()} />);
    expect(screen.getByText("Файлов пока нет")).toBeTruthy();
  });
});

describe("history panel", () => {
  const props = {
    chatId: "c1",
    viewed: null,
    onView: vi.fn(),
    busy: false,
    published: false,
    hasEdits: false,
    onRestored: vi.fn(),
  };

  test("newest first, manual versions marked; viewing toggles and waits for unsaved edits", () => {
    const onView = vi.fn();
    const { rerender } = render(<SiteHistory {...props} messages={chat} onView={onView} />);
    const rows = screen.getAllByRole("listitem");
    expect(rows[0].textContent).toMatch(/^СейчасВручную: главная, изменений 1index\.html$/);
    expect(rows[1].textContent).toMatch(/^5 мар.*Кофейняstyle\.css, index\.html/);
    expect(screen.getAllByRole("button", { name: "Вернуть" })).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Посмотреть" }));
    expect(onView).toHaveBeenLastCalledWith(1);

    rerender(<SiteHistory {...props} messages={chat} onView={onView} viewed={1} />);
    fireEvent.click(screen.getByRole("button", { name: "Скрыть" }));
    expect(onView).toHaveBeenLastCalledWith(null);

    const { seen, stop } = toasts();
    rerender(<SiteHistory {...props} messages={chat} onView={onView} hasEdits />);
    fireEvent.click(screen.getByRole("button", { name: "Посмотреть" }));
    stop();
    expect(seen).toEqual(["Сначала сохраните правки"]);
    expect(onView).toHaveBeenCalledTimes(2);

    rerender(<SiteHistory {...props} messages={chat} onView={onView} busy />);
    expect((screen.getByRole("button", { name: "Вернуть" }) as HTMLButtonElement).disabled).toBe(true);
  });

  test("no versions yet", () => {
    render(
      <SiteHistory {...props} messages={[msg("u1", "user", "Сайт"), msg("a1", "assistant", "Уточните")]} />,
    );
    expect(screen.getByText("Версии появятся после первой сборки сайта.")).toBeTruthy();
  });
});
