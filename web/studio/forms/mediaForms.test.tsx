// The music and video forms' rules (modes, model changes, the option records they send, readiness,
// the seed field, track titles and tile colours), the video form started from a picture, and the
// video hub's job focus.
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { appendModels, modelsById, type CatalogModel } from "../../core/catalog";
import { startChatStandin, type ChatStandin } from "../../core/testing/signedIn";
import type { Attachment, ChatMessage } from "../../core/types";
import {
  forModel,
  fromGeneration,
  musicMedia,
  musicRefusal,
  pickTrack,
  startMusicMode,
  tilePercent,
  trackTitle,
  withMode,
  type MusicState,
} from "./musicKit";
import type { StudioGeneration } from "../studioKit";
import { StudioView } from "../StudioView";
import { focusOf, pageKey } from "../video/VideoHub";
import {
  addPictures,
  forVideoModel,
  offeredDurations,
  picturesToSend,
  seedDigits,
  videoMedia,
  videoRefusal,
  withVideoHero,
  withVideoMode,
  type VideoState,
} from "./videoKit";
import type { Hero } from "../heroes/heroes";

const suno = modelsById.suno!;
const lyria = modelsById["lyria-3"]!;
const pic = (name: string): Attachment => ({
  url: "/api/media/f/" + name,
  name,
  type: "image/png",
  size: 10,
});
const song: Attachment = { url: "/api/media/f/a.mp3", name: "a.mp3", type: "audio/mpeg", size: 10 };
const music = (
  mode: MusicState["mode"],
  opts: MusicState["opts"] = {},
  track: Attachment | null = null,
): MusicState => ({
  mode,
  opts,
  track,
});

const question = (
  content: string,
  params: ChatMessage["params"],
  attachments: Attachment[] = [],
): StudioGeneration => {
  const base = {
    role: "user" as const,
    model_id: "",
    group_id: null,
    sources: [],
    media: [],
    status: "done" as const,
    created_at: 0,
  };
  return {
    q: { ...base, id: "q1", content, params, attachments },
    a: {
      ...base,
      id: "a1",
      role: "assistant",
      content: "",
      model_id: "suno",
      group_id: "q1",
      attachments: [],
      params: null,
    },
  };
};

