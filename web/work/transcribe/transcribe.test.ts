// @vitest-environment node
// Node's own FormData and Blob, so that the multipart upload reaches the stand-in as a page sends it.
// Which files count as recordings, the transcript's file name, and the reply read from the stand-in.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { startChatStandin, type ChatStandin } from "../../core/testing/signedIn";
import { firstRecording, isRecording, transcribe, transcriptFileName } from "./transcribe";

describe("recordings", () => {
  it.each([
    ["встреча.mp3", true],
    ["Запись.MP3", true],
    ["call.Opus", true],
    ["a.tar.aac", true],
    ["notes.txt", false],
    ["mp3", false],
    ["video.mp4", false],
  ])("%s is a recording: %s", (name, yes) => expect(isRecording(name)).toBe(yes));

  it("a drop takes its first recording", () => {
    const file = (name: string) => ({ name, type: "", data: new Uint8Array(1) });
    expect(firstRecording([file("план.txt"), file("Запись.MP3"), file("b.wav")])?.name).toBe("Запись.MP3");
    expect(firstRecording([file("план.txt")])).toBeUndefined();
  });

  it.each([
    ["встреча.final.m4a", "встреча.final.txt"],
    ["call.mp3", "call.txt"],
    ["без точки", "без точки.txt"],
  ])("%s is saved as %s", (name, saved) => expect(transcriptFileName(name)).toBe(saved));
});

describe("against the stand-in", () => {
  let s: ChatStandin;
  beforeAll(async () => (s = await startChatStandin()));
  afterAll(() => s.stop());
  beforeEach(() => s.signIn());

  const recording = { name: "созвон.m4a", type: "audio/mp4", data: new Uint8Array(4096) };

  it("sends the options as fields and reads the length, the summary chat or its failure", async () => {
    const done = await transcribe(recording, { speakers: false, summary: true });
    expect(done).toMatchObject({ name: "созвон.m4a", minutes: 1, summaryError: null });
    expect(done.chatId).toMatch(/^c/);

    await s.script({ method: "POST", path: "/api/transcribe", summaryError: "Модель занята" });
    const failed = await transcribe(recording, { speakers: true, summary: true });
    expect(failed).toMatchObject({ chatId: null, summaryError: "Модель занята" });
    expect(failed.text).toContain("Спикер 2:");

    const sent = (await s.log()).filter((r) => r.path === "/api/transcribe") as unknown as {
      fields: Record<string, string>;
    }[];
    expect(sent.map((r) => r.fields)).toEqual([
      { speakers: "0", summary: "1" },
      { speakers: "1", summary: "1" },
    ]);
  });

  it("a refusal without an error text reads «Не удалось расшифровать»", async () => {
    await s.script({ method: "POST", path: "/api/transcribe", status: 502, body: {} });
    await expect(transcribe(recording, { speakers: true, summary: false })).rejects.toThrow(
      "Не удалось расшифровать",
    );
  });
});
