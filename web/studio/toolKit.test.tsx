// The video tools' desktop helpers with the fake shell (the picker, saving with progress), and the
// upload limits and the studio's session state against the stand-in.
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeHost, removeFakeHost, type FakeHost } from "../core/testing/fakeHost";
import { collectToasts, startChatStandin, type ChatStandin } from "../core/testing/signedIn";
import { sendPageEvent } from "../core/events";
import { setAppState } from "../core/state/state";
import type { ChatMessage } from "../core/types";
import { resetVideoLimits, useVideoLimits } from "./toolKit";
import { useStudioModel } from "./useStudioModel";
import { sleep } from "../core/service/clock";

let toasts: ReturnType<typeof collectToasts>;
beforeEach(() => (toasts = collectToasts()));
afterEach(() => {
  cleanup();
  toasts.stop();
});

describe("in the desktop shell", () => {
  let fake: FakeHost;
  let kit: typeof import("./toolKit");
  beforeEach(async () => {
    vi.resetModules();
    fake = installFakeHost({
      "plugin:fs|stat": ({ path }) => {
        if (path === "/home/anna/Видео")
          return { size: 4096, isFile: false, isDirectory: true, isSymlink: false, mtime: null };
        if (path === "/home/anna/clip.MOV")
          return { size: 7340032, isFile: true, isDirectory: false, isSymlink: false, mtime: null };
        throw "Нет доступа";
      },
    });
    kit = await import("./toolKit");
  });
  afterEach(() => removeFakeHost());

  test.each([
    ["/home/anna/Видео", null, ["«Видео» - папка. Выберите сам файл"]],
    [
      "/home/anna/clip.MOV",
      { name: "clip.MOV", size: 7340032, type: "video/quicktime", path: "/home/anna/clip.MOV" },
      [],
    ],
    ["/mnt/locked.mp4", { name: "locked.mp4", size: 0, type: "video/mp4", path: "/mnt/locked.mp4" }, []],
    [null, null, []],
  ])("picking %s", async (picked, file, shown) => {
    fake.handlers["plugin:dialog|open"] = () => picked;
    expect(await kit.pickOneFile("Видео для клипов", { name: "Видео", extensions: ["mp4", "mov"] })).toEqual(
      file,
    );
    expect(toasts.texts).toEqual(shown);
    expect(fake.callsOf("plugin:dialog|open")[0]).toMatchObject({
      title: "Видео для клипов",
      multiple: false,
      filters: [{ name: "Видео", extensions: ["mp4", "mov"] }],
    });
  });

  test("one save at a time, its label with the per cent, then the notice", async () => {
    let finish: (path: string) => void = () => {};
    fake.handlers.download_save = () => new Promise((r) => (finish = r));
    const { result } = renderHook(() => kit.useSaveWithProgress());
    act(() => void result.current.save("a", "/api/media/studio/voice.mp3", "Голос.mp3"));
    act(() => void result.current.save("b", "/api/media/studio/clip.webm", "Клип.mp4"));
    await waitFor(() => expect(fake.callsOf("download_save")).toHaveLength(1));
    const [call] = fake.callsOf("download_save");
    expect(call).toMatchObject({
      url: "https://app.localhost/api/media/studio/voice.mp3",
      name: "Голос.mp3",
    });
    expect(result.current.busy).toBe(true);
    expect(result.current.label("a", "Сохранить")).toBe("Сохраняю…");
    expect(result.current.label("b", "Сохранить")).toBe("Сохранить");
    act(() => fake.send(call.onProgress, { got: 50, total: 200 }));
    expect(result.current.label("a", "Сохранить")).toBe("Сохраняю… 25%");
    await act(async () => finish("/home/anna/Голос.mp3"));
    await waitFor(() => expect(result.current.busy).toBe(false));
    expect(result.current.label("a", "Сохранить")).toBe("Сохранить");
    expect(toasts.texts).toEqual(["Сохранено"]);
  });
});