describe("music", () => {
  test("a model change keeps what the model offers and leaves modes it lacks", () => {
    expect(startMusicMode(suno)).toBe("simple");
    const onSuno = forModel(suno, music("track", { version: "V6_WILD", input: "cover", style: "рок" }, song));
    expect(onSuno).toEqual(music("track", { version: "V6_WILD", input: "cover", style: "рок" }, song));
    const onLyria = forModel(lyria, onSuno);
    expect(onLyria).toEqual(music("simple", { style: "рок" }, null));
    expect(forModel(lyria, music("custom", { lyrics: "ля" }))).toMatchObject({ mode: "simple" });
    expect(forModel(suno, music("simple", { version: "нет такой" })).opts.version).toBe("V6");
  });

  test("«Свой трек» takes the first operation; another mode drops the track", () => {
    const track = withMode(suno, music("simple"), "track");
    expect(track).toEqual(music("track", { input: "cover" }));
    expect(withMode(suno, { ...track, track: song }, "simple")).toEqual(music("simple", {}, null));
  });

  test.each<[string, CatalogModel, MusicState, Record<string, unknown>]>([
    [
      "simple on Suno",
      suno,
      music("simple", { version: "V6", style: " инди ", lyrics: "x", title: "T" }),
      { version: "V6", instrumental: false, style: "инди" },
    ],
    [
      "own lyrics with fine settings",
      suno,
      music("custom", {
        version: "V6",
        lyrics: " [Куплет] ",
        title: " Море ",
        exclude: " металл ",
        vocal: "f",
        weirdness: 0.7,
        length: 200,
      }),
      {
        version: "V6",
        instrumental: false,
        lyrics: "[Куплет]",
        title: "Море",
        exclude: "металл",
        vocal: "f",
        weirdness: 0.7,
        length: 200,
      },
    ],
    [
      "instrumental hides the lyrics",
      suno,
      music("custom", { version: "V6", instrumental: true, lyrics: "текст" }),
      { version: "V6", instrumental: true },
    ],
    [
      "vocals over a track: lyrics, no switch, no length",
      suno,
      music("track", { version: "V6", input: "vocals", lyrics: "текст", length: 200, instrumental: true }),
      { version: "V6", lyrics: "текст", input: "vocals" },
    ],
    [
      "music under a vocal: neither",
      suno,
      music("track", { version: "V6", input: "instrumental", lyrics: "текст" }),
      { version: "V6", input: "instrumental" },
    ],
    [
      "lyria: style and the switch",
      lyria,
      music("simple", { style: "эмбиент", exclude: "барабаны" }),
      { instrumental: false, style: "эмбиент" },
    ],
  ])("the option record: %s", (_, model, state, sent) => {
    expect(musicMedia(model, state)).toEqual(sent);
  });

  test.each<[string, CatalogModel, MusicState, string, string | null]>([
    ["a track mode without a track", suno, music("track", { input: "cover" }), "", "Загрузите свой трек"],
    ["nothing to go on", suno, music("simple"), "  ", "Опишите песню"],
    ["a description", suno, music("simple"), "Песня", null],
    ["a track alone", suno, music("track", { input: "cover" }, song), "", null],
    ["a style alone in lyric mode", suno, music("custom", { style: "джаз" }), "", null],
    [
      "nine characters of lyrics on a model that needs them",
      { ...suno, name: "Певец", media: { ...suno.media!, lyrics: "required" } },
      music("custom", { lyrics: "123456789" }),
      "Песня",
      "Певец поёт только по тексту - напишите его или нажмите «Написать текст»",
    ],
  ])("readiness: %s", (_, model, state, description, refusal) => {
    expect(musicRefusal(model, state, description)).toBe(refusal);
  });

  test("a drop takes the first audio file; files without one are refused", () => {
    const f = (name: string, type = "") => ({ name, type, data: new Uint8Array(1) });
    expect(pickTrack([])).toBeNull();
    expect(pickTrack([f("заметки.txt", "text/plain")])).toBe("none");
    expect(pickTrack([f("a.txt"), f("демо.FLAC"), f("b.mp3")])).toMatchObject({ name: "демо.FLAC" });
    expect(pickTrack([f("voice", "audio/ogg")])).toMatchObject({ name: "voice" });
  });

  test("track titles, the tile colour and «Изменить»", () => {
    const g = question("Песня о море, которая длится и длится", { style: "поп", title: "  " });
    expect(trackTitle(g, { type: "audio", url: "", title: "Волна" })).toBe("Волна");
    expect(trackTitle(g, { type: "audio", url: "", title: "Трек" })).toBe(
      "Песня о море, которая длится и длится",
    );
    expect(trackTitle(question("", { action: { type: "wav", msg: "m", idx: 0 } }), null)).toBe("WAV");
    expect(trackTitle(question("", null), null)).toBe("Трек");
    for (const key of ["a1-0", "a1-1", "m9-0", ""]) expect([12, 15, 18, 21]).toContain(tilePercent(key));
    expect(new Set(["a", "b", "c", "d", "e", "f", "g"].map(tilePercent)).size).toBeGreaterThan(1);

    expect(fromGeneration(question("о доме", { input: "cover", style: "рок" }, [song]))).toEqual({
      description: "о доме",
      ...music("track", { input: "cover", style: "рок" }, song),
    });
    expect(fromGeneration(question("о доме", { input: "cover", lyrics: "ля" }))).toMatchObject({
      mode: "custom",
      track: null,
    });
    expect(fromGeneration(question("о доме", { version: "V6" })).mode).toBe("simple");
  });
});

