// The arena: the draw, the answers built from stream events, and the view against the stand-in
// (the answer that starts first is A, names only after the vote, the vote's body, "Стоп").
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { signedInSuite } from "../../core/testing/signedIn";
import type { StreamEvent } from "../../core/service/stream";
import {
  ARENA_MODEL_IDS,
  arenaAnswers,
  arenaModels,
  arenaReducer,
  canVote,
  drawPair,
  NO_ANSWER_TEXT,
} from "./arena";
import { ArenaView } from "./ArenaView";

const SLOW = { timeout: 8000 };
const run = (events: StreamEvent[]) => arenaAnswers(events.reduce(arenaReducer, []));
const start = (id: string, model = "m-" + id) => ({ e: "start", id, model });

describe("the draw", () => {
  it("gives two different arena models on every one of many draws", () => {
    const models = arenaModels();
    expect(models).toEqual([...ARENA_MODEL_IDS]);
    for (let i = 0; i < 30; i++) {
      const pair = drawPair(models)!;
      expect(pair[0]).not.toBe(pair[1]);
      expect(models).toEqual(expect.arrayContaining(pair));
    }
  });

  it("repeats the second draw while it equals the first", () => {
    const seq = [0.1, 0.2, 0.3, 0.9];
    expect(drawPair(["x", "y", "z"], () => seq.shift()!)).toEqual(["x", "z"]);
  });

  it.each([[[]], [["gpt-6.1"]], [["gpt-6.1", "gpt-6.1"]]])("gives nothing for %j", (models) => {
    expect(drawPair(models)).toBeNull();
  });

  it("keeps only catalogue models that are not coming soon, in the arena's order", () => {
    expect(
      arenaModels([{ id: "glm-5.3" }, { id: "gpt-6.1" }, { id: "gemini-4", soon: true }, { id: "other" }]),
    ).toEqual(["gpt-6.1", "glm-5.3"]);
  });
});

describe("the answers", () => {
  it.each<[string, StreamEvent[], ReturnType<typeof run>]>([
    [
      "columns in the order the streams started, text appended per answer",
      [
        { e: "chat", questionId: "q1" },
        start("b"),
        start("a"),
        { e: "text", id: "a", t: "при" },
        { e: "text", id: "a", t: "вет" },
        { e: "text", id: "b", t: "да" },
      ],
      [
        { id: "b", model: "m-b", text: "да", done: false },
        { id: "a", model: "m-a", text: "привет", done: false },
      ],
    ],
    [
      "an error ends its answer with the message, or the no-answer text; done ends the other",
      [
        start("a"),
        start("b"),
        start("c"),
        { e: "error", id: "a", message: "Модель недоступна" },
        { e: "error", id: "c" },
        { e: "text", id: "b", t: "x" },
        { e: "done", id: "b" },
      ],
      [
        { id: "a", model: "m-a", text: "", done: true, error: "Модель недоступна" },
        { id: "b", model: "m-b", text: "x", done: true },
        { id: "c", model: "m-c", text: "", done: true, error: NO_ANSWER_TEXT },
      ],
    ],
    [
      "events of unknown answers, repeated starts and other kinds change nothing",
      [
        start("a"),
        start("a"),
        { e: "text", id: "zz", t: "x" },
        { e: "done", id: "zz" },
        { e: "title", title: "t" },
      ],
      [{ id: "a", model: "m-a", text: "", done: false }],
    ],
    [
      "text after done is not appended",
      [start("a"), { e: "text", id: "a", t: "1" }, { e: "done", id: "a" }, { e: "text", id: "a", t: "2" }],
      [{ id: "a", model: "m-a", text: "1", done: true }],
    ],
  ])("%s", (_name, events, expected) => {
    expect(run(events)).toEqual(expected);
  });

  it.each<[string, StreamEvent[], boolean]>([
    [
      "both done",
      [
        start("a"),
        start("b"),
        { e: "text", id: "a", t: "1" },
        { e: "text", id: "b", t: "2" },
        { e: "done", id: "a" },
        { e: "done", id: "b" },
      ],
      true,
    ],
    [
      "one failed",
      [
        start("a"),
        start("b"),
        { e: "text", id: "a", t: "1" },
        { e: "done", id: "a" },
        { e: "error", id: "b", message: "x" },
      ],
      false,
    ],
    ["one still running", [start("a"), start("b"), { e: "done", id: "a" }], false],
    ["only one answer", [start("a"), { e: "text", id: "a", t: "1" }, { e: "done", id: "a" }], false],
  ])("the vote is offered: %s", (_name, events, offered) => {
    expect(canVote(run(events))).toBe(offered);
  });
});

