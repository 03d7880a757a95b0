// A studio form's sessions while a generation runs: the stream writes only into the session that
// started it, a late load keeps the question on screen, and every card ends however the answer ends.
import { act, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { api } from "../core/service/api";
import { loadCachedMessages } from "../core/state/cache";
import { signedInSuite } from "../core/testing/signedIn";
import { StudioView } from "./StudioView";
import { useStudioModel } from "./useStudioModel";
import { sleep } from "../core/service/clock";

const t = signedInSuite();

/** A scripted answer of a voice model in chat `chatId`, one line every `ms`. */
const slowAnswer = (chatId: string | null, id: string, ms: number, media = true) => ({
  path: "/api/chat",
  lineDelayMs: ms,
  lines: [
    { e: "chat", chatId, questionId: "q-" + id, isNew: chatId === null },
    { e: "start", id, model: "gemini-tts" },
    ...(media ? [{ e: "media", id, media: [{ type: "audio", url: "/api/media/studio/voice.mp3" }] }] : []),
    { e: "done", id },
  ],
});

async function firstSession() {
  const hook = renderHook(() => useStudioModel("voice", { chatId: null, seed: { prompt: "x" } }));
  await act(() => hook.result.current.generate("Первый", [], { voice: "Kore" }));
  const chatId = hook.result.current.chatId!;
  expect(chatId).toBeTruthy();
  return { ...hook, chatId };
}

describe("studio sessions while a generation runs", () => {
  test("«Новая сессия» during a stream: the stream goes on in its own session and the new one stays new", async () => {
    const { result, chatId } = await firstSession();
    await t.s.script(slowAnswer(chatId, "a2", 150));
    let running!: Promise<void>;
    act(() => void (running = result.current.generate("Второй", [], { voice: "Kore" })));
    await waitFor(() => expect(result.current.msgs.some((m) => m.content === "Второй")).toBe(true));
    act(() => result.current.setChatId(null));
    await act(() => running);
    expect(result.current.chatId).toBeNull();
    expect(result.current.msgs).toEqual([]);
    // The answer was cached with its own session.
    expect((await loadCachedMessages(chatId))?.map((m) => m.id)).toContain("a2");
  });

  test("a stream of a new session started before another new one does not bring the form back to it", async () => {
    const { result } = renderHook(() => useStudioModel("voice", { chatId: null, seed: { prompt: "x" } }));
    await t.s.script(slowAnswer(null, "a1", 150));
    let running!: Promise<void>;
    act(() => void (running = result.current.generate("Старая", [], { voice: "Kore" })));
    await waitFor(() => expect(result.current.busy).toBe(true));
    act(() => result.current.setChatId(null));
    await act(() => running);
    expect(result.current.chatId).toBeNull();
    expect(result.current.msgs).toEqual([]);
  });

  test("switching to another session during a stream shows none of the stream there", async () => {
    const { result, chatId: first } = await firstSession();
    act(() => result.current.setChatId(null));
    await act(() => result.current.generate("Другая", [], { voice: "Kore" }));
    const second = result.current.chatId!;
    expect(second).not.toBe(first);
    await t.s.script(slowAnswer(second, "a3", 150));
    let running!: Promise<void>;
    act(() => void (running = result.current.generate("Третий", [], { voice: "Kore" })));
    act(() => result.current.setChatId(first));
    await act(() => running);
    expect(result.current.chatId).toBe(first);
    expect(result.current.msgs.map((m) => m.content)).not.toContain("Третий");
    expect(result.current.msgs.map((m) => m.id)).not.toContain("a3");
  });

  test("a session load that comes after the question was asked keeps the question", async () => {
    const { result, chatId } = await firstSession();
    act(() => result.current.setChatId(null));
    await t.s.script({ method: "GET", path: "/api/chats/" + chatId, delayMs: 600 });
    await t.s.script(slowAnswer(chatId, "a4", 300));
    act(() => result.current.setChatId(chatId));
    let running!: Promise<void>;
    act(() => void (running = result.current.generate("Поздний", [], { voice: "Kore" })));
    await waitFor(async () =>
      expect((await t.s.log()).find((r) => r.path === "/api/chats/" + chatId)?.status).toBe(200),
    );
    await sleep(50);
    expect(result.current.msgs.map((m) => m.content)).toContain("Поздний");
    await act(() => running);
    expect(result.current.msgs.map((m) => m.content)).toContain("Поздний");
  });
});

describe("a studio card ends however the answer ends", () => {
  const ask = async (text: string) => {
    render(<StudioView kind="voice" chatId={null} seed={{ prompt: "" }} />);
    const field = await screen.findByLabelText("Текст для озвучки");
    await userEvent.type(field, text);
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
  };

  test("a done answer without media says «Нет результата», with no timer", async () => {
    await t.s.script(slowAnswer(null, "a5", 0, false));
    await ask("Пусто");
    await screen.findByText("Нет результата");
    expect(screen.queryByText("Озвучиваю…")).toBeNull();
  });

  test("after a stop the card says «Остановлено», with no timer", async () => {
    await t.s.script({
      path: "/api/chat",
      lineDelayMs: 1500,
      lines: [
        { e: "chat", chatId: null, questionId: "q-a6", isNew: true },
        { e: "start", id: "a6", model: "gemini-tts" },
        { e: "done", id: "a6" },
      ],
    });
    await ask("Стоп");
    await screen.findByText("Озвучиваю…", undefined, { timeout: 4000 });
    await userEvent.click(screen.getByRole("button", { name: "Остановить" }));
    await screen.findByText("Остановлено");
    expect(screen.queryByText("Озвучиваю…")).toBeNull();
  });

  test("«Остановить» stops the answer at the service by the id the turn request carried", async () => {
    await t.s.script({ path: "/api/chat", pieceDelayMs: 60_000 });
    await ask("Длинная озвучка");
    await screen.findByText("Озвучиваю…", undefined, { timeout: 4000 });
    await userEvent.click(screen.getByRole("button", { name: "Остановить" }));
    await screen.findByText("Остановлено");
    const post = (await t.s.log()).find((r) => r.path === "/api/chat")!;
    expect(post.json!.rid).toMatch(/^r[0-9a-z]+$/);
    await waitFor(async () =>
      expect((await t.s.log()).filter((r) => r.path === "/api/chat/stop").map((r) => r.json)).toEqual([
        { rid: post.json!.rid, ids: [] },
      ]),
    );
    // The service made nothing and ended the answer, well before its result was due.
    const chats = await api<{ chats: Array<{ id: string }> }>("/api/chats");
    const { messages } = await api<{ messages: Array<{ role: string; status: string; media: unknown[] }> }>(
      "/api/chats/" + chats.chats[0].id,
    );
    expect(messages.at(-1)).toMatchObject({ role: "assistant", status: "done", media: [] });
  });

  test("after a cut stream the card says so, with no timer", async () => {
    await t.s.script({ path: "/api/chat", fault: "cut-after-start" });
    await ask("Обрыв");
    await screen.findByText("Связь прервалась - ответ не дописан");
    expect(screen.queryByText("Озвучиваю…")).toBeNull();
  });
});
