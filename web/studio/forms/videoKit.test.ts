// The video form's rules: modes, model changes, pictures in the slots and references, the option
// records it sends, readiness, a picked character and the seed field.
import { describe, expect, test } from "vitest";
import { modelsById, type CatalogModel } from "../../core/catalog";
import type { Attachment } from "../../core/types";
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
import { pic } from "./testing";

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
