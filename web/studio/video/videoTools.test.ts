import { describe, expect, it } from "vitest";
import { captionText, clipFileName, clipLimit, clipTime, zipFileName } from "./ClipsView";
import type { CatalogModel } from "../../core/catalog/types";
import { dubFileNames, dubModels, voicesLine } from "./DubView";
import { jobPath, NOT_VIDEO_TEXT, refuseVideo, removeAsks, type VideoJob } from "./useVideoJob";
import { jobStateText, uploadPercent } from "./videoJobWidgets";
import {
  filterButtons,
  openActionOf,
  saveNameOf,
  statusText,
  videoFileName,
  type OpenAction,
  type VideoLibraryItem,
} from "./VideoLibrary";

const job = (over: Partial<VideoJob>): VideoJob => ({
  id: "vj1",
  tool: "clips",
  name: "interview.mov",
  duration: 600,
  status: "draft",
  created_at: 0,
  ...over,
});

describe("clip tool", () => {
  it.each([
    [120, 4],
    [10, 1],
    [7200, 10],
    [null, 10],
  ])("a %s-second video allows %i clips", (duration, limit) => {
    expect(clipLimit(duration)).toBe(limit);
  });

  it("names files and the caption", () => {
    const clip = {
      i: 2,
      url: "/c",
      start: 65,
      end: 3700,
      title: "Про: деньги?",
      description: "Коротко",
      hashtags: ["#a", "#b"],
    };
    expect(clipFileName(clip)).toBe("03 Про деньги.mp4");
    expect(zipFileName("Эфир/весна.mov")).toBe("Клипы - Эфир весна.zip");
    expect(captionText(clip)).toBe("Про: деньги?\n\nКоротко\n\n#a #b");
    expect(captionText({ i: 0, url: "", start: 0, end: 0 })).toBe("");
    expect([clipTime(65), clipTime(3700)]).toEqual(["1:05", "1:01:40"]);
  });
});

describe("video jobs", () => {
  it.each([
    [{ name: "interview.mov", size: 10 }, null],
    [{ name: "talk.mp3", size: 10 }, NOT_VIDEO_TEXT],
    [{ name: "CLIP.MKV", size: 2048 * 1048576 }, null],
  ])("%o is refused with %s", (file, text) => {
    expect(refuseVideo(file, 2048)).toBe(text);
  });

  it("refuses a file over the limit with its size and the limit", () => {
    expect(refuseVideo({ name: "a.mp4", size: 3 * 1048576 }, 2)).toMatch(/3 МБ.*2 МБ.*[Сс]ожмите/);
  });

  it.each([
    ["vj1", "/api/tools/video/vj1/zip"],
    ["../etc", null],
    ["a b", null],
    ["", null],
  ])("job id %s gives path %s", (id, path) => {
    expect(jobPath(id, "/zip")).toBe(path);
  });

  it.each([
    [job({ status: "done", result: { clips: [{}, {}, {}] } }), "3 клипа"],
    [job({ status: "done", tool: "dub", result: { lang: "en" } }), "Английский"],
    [job({ status: "error", error: "Отменено" }), "отменено"],
    [job({ status: "error", error: "Сбой" }), "ошибка"],
    [job({ status: "draft" }), "не запущено"],
    [job({ status: "running", stage: "stt", progress: 41.6 }), "Расшифровываю речь · 42%"],
    [job({ status: "queued", stage: "weird", progress: 0 }), "в работе · 0%"],
  ])("history state of %o", (j, text) => {
    expect(jobStateText(j)).toBe(text);
  });

  it("asks before removing only finished work", () => {
    expect([
      removeAsks(job({ status: "done" })),
      removeAsks(job({ status: "draft" })),
      removeAsks(job({ status: "error" })),
    ]).toEqual([true, false, false]);
  });

  it.each([
    [{ sent: 40, total: 100 }, 40],
    [{ sent: 5, total: 0 }, 0],
    [{ sent: 120, total: 100 }, 100],
  ])("upload %o is %i%", (u, pct) => {
    expect(uploadPercent(u)).toBe(pct);
  });
});