describe("video", () => {
  const veo = modelsById["veo-3.1-lite"]!;
  const fast = modelsById["veo-3.1-fast"]!;
  const grok = modelsById["grok-imagine"]!;
  const seedance = modelsById["seedance-2.5"]!;
  const state = (
    mode: VideoState["mode"],
    atts: Attachment[] = [],
    opts: VideoState["opts"] = { audio: true },
  ): VideoState => ({ mode, atts, opts });

  test("Veo in «Референсы» offers only 8 s; a mode change drops the pictures and fixes the duration", () => {
    expect(offeredDurations(veo, "text")).toEqual([8, 6, 4]);
    expect(offeredDurations(veo, "refs")).toEqual([8]);
    expect(offeredDurations(seedance, "refs")).toEqual([5, 10, 12]);
    const refs = withVideoMode(veo, state("frames", [pic("a.png")], { audio: true, duration: 4 }), "refs");
    expect(refs).toEqual(state("refs", [], { audio: true, duration: 8 }));
  });

  test("a model change keeps listed options and the pictures the model can take", () => {
    const two = state("frames", [pic("a.png"), pic("b.png")], {
      audio: true,
      aspect: "1:1",
      duration: 4,
      resolution: "4K",
      seed: "77",
    });
    expect(forVideoModel(fast, two)).toEqual(
      state("frames", [pic("a.png"), pic("b.png")], {
        audio: true,
        aspect: "16:9",
        duration: 4,
        resolution: "720p",
      }),
    );
    expect(forVideoModel(grok, two)).toEqual(
      state("frames", [pic("a.png")], { audio: true, aspect: "1:1", duration: 6, resolution: "480p" }),
    );
    expect(forVideoModel(fast, state("refs", [pic("a.png"), pic("b.png")])).atts).toEqual([pic("a.png")]);
    expect(forVideoModel(seedance, { ...two, opts: { ...two.opts } }).opts.seed).toBe("77");
  });

  test("pictures go into the slots and the refs up to the model's limit", () => {
    const first = addPictures(veo, state("text"), [pic("a.png")]);
    expect(first).toEqual(state("frames", [pic("a.png")]));
    expect(addPictures(veo, first, [pic("b.png")], 1).atts).toEqual([pic("a.png"), pic("b.png")]);
    expect(addPictures(veo, first, [pic("c.png")]).atts).toEqual([pic("c.png")]);
    expect(addPictures(grok, first, [pic("b.png")], 1).atts).toEqual([pic("b.png")]);
    const refs = addPictures(veo, state("refs", [pic("a.png"), pic("b.png")]), [pic("c.png"), pic("d.png")]);
    expect(refs.atts.map((a) => a.name)).toEqual(["a.png", "b.png", "c.png"]);
  });

  test.each<[string, CatalogModel, VideoState, string, Record<string, unknown>, string[], string | null]>([
    [
      "text",
      veo,
      state("text", [], { audio: true, aspect: "16:9", duration: 8, resolution: "720p", camera: "" }),
      "Кот",
      { aspect: "16:9", duration: 8, resolution: "720p" },
      [],
      null,
    ],
    [
      "first and last frame",
      veo,
      state("frames", [pic("a.png"), pic("b.png")], { audio: true, camera: "orbit", negative: " текст " }),
      "Кот",
      { camera: "orbit", frames: "firstlast", negative: "текст" },
      ["a.png", "b.png"],
      null,
    ],
    [
      "one frame on a model without a last frame",
      grok,
      state("frames", [pic("a.png"), pic("b.png")], { audio: false }),
      "Кот",
      { frames: "first", audio: false },
      ["a.png"],
      null,
    ],
    [
      "refs with a seed",
      seedance,
      state("refs", [pic("a.png")], { audio: true, seed: "1234" }),
      "Кот",
      { frames: "refs", audio: true, seed: 1234 },
      ["a.png"],
      null,
    ],
    ["refs without pictures", veo, state("refs"), "Кот", {}, [], "Добавьте хотя бы один референс"],
    ["frames without a picture", veo, state("frames"), "Кот", {}, [], "Загрузите первый кадр"],
    [
      "no prompt",
      veo,
      state("frames", [pic("a.png")]),
      " ",
      { frames: "first" },
      ["a.png"],
      "Опишите, что происходит в кадре",
    ],
  ])("%s", (_, model, s, prompt, sent, pictures, refusal) => {
    expect(videoMedia(model, s)).toEqual(sent);
    expect(picturesToSend(model, s).map((a) => a.name)).toEqual(pictures);
    expect(videoRefusal(s, prompt)).toBe(refusal);
  });

  test("a picked character fills the references up to the model's limit and is named in the prompt", () => {
    const hero: Hero = {
      id: "h1",
      name: "Маша",
      kind: "person",
      refs: ["/api/media/h/1.jpg", "/api/media/h/2.jpg"],
      sheet: "/api/media/h/s.jpg",
      look: "рыжая",
      note: "",
      voice: null,
    };
    expect(withVideoHero(grok, state("text"), "", hero)).toEqual({
      refusal: "Grok Imagine не снимает по референсам. С героем снимают: Veo 3.1 Lite, Seedance 2, Kling 4",
    });
    const fromFrames = withVideoHero(veo, state("frames", [pic("a.png")]), "идёт по улице", hero);
    expect(fromFrames).toMatchObject({
      prompt: "«Маша» - тот же герой, что на фото-референсах: рыжая.\nидёт по улице",
    });
    if ("refusal" in fromFrames) throw new Error("refused");
    expect(fromFrames.state.mode).toBe("refs");
    expect(fromFrames.state.atts.map((a) => a.url)).toEqual([
      "/api/media/h/s.jpg",
      "/api/media/h/1.jpg",
      "/api/media/h/2.jpg",
    ]);
    const again = withVideoHero(
      veo,
      { ...fromFrames.state, atts: [pic("x.png"), ...fromFrames.state.atts] },
      "«Маша» бежит",
      hero,
    );
    expect(again).toMatchObject({ prompt: "«Маша» бежит" });
    if ("refusal" in again) throw new Error("refused");
    expect(again.state.atts.map((a) => a.name)).toEqual(["x.png", "Маша-1.jpg", "Маша-2.jpg"]);
    expect(withVideoHero(veo, state("refs", [pic("a.png"), pic("b.png"), pic("c.png")]), "", hero)).toEqual({
      refusal: "Места для фото больше нет - эта модель берёт до 3. Уберите лишние референсы",
    });
  });

  test.each([
    ["12a34", "1234"],
    ["12345678901", "123456789"],
    ["сид", ""],
    [" 0042 ", "0042"],
  ])("the seed %j keeps %j", (typed, kept) => {
    expect(seedDigits(typed)).toBe(kept);
  });
});

