// The music form's rules: modes, model changes, the option records it sends, readiness, a dropped
// track, and track titles and tile colours.
import { describe, expect, test } from "vitest";
import { modelsById, type CatalogModel } from "../../core/catalog";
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

const suno = modelsById.suno!;
const lyria = modelsById["lyria-3"]!;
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
