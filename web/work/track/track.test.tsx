// The full track: the title and file names, one generation followed while pending (against the
// stand-in, with the pause between polls recorded), and the view's first two steps.
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { signedInSuite } from "../../core/testing/signedIn";
import { baseName, generateMedia, POLL_MS, titleFromIdea } from "./track";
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

  it("a pending message is polled every 5 s until it is done, with its two tracks", SLOW, async () => {
    await t.s.script({ method: "POST", path: "/api/chat", media: "pending", times: 1 });
    const pauses: number[] = [];
    const wait = (ms: number) => {
      pauses.push(ms);
      return new Promise<void>((r) => setTimeout(r, 400));
    };
    const result = await generateMedia(
      null,
      "suno",
      "море",
      { style: "поп", lyrics: "", instrumental: true, title: "море" },
      [],
      new AbortController().signal,
      { wait },
    );
    expect(result.chatId).toEqual(expect.any(String));
    expect(result.media.filter((m) => m.type === "audio")).toHaveLength(2);
    expect(pauses.length).toBeGreaterThan(0);
    expect(new Set(pauses)).toEqual(new Set([POLL_MS]));
    const log = await t.s.log();
    const polls = log.filter((r) => r.method === "GET" && /^\/api\/messages\/[^/]+$/.test(r.path));
    expect(polls.length).toBe(pauses.length);
    const [chat] = log.filter((r) => r.path === "/api/chat");
    expect(chat.json).toEqual({
      chatId: null,
      models: ["suno"],
      content: "море",
      media: { style: "поп", lyrics: "", instrumental: true, title: "море" },
      attachments: [],
    });
  });

  it("leaving stops the polls without an error", SLOW, async () => {
    await t.s.script({ method: "POST", path: "/api/chat", media: "pending", times: 1 });
    const leave = new AbortController();
    // The view is left during the first pause.
    const wait = async () => leave.abort();
    const result = await generateMedia(null, "suno", "море", {}, [], leave.signal, { wait });
    expect(result.media).toEqual([]);
    expect((await t.s.log()).filter((r) => /^\/api\/messages\//.test(r.path))).toEqual([]);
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