describe("video library", () => {
  const item = (over: Partial<VideoLibraryItem>): VideoLibraryItem => ({
    id: "v1",
    source: "studio",
    title: "Ролик",
    created_at: 0,
    status: "done",
    ...over,
  });
  const WEB = "https://app.localhost:8443";

  it("names saves and status lines", () => {
    expect(videoFileName('a/b:c*?"<>|\n  d')).toBe("a b c d");
    expect(saveNameOf(item({ title: "\\/:*?", download: "/api/media/x.mp4" }))).toBe("Видео Квелт.mp4");
    expect(saveNameOf(item({ title: "Клипы", download: "/api/tools/video/vj1/zip" }))).toBe("Клипы.zip");
    expect(videoFileName("я".repeat(70))).toHaveLength(60);
    expect(statusText(item({ status: "running", progress: 42.6 }))).toBe("В работе · 43%");
    expect(statusText(item({ status: "draft" }))).toBe("Черновик сценария");
  });

  it("offers only the sources that have items, with counts", () => {
    const list = [item({}), item({ id: "2", source: "dub" }), item({ id: "3" })];
    expect(filterButtons(list).map((b) => `${b.label} ${b.count}`)).toEqual([
      "Все 3",
      "Студия 2",
      "Дубляж 1",
    ]);
  });

  it.each<[Partial<VideoLibraryItem>, OpenAction]>([
    [{ href: "/?chat=c-1" }, { kind: "chat", chatId: "c-1" }],
    [{ href: WEB + "/?chat=c%2D2" }, { kind: "chat", chatId: "c-2" }],
    [{ href: "/?chat=..%2Fx" }, { kind: "fail" }],
    [{ href: "/films/7" }, { kind: "web", path: "/films/7" }],
    [{ href: WEB + "/films/7?a=1" }, { kind: "web", path: "/films/7?a=1" }],
    [{ href: "https://evil.example/films/7" }, { kind: "fail" }],
    [{ href: "//evil.example/x" }, { kind: "fail" }],
    [{ href: "javascript:alert(1)" }, { kind: "fail" }],
    [{}, { kind: "fail" }],
    [
      { source: "clips", href: "/?tab=clips&job=vj9" },
      { kind: "tool", source: "clips", jobId: "vj9" },
    ],
    [
      { source: "dub", id: "vj4" },
      { kind: "tool", source: "dub", jobId: "vj4" },
    ],
    [{ source: "dub", href: "/?job=a%2Fb" }, { kind: "fail" }],
    [{ source: "director", href: "https://evil.example/?job=j1" }, { kind: "fail" }],
  ])("opening %o", (over, action) => {
    expect(openActionOf(item(over), WEB)).toEqual(action);
  });
});

describe("dubbing", () => {
  it("names the downloads after the video and the language", () => {
    expect(dubFileNames("Лекция: часть 1.mov", "en")).toEqual({
      video: "Лекция часть 1 - Английский.mp4",
      translation: "Лекция часть 1 - Английский.srt",
      original: "Лекция часть 1 - оригинал.srt",
    });
    expect(dubFileNames("a.mp4", "xx").translation).toBe("a - xx.srt");
  });

  it("lists the voices by the model's names, else by id", () => {
    const model = { media: { voices: [{ id: "r1", name: "Rachel", note: "" }] } } as unknown as CatalogModel;
    expect(voicesLine({ 1: "r1", 2: "zz" }, model)).toBe("Голоса: спикер 1 - Rachel, спикер 2 - zz.");
    expect(voicesLine({}, model)).toBeNull();
  });

  it("offers only the speech models the catalogue has, in order", () => {
    const m = (id: string) => ({ id, name: id }) as CatalogModel;
    const byId = { "minimax-speech": m("minimax-speech"), "elevenlabs-turbo": m("elevenlabs-turbo") };
    expect(dubModels(byId).map((x) => x.id)).toEqual(["elevenlabs-turbo", "minimax-speech"]);
  });
});
