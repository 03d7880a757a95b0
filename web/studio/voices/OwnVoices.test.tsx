// Own voices against the stand-in: storage texts, file limits, a faked microphone and MediaRecorder,
// uploads with their queries, and deletion after the question.
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { NO_MICROPHONE_TEXT } from "../../core/service/VoiceRecorder";
import {
  NO_RECORDER_TEXT,
  OwnVoices,
  storageText,
  voiceFileRefusal,
  voiceUploadPath,
  type OwnVoice,
} from "./OwnVoices";
import { chooseFile, uploadSuite } from "../testing";

const DAY = 86_400_000;
const MB = 1024 * 1024;
const NOW = Date.UTC(2026, 4, 1, 12);

describe("own voice rules", () => {
  test.each([
    [{ expired: false, expires_at: (NOW + 2.5 * DAY) / 1000 }, "Удалится через 3 дн., если не использовать"],
    [{ expired: false, expires_at: NOW + 2.5 * DAY }, "Удалится через 3 дн., если не использовать"],
    [{ expired: false, expires_at: NOW + 3_600_000 }, "Удалится через 1 дн., если не использовать"],
    [{ expired: false, expires_at: NOW - DAY }, "Удалится через 1 дн., если не использовать"],
    [{ expired: false, expires_at: null }, "Хранится постоянно"],
    [{ expired: true, expires_at: NOW + DAY }, "Истёк - запишите заново"],
  ])("%o reads %s", (voice, text) => {
    expect(storageText(voice, NOW)).toBe(text);
  });

  test.each([
    ["speech.wav", 60 * MB, "Файл больше 50 МБ - нужно аудио до 50 МБ или видео до 300 МБ"],
    ["speech.WEBM", 60 * MB, null],
    ["speech.mp3", 50 * MB, null],
    ["talk.mov", 301 * MB, "Файл больше 300 МБ - нужно аудио до 50 МБ или видео до 300 МБ"],
    ["talk.mkv", 300 * MB, null],
  ])("%s of %i bytes: %s", (name, size, text) => {
    expect(voiceFileRefusal({ name, size })).toBe(text);
  });

  test("every query value travels as one parameter", () => {
    const path = voiceUploadPath({ name: "voice.webm", gender: "f", label: "a&src=x", src: "mic" });
    const q = new URL(path, "https://x").searchParams;
    expect([...q.entries()]).toEqual([
      ["name", "voice.webm"],
      ["gender", "f"],
      ["label", "a&src=x"],
      ["src", "mic"],
    ]);
  });
});

// ---- the faked microphone ------------------------------------------------------------------------

