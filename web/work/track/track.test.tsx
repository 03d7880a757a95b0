// The full track: the title and file names, one generation followed while pending (against the
// stand-in, with the pause between polls recorded), and the view's first two steps.
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { signedInSuite } from "../../core/testing/signedIn";
import { ManualClock } from "../../core/service/clock";
import { overlapping, runPauses } from "../../core/testing/clock";
import { baseName, generateMedia, POLL_MS, POLL_ROUNDS, titleFromIdea } from "./track";
import { TrackView } from "./TrackView";

const SLOW = { timeout: 10000 };

describe("names", () => {
  it.each([
    ["летний инди-поп, про море", "летний инди-поп"],
    ["«Море» и солнце", ""],
    ["джаз. ночь", "джаз"],
    ['песня "лето"', "песня"],
    ["  " + "а".repeat(50), "а".repeat(40)],
  ])("the idea %j gives the title %j", (idea, title) => expect(titleFromIdea(idea)).toBe(title));

  it.each([
    ["", "Трек"],
    ['\\/:*?"<>|\n', "Трек"],
    ["Лето: море / солнце?", "Лето море  солнце"],
    ["я".repeat(70), "я".repeat(60)],
  ])("the title %j saves as %j", (title, base) => expect(baseName(title)).toBe(base));
});

describe("against the stand-in", () => {
  const t = signedInSuite();
  afterEach(() => vi.restoreAllMocks());

  const polls = async () =>
    (await t.s.log()).filter((r) => r.method === "GET" && /^\/api\/messages\/[^/]+$/.test(r.path));

  it("a pending message is polled every 5 s, one request at a time, until it is done", SLOW, async () => {
    await t.s.script({ method: "POST", path: "/api/chat", media: "pending", times: 1 });
    const clock = new ManualClock();
    const options = { style: "поп", lyrics: "", instrumental: true, title: "море" };
    const work = generateMedia(null, "suno", "море", options, [], new AbortController().signal, clock);
    // The stand-in finishes the music in real time: each pause lets some of it pass.
    const { value: result, pauses } = await runPauses(clock, work, { realMs: 400 });
    expect(result.chatId).toEqual(expect.any(String));
    expect(result.media.filter((m) => m.type === "audio")).toHaveLength(2);
    expect(pauses.length).toBeGreaterThan(0);
    expect(new Set(pauses)).toEqual(new Set([POLL_MS]));
    expect(await polls()).toHaveLength(pauses.length);
    const [chat] = (await t.s.log()).filter((r) => r.path === "/api/chat");
    expect(chat.json).toEqual({
      chatId: null,
      models: ["suno"],
      content: "море",
      media: options,
      attachments: [],
    });
  });

  it("a message that stays pending is asked for at most 240 times, never two at once", SLOW, async () => {
    await t.s.script({ method: "POST", path: "/api/chat", media: "pending", times: 1 });
    await t.s.script({
      method: "GET",
      path: "/api/messages/*",
      status: 200,
      body: { status: "pending" },
      times: 0,
    });
    const clock = new ManualClock();
    const work = generateMedia(null, "suno", "море", {}, [], new AbortController().signal, clock);
    const { value: result } = await runPauses(clock, work);
    expect(result.media).toEqual([]);
    const asked = await polls();
    expect(asked).toHaveLength(POLL_ROUNDS);
    expect(overlapping(asked)).toEqual([]);
    expect(clock.pending).toBe(0);
  });

  it("leaving stops the polls without an error", SLOW, async () => {
    await t.s.script({ method: "POST", path: "/api/chat", media: "pending", times: 1 });
    const leave = new AbortController();
    const clock = new ManualClock();
    const work = generateMedia(null, "suno", "море", {}, [], leave.signal, clock);
    // The view is left during the first pause.
    await waitFor(() => expect(clock.pending).toBe(1));
    leave.abort();
    expect((await work).media).toEqual([]);
    expect(clock.pending).toBe(0);
    expect(await polls()).toEqual([]);
  });

  it(
    "step 1 asks for lyrics and style at once, only the style without vocals; step 2 sends the music",
    SLOW,
    async () => {
      const user = userEvent.setup();
      render(<TrackView />);
      await user.type(screen.getByRole("textbox", { name: "Идея" }), "летний инди-поп, про море");
      await user.click(screen.getByRole("button", { name: "Написать текст" }));
      await screen.findByRole("button", { name: "Переписать" }, SLOW);
      const assists = (await t.s.log()).filter((r) => r.path === "/api/assist").map((r) => r.json!.task);
      expect(assists.sort()).toEqual(["lyrics", "style"]);
      expect((screen.getByRole("textbox", { name: "Название" }) as HTMLInputElement).value).toBe(
        "летний инди-поп",
      );

      await user.click(screen.getByRole("checkbox", { name: "Без вокала" }));
      expect(screen.queryByRole("textbox", { name: "Текст" })).toBeNull();
      await user.click(screen.getByRole("button", { name: "Переписать" }));
      await waitFor(
        async () => expect((await t.s.log()).filter((r) => r.path === "/api/assist")).toHaveLength(3),
        SLOW,
      );
      expect((await t.s.log()).filter((r) => r.path === "/api/assist").at(-1)!.json!.task).toBe("style");

      await waitFor(() =>
        expect((screen.getByRole("button", { name: "Создать трек" }) as HTMLButtonElement).disabled).toBe(
          false,
        ),
      );
      await user.click(screen.getByRole("button", { name: "Создать трек" }));
      await screen.findByRole("radio", { name: "Вариант 2" }, SLOW);
      const music = (await t.s.log()).find((r) => r.path === "/api/chat")!.json!;
      expect(music).toMatchObject({
        chatId: null,
        models: ["suno"],
        content: "летний инди-поп, про море",
        media: { style: expect.any(String), lyrics: "", instrumental: true, title: "летний инди-поп" },
      });
      expect(screen.getByText("Готово к публикации")).toBeTruthy();
    },
  );
});