describe("the arena view", () => {
  const t = signedInSuite();
  afterEach(() => vi.restoreAllMocks());

  const chatBodies = async () =>
    (await t.s.log()).filter((r) => r.method === "POST" && r.path === "/api/chat").map((r) => r.json!);

  it(
    "the answer that starts first is A; names only after the vote; a tie is posted and thanked",
    SLOW,
    async () => {
      await t.s.script({ method: "POST", path: "/api/chat", arenaOrder: "reversed", times: 1 });
      const user = userEvent.setup();
      render(<ArenaView models={["gpt-6.1", "glm-5.3"]} />);
      await user.type(screen.getByRole("textbox", { name: "Вопрос" }), "Почему небо голубое?{Enter}");
      await screen.findByText("Какой ответ лучше?", undefined, SLOW);
      const [body] = await chatBodies();
      expect(body).toMatchObject({ content: "Почему небо голубое?", arena: true });
      const models = body.models as string[];
      expect(new Set(models)).toEqual(new Set(["gpt-6.1", "glm-5.3"]));
      // The second model's answer started first, so it is A.
      const a = screen.getByRole("region", { name: "Ответ A" });
      expect(within(a).getByText("Ответ A")).toBeTruthy();
      expect(screen.queryByText("GPT-6.1")).toBeNull();
      await user.click(screen.getByRole("button", { name: "Одинаково" }));
      await screen.findByText("Спасибо! Голос учтён в рейтинге.");
      const vote = (await t.s.log()).find((r) => r.path === "/api/arena/vote")!;
      const chat = (await t.s.log()).find((r) => r.path === "/api/chat")!;
      expect(vote.json).toEqual({ questionId: expect.any(String), winner: "tie" });
      expect(chat.status).toBe(200);
      const firstName = models[1] === "gpt-6.1" ? /GPT-6\.1/ : /GLM/;
      expect(within(a).getByText(firstName)).toBeTruthy();
      await user.click(screen.getByRole("button", { name: "Ещё вопрос" }));
      expect((screen.getByRole("textbox", { name: "Вопрос" }) as HTMLTextAreaElement).value).toBe("");
      expect(screen.queryByRole("region", { name: "Ответ A" })).toBeNull();
    },
  );

  it("Стоп after both had text shows no error and offers the vote", SLOW, async () => {
    await t.s.script({ method: "POST", path: "/api/chat", times: 1, pieceDelayMs: 400 });
    const user = userEvent.setup();
    render(<ArenaView models={["gpt-6.1", "glm-5.3"]} />);
    await user.type(screen.getByRole("textbox", { name: "Вопрос" }), "Расскажи длинно");
    await user.click(screen.getByRole("button", { name: "Сравнить" }));
    await waitFor(() => expect(document.querySelectorAll(".ar-col .md")).toHaveLength(2), SLOW);
    await user.click(screen.getByRole("button", { name: "Стоп" }));
    await screen.findByText("Какой ответ лучше?");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.queryByText(NO_ANSWER_TEXT)).toBeNull();
    // The service stops the round too, by the request id the question carried.
    const [body] = await chatBodies();
    expect(body.rid).toMatch(/^r[0-9a-z]+$/);
    await waitFor(async () =>
      expect((await t.s.log()).find((r) => r.path === "/api/chat/stop")?.json).toEqual({
        rid: body.rid,
        ids: [],
      }),
    );
  });

  it.each<[string, StreamEvent[], string]>([
    [
      "one failed answer",
      [
        { e: "done", id: "a" },
        { e: "error", id: "b", message: "Модель перегружена" },
      ],
      "Модель перегружена",
    ],
    // The stream ends without the answers' end: the text that came counts, an empty answer did not come.
    ["a stream that ends early", [], NO_ANSWER_TEXT],
  ])("%s offers no vote", SLOW, async (_name, ending, shownB) => {
    await t.s.script({
      method: "POST",
      path: "/api/chat",
      times: 1,
      lines: [
        { e: "chat", questionId: "q1" },
        start("a", "gpt-6.1"),
        start("b", "glm-5.3"),
        { e: "text", id: "a", t: "Ответ" },
        ...ending,
      ],
    });
    const user = userEvent.setup();
    render(<ArenaView models={["gpt-6.1", "glm-5.3"]} />);
    await user.type(screen.getByRole("textbox", { name: "Вопрос" }), "Вопрос");
    await user.click(screen.getByRole("button", { name: "Сравнить" }));
    await screen.findByRole("button", { name: "Сравнить" }, SLOW);
    expect(within(screen.getByRole("region", { name: "Ответ A" })).getByText("Ответ")).toBeTruthy();
    expect(within(screen.getByRole("region", { name: "Ответ B" })).getByText(shownB)).toBeTruthy();
    expect(screen.queryByText("Какой ответ лучше?")).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    ["a refusal", { status: 402, body: { error: "Недостаточно средств" } }, "Недостаточно средств"],
    ["a lost connection", { drop: true }, "Нет связи с сервером - проверьте интернет"],
  ])("%s shows its text and keeps the question in its field", async (_name, fault, text) => {
    await t.s.script({ method: "POST", path: "/api/chat", times: 1, ...fault });
    const user = userEvent.setup();
    render(<ArenaView models={["gpt-6.1", "glm-5.3"]} />);
    await user.type(screen.getByRole("textbox", { name: "Вопрос" }), "Вопрос{Enter}");
    expect((await screen.findByRole("alert", undefined, SLOW)).textContent).toBe(text);
    expect((screen.getByRole("textbox", { name: "Вопрос" }) as HTMLTextAreaElement).value).toBe("Вопрос");
    expect(screen.queryByRole("region", { name: "Ответ A" })).toBeNull();
    await screen.findByRole("button", { name: "Сравнить" });
  });

  it("Shift+Enter makes a line break; Enter while composing sends nothing", SLOW, async () => {
    const user = userEvent.setup();
    render(<ArenaView models={["gpt-6.1", "glm-5.3"]} />);
    const box = screen.getByRole("textbox", { name: "Вопрос" }) as HTMLTextAreaElement;
    await user.type(box, "раз{Shift>}{Enter}{/Shift}два");
    expect(box.value).toBe("раз\nдва");
    box.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", isComposing: true, bubbles: true }));
    expect(await chatBodies()).toEqual([]);
  });

  it("with one arena model, Сравнить stays disabled with a note and nothing is sent", async () => {
    const user = userEvent.setup();
    render(<ArenaView models={["gpt-6.1"]} />);
    await user.type(screen.getByRole("textbox", { name: "Вопрос" }), "Вопрос{Enter}");
    expect((screen.getByRole("button", { name: "Сравнить" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText(/меньше двух моделей/)).toBeTruthy();
    expect(await chatBodies()).toEqual([]);
  });

  it("Рейтинг opens the rating page of the web origin", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const user = userEvent.setup();
    render(<ArenaView models={["gpt-6.1", "glm-5.3"]} />);
    await user.click(screen.getByRole("button", { name: "Рейтинг" }));
    await waitFor(() => expect(open).toHaveBeenCalledTimes(1));
    expect(new URL(String(open.mock.calls[0][0])).pathname).toBe("/arena/rating");
  });

  it("a sample question goes into the field without asking", async () => {
    const user = userEvent.setup();
    render(<ArenaView models={["gpt-6.1", "glm-5.3"]} />);
    await user.click(screen.getByRole("button", { name: "Придумай 5 названий для кофейни у моря" }));
    expect((screen.getByRole("textbox", { name: "Вопрос" }) as HTMLTextAreaElement).value).toBe(
      "Придумай 5 названий для кофейни у моря",
    );
    expect(await chatBodies()).toEqual([]);
  });
});