describe("the video form started from a picture", () => {
  let s: ChatStandin;
  beforeAll(async () => {
    s = await startChatStandin();
    appendModels([
      {
        id: "still-cam",
        name: "Still Cam",
        vendor: "Test",
        blurb: "Только по тексту",
        kind: "video",
        letter: "SC",
        color: "#335577",
        caps: ["video"],
        popular: false,
        bucket: "media",
        weight: 1,
        media: { ...modelsById["veo-3.1-lite"]!.media!, i2v: false, frames: [], actions: [] },
      },
    ]);
  });
  afterAll(() => s.stop());
  beforeEach(async () => {
    await s.signIn();
    localStorage.clear();
  });
  afterEach(cleanup);

  test("a remembered model without pictures gives way to the first model that animates them", async () => {
    localStorage.setItem("st_model_video", "still-cam");
    render(<StudioView kind="video" chatId={null} seed={{ atts: [pic("кадр.png")], prompt: "" }} />);
    await waitFor(() => expect(localStorage.getItem("st_model_video")).toBe("veo-3.1-lite"));
    expect(screen.getByRole("radio", { name: /Veo 3.1 Lite/ }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByRole("radio", { name: "Кадры" }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByRole("img", { name: "кадр.png" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Убрать: Первый кадр" })).toBeTruthy();
  });

  test("without a picture the remembered model stays and the form films from a text", async () => {
    localStorage.setItem("st_model_video", "still-cam");
    render(<StudioView kind="video" chatId={null} seed={{ prompt: "Кот" }} />);
    await screen.findByText("Still Cam снимает по тексту. Оживить фото умеют другие модели в полосе сверху.");
    expect(localStorage.getItem("st_model_video")).toBe("still-cam");
  });
});

describe("the video hub", () => {
  afterEach(cleanup);

  test.each([
    ["clips", "j-12", { tab: "clips", id: "j-12" }],
    ["clips", "../../api/me", null],
    ["dub", "", null],
    ["create", "j-12", null],
  ] as const)("the shell's job for %s: %j", (tab, job, focus) => {
    expect(focusOf(tab, job)).toEqual(focus);
  });

  test("a tool page is keyed by its tab and its focused job", () => {
    expect(pageKey("clips", { tab: "clips", id: "j1" })).toBe("clips:j1");
    expect(pageKey("dub", { tab: "clips", id: "j1" })).toBe("dub:new");
    expect(pageKey("director", null)).toBe("director:new");
  });
});