describe("against the stand-in", () => {
  let s: ChatStandin;
  beforeAll(async () => (s = await startChatStandin()));
  afterAll(() => s.stop());
  beforeEach(async () => {
    await s.signIn();
    resetVideoLimits();
  });

  const limitsOf = async (userId: string) => {
    setAppState({ me: { user: { id: userId, name: "", email: "", guest: false } } });
    const { result, unmount } = renderHook(() => useVideoLimits());
    await waitFor(async () =>
      expect((await s.log()).some((r) => r.path === "/api/video/options")).toBe(true),
    );
    await sleep(50);
    const limits = result.current;
    unmount();
    return limits;
  };

  test.each([
    [{ limits: { maxMb: 500, maxMin: 30 } }, { maxMb: 500, maxMin: 30 }],
    [{ limits: { maxMb: 0, maxMin: "x" } }, { maxMb: 2048, maxMin: 180 }],
    [{}, { maxMb: 2048, maxMin: 180 }],
  ])("the reply %j gives %j", async (body, limits) => {
    await s.script({ method: "GET", path: "/api/video/options", status: 200, body });
    expect(await limitsOf("u-" + JSON.stringify(body))).toEqual(limits);
  });

  test("the limits are fetched once per user, and again for another user", async () => {
    await s.script({
      method: "GET",
      path: "/api/video/options",
      status: 200,
      body: { limits: { maxMb: 100, maxMin: 10 } },
      times: 0,
    });
    await limitsOf("u-1");
    renderHook(() => useVideoLimits());
    await limitsOf("u-2");
    expect((await s.log()).filter((r) => r.path === "/api/video/options")).toHaveLength(2);
  });

  test("a finished message of another session changes nothing; one of this session replaces its fields", async () => {
    const { result } = renderHook(() => useStudioModel("voice", { chatId: null, seed: { prompt: "x" } }));
    await act(() => result.current.generate("Это займёт долго", [], { voice: "Kore", mask: "m" }));
    const answer = result.current.msgs.find((m) => m.role === "assistant")!;
    expect(answer.status).toBe("pending");
    expect(result.current.msgs[0].params).toEqual({ voice: "Kore" });
    const [post] = (await s.log()).filter((r) => r.method === "POST" && r.path === "/api/chat");
    expect(post.json).toMatchObject({
      models: ["gemini-tts"],
      chatId: null,
      media: { voice: "Kore", mask: "m" },
    });

    const before = result.current.msgs;
    act(() => sendPageEvent("msg-update", { ...answer, id: "elsewhere", status: "done" } as ChatMessage));
    expect(result.current.msgs).toBe(before);
    const media = [{ type: "audio" as const, url: "/api/media/studio/voice.mp3" }];
    act(() => sendPageEvent("msg-update", { ...answer, status: "done", media }));
    expect(result.current.gens[0].a).toMatchObject({ status: "done", media });
  });

  test("a failed request removes the question and says why; a blank idea asks for one", async () => {
    const { result } = renderHook(() => useStudioModel("voice", { chatId: null, seed: { prompt: "x" } }));
    await s.script({
      method: "POST",
      path: "/api/chat",
      status: 402,
      body: { error: "Не хватает средств на балансе" },
    });
    await act(() => result.current.generate("Привет", [], { voice: "Kore" }));
    expect(result.current.msgs).toEqual([]);
    expect(result.current.busy).toBe(false);
    expect(toasts.texts.map((e) => (e as Error).message)).toEqual(["Не хватает средств на балансе"]);
    expect(await result.current.assist("image", "  ")).toBeNull();
    expect(toasts.texts.at(-1)).toBe("Сначала опишите идею");
    expect(await result.current.assist("image", "кот")).toMatch(/^кот, /);
  });

  test("a view chat id that is no plain id opens a fresh session and asks for nothing", async () => {
    const { result } = renderHook(() => useStudioModel("voice", { chatId: "../me?x=1", seed: null }));
    await sleep(100);
    expect(result.current.chatId).toBeNull();
    expect((await s.log()).filter((r) => r.path.startsWith("/api/chats/"))).toEqual([]);
  });
});