class FakeRecorder {
  static supported = ["audio/webm", "audio/ogg"];
  static made: FakeRecorder[] = [];
  static isTypeSupported(t: string) {
    return FakeRecorder.supported.includes(t);
  }
  state: "inactive" | "recording" = "inactive";
  mimeType: string;
  slice: number | undefined;
  ondataavailable: ((e: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  bytes = 4000;
  constructor(
    public stream: unknown,
    opts?: { mimeType?: string },
  ) {
    this.mimeType = opts?.mimeType ?? "";
    FakeRecorder.made.push(this);
  }
  start(slice?: number) {
    this.slice = slice;
    this.state = "recording";
  }
  stop() {
    if (this.state === "inactive") return;
    this.state = "inactive";
    queueMicrotask(() => {
      this.ondataavailable?.({ data: new Blob([new Uint8Array(this.bytes)], { type: this.mimeType }) });
      this.onstop?.();
    });
  }
}

let now = NOW;
const track = { stop: vi.fn() };
const getUserMedia = vi.fn(async () => ({ getTracks: () => [track] }));

function installMicrophone() {
  FakeRecorder.made = [];
  track.stop.mockClear();
  getUserMedia.mockClear();
  vi.stubGlobal("MediaRecorder", FakeRecorder);
  Object.defineProperty(navigator, "mediaDevices", { value: { getUserMedia }, configurable: true });
  URL.createObjectURL = vi.fn(() => "blob:recording");
  URL.revokeObjectURL = vi.fn();
}

/** Moves the page's clock on and waits until the recording mark shows the new time. */
async function tick(ms: number) {
  now += ms;
  const s = Math.floor((now - started) / 1000);
  const text = `${String(Math.floor(s / 60)).padStart(2, "0")}:${String(s % 60).padStart(2, "0")}`;
  await waitFor(() => expect(screen.getByRole("timer").textContent).toContain(text));
}
let started = NOW;

async function record(seconds: number) {
  fireEvent.click(await screen.findByRole("button", { name: "Записать с микрофона" }));
  await screen.findByRole("timer");
  started = now;
  await tick(seconds * 1000);
  fireEvent.click(screen.getByRole("button", { name: "Стоп" }));
  await screen.findByRole("button", { name: "Перезаписать" });
}

const { t, posts } = uploadSuite();
beforeEach(() => {
  now = NOW;
  vi.spyOn(Date, "now").mockImplementation(() => now);
  installMicrophone();
});

function Voices({ initial = null as string | null, picks = [] as (string | null)[] }) {
  const [value, setValue] = useState(initial);
  return (
    <OwnVoices
      value={value}
      onPick={(id) => {
        picks.push(id);
        setValue(id);
      }}
    />
  );
}

const create = () => screen.getByRole("button", { name: "Создать голос" }) as HTMLButtonElement;

describe("own voices", () => {
  test("with none the form opens; a 9-second recording under minSec 10 cannot be used; a longer one makes the voice", async () => {
    const picks: (string | null)[] = [];
    render(<Voices picks={picks} />);
    await screen.findByText(/Сегодня тёплый вечер/);
    expect(screen.getByText(/^От 10 секунд до 5 минут речи/)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Отмена" })).toBeNull();
    expect(create().disabled).toBe(true);

    await record(9);
    expect(screen.getByText("Запись короче 10 секунд - перезапишите подольше.")).toBeTruthy();
    expect(create().disabled).toBe(true);
    const [rec] = FakeRecorder.made;
    expect([rec.mimeType, rec.slice]).toEqual(["audio/webm", 1000]);
    expect(track.stop).toHaveBeenCalled();

    fireEvent.change(screen.getByRole("textbox", { name: "Название голоса" }), {
      target: { value: " a&src=x " },
    });
    fireEvent.click(screen.getByRole("radio", { name: "Женский" }));
    fireEvent.click(screen.getByRole("button", { name: "Перезаписать" }));
    await screen.findByRole("timer");
    started = now;
    await tick(12_000);
    fireEvent.click(screen.getByRole("button", { name: "Стоп" }));
    await screen.findByRole("button", { name: "Перезаписать" });
    expect(screen.queryByText(/Запись короче/)).toBeNull();
    expect(create().disabled).toBe(false);
    fireEvent.click(create());

    await screen.findByRole("radiogroup", { name: "Мои голоса" });
    const [sent] = await posts("/api/tools/director/voice");
    const q = new URL(sent.path, "https://x").searchParams;
    expect(Object.fromEntries(q)).toEqual({ name: "voice.webm", gender: "f", label: "a&src=x", src: "mic" });
    const radio = screen.getByRole("radio", { name: /a&src=x/ });
    expect(radio.getAttribute("aria-checked")).toBe("true");
    expect(radio.textContent).toMatch(/Женский · Удалится через \d+ дн\., если не использовать$/);
    expect(picks).toHaveLength(1);
    expect(t.toasts.texts).toEqual(["Голос «a&src=x» готов"]);
    expect(screen.queryByRole("button", { name: "Создать голос" })).toBeNull();
    await waitFor(async () => expect(await posts("/api/tools/director/voice", "GET")).toHaveLength(2));
  });

  test("the recording stops by itself at maxSec; a recording without sound is refused", async () => {
    await t.s.script({
      method: "GET",
      path: "/api/tools/director/voice",
      status: 200,
      body: { voices: [], text: "Текст", maxSec: 20 },
    });
    render(<Voices />);
    fireEvent.click(await screen.findByRole("button", { name: "Записать с микрофона" }));
    await screen.findByRole("timer");
    FakeRecorder.made[0].bytes = 0;
    now += 20_000;
    await screen.findByText("Запись не получилась - попробуйте ещё раз");
    expect(FakeRecorder.made[0].state).toBe("inactive");
    expect(screen.queryByRole("timer")).toBeNull();
    expect(create().disabled).toBe(true);
  });

  test.each([
    ["no recorder in the page", () => vi.stubGlobal("MediaRecorder", undefined), NO_RECORDER_TEXT],
    [
      "a refused microphone",
      () => getUserMedia.mockRejectedValueOnce(new Error("NotAllowedError")),
      NO_MICROPHONE_TEXT,
    ],
  ])("%s", async (_, arrange, text) => {
    arrange();
    render(<Voices />);
    fireEvent.click(await screen.findByRole("button", { name: "Записать с микрофона" }));
    await screen.findByText(text);
    expect(screen.queryByRole("timer")).toBeNull();
  });

  test("a file over its limit is refused, a large video is taken and sent as it is", async () => {
    render(<Voices />);
    fireEvent.click(await screen.findByRole("radio", { name: "Загрузить файл" }));
    expect(
      screen.getByText(
        /^Аудио до 50 МБ или видео до 300 МБ - звук возьмём из него\. Нужно от 10 секунд до 5 минут/,
      ),
    ).toBeTruthy();

    const big = (name: string) => {
      const f = new File([new Uint8Array(8)], name);
      Object.defineProperty(f, "size", { value: 60 * MB });
      return f;
    };
    fireEvent.click(screen.getByRole("button", { name: "Выбрать файл" }));
    await chooseFile(big("speech.wav"));
    await screen.findByText("Файл больше 50 МБ - нужно аудио до 50 МБ или видео до 300 МБ");
    expect(create().disabled).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: "Выбрать файл" }));
    await chooseFile(big("talk.webm"));
    await screen.findByText("talk.webm · 60 МБ");
    expect(screen.queryByText(/Файл больше/)).toBeNull();
    fireEvent.click(create());
    await screen.findByRole("radiogroup", { name: "Мои голоса" });
    const [sent] = await posts("/api/tools/director/voice");
    expect(Object.fromEntries(new URL(sent.path, "https://x").searchParams)).toMatchObject({
      name: "talk.webm",
      src: "file",
      gender: "m",
      label: "",
    });
  });

  test("deleting the chosen voice asks first and clears the choice; an expired one cannot be chosen", async () => {
    const voices: OwnVoice[] = [
      { id: "ov1", name: "Дом", gender: "m", expired: false, expires_at: (NOW + 2.5 * DAY) / 1000 },
      { id: "ov2", name: "Старый", gender: "f", expired: true, expires_at: null },
    ];
    await t.s.script({
      method: "GET",
      path: "/api/tools/director/voice",
      status: 200,
      body: { voices, text: "", minSec: 10, maxSec: 300 },
    });
    await t.s.script({
      method: "DELETE",
      path: "/api/tools/director/voice",
      status: 200,
      body: { ok: true },
    });
    const asked: string[] = [];
    let answer = false;
    vi.spyOn(window, "confirm").mockImplementation((q) => {
      asked.push(String(q));
      return answer;
    });
    const picks: (string | null)[] = [];
    render(<Voices initial="ov1" picks={picks} />);
    const chosen = await screen.findByRole("radio", { name: /Дом/ });
    expect(chosen.textContent).toContain("Мужской · Удалится через 3 дн., если не использовать");
    expect((screen.getByRole("radio", { name: /Старый/ }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("Истёк - запишите заново").className).toBe("dc-expired");
    expect(screen.queryByText("Выберите голос - иначе диктор будет готовым голосом.")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Удалить голос Дом" }));
    await waitFor(() => expect(asked).toHaveLength(1));
    expect(asked[0]).toBe("Удалить голос «Дом»? Запись и голос удалятся насовсем.");
    expect(await posts("/", "DELETE")).toEqual([]);

    answer = true;
    fireEvent.click(screen.getByRole("button", { name: "Удалить голос Дом" }));
    await waitFor(() => expect(screen.queryByRole("radio", { name: /Дом/ })).toBeNull());
    const [gone] = await posts("/api/tools/director/voice", "DELETE");
    expect(new URL(gone.path, "https://x").searchParams.get("id")).toBe("ov1");
    expect(picks).toEqual([null]);
    expect(screen.getByText("Выберите голос - иначе диктор будет готовым голосом.")).toBeTruthy();
  });
});
