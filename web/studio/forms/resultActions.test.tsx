// Follow-up actions on results: which actions a result of each built-in model offers, the sheet's
// starting choices and their key test, and the request a run sends, checked in the stand-in's log.
import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { modelsById } from "../../core/catalog";
import { signedInSuite } from "../../core/testing/signedIn";
import type { ChatMessage, MediaEntry, MediaRef } from "../../core/types";
import {
  COVER_STYLE_TEXT,
  NO_KEY_TEXT,
  actionLabel,
  comboExists,
  offeredActions,
  runsAtOnce,
  startTarget,
  useResultActions,
  type ActionSheetState,
} from "./resultActions";
import type { StudioGeneration } from "../studioKit";
import { useStudioModel } from "../useStudioModel";
import { testMessage } from "../../core/testing/messages";

const msg = (fields: Partial<ChatMessage>): ChatMessage =>
  testMessage("a1", "assistant", "", { model_id: "", group_id: "q1", ...fields });

const generation = (model: string, params: ChatMessage["params"] = null, id = "a1"): StudioGeneration => ({
  q: msg({ id: "q1", role: "user", content: "Кот", params }),
  a: msg({ id, model_id: model }),
});

const item = (ref: MediaRef | undefined, type: MediaEntry["type"] = "video"): MediaEntry => ({
  type,
  url: "/api/media/studio/clip5.webm",
  ...(ref ? { ref } : {}),
});

const SUNO_ALL = ["extend", "cover", "stems", "stems12", "wav", "video"];
const track = { task: "t", audio: "/api/media/studio/voice.mp3" };

describe("the built-in catalogue's actions", () => {
  test.each<[string, MediaRef | undefined, string[]]>([
    ["veo-3.1-lite", { task: "t", res: "4K", sound: true }, ["extend"]],
    ["veo-3.1-lite", { task: "t", res: "1080p", sound: true }, ["extend", "4k"]],
    ["veo-3.1-fast", { task: "t", res: "720p", sound: false }, ["extend", "4k"]],
    ["veo-3.1-lite", { task: "t" }, ["extend", "4k"]],
    ["veo-3.1-lite", { res: "720p" }, []],
    ["veo-3.1-lite", undefined, []],
    ["grok-imagine", { task: "t", res: "720p" }, ["extend", "upscale"]],
    ["grok-imagine", { task: "t", res: "480p", sound: false }, ["extend", "upscale"]],
    ["grok-imagine", { task: "t", res: "1080p" }, []],
    ["runway", { task: "t", res: "1080p", sound: false }, ["extend"]],
    ["pixverse-6", { task: "t", res: "720p" }, ["extend"]],
    ["pixverse-6", { task: "t", res: "540p" }, []],
    ["kling-4", { task: "t", res: "720p" }, []],
    ["seedance-2", { task: "t", res: "480p" }, []],
    ["suno", { task: "t" }, []],
    ["suno", track, SUNO_ALL],
    ["suno", { ...track, sound: false }, SUNO_ALL],
    ["lyria-3", track, []],
  ])("%s with %j offers %j", (model, ref, ids) => {
    const type = modelsById[model]!.kind === "music" ? "audio" : "video";
    expect(offeredActions(generation(model), item(ref, type)).map((a) => a.id)).toEqual(ids);
  });

  const actionOfModel = (model: string, id: string) =>
    modelsById[model]!.media!.actions!.find((a) => a.id === id)!;

  test.each<
    [
      string,
      string,
      MediaRef,
      {
        atOnce: boolean;
        to?: string;
        len?: number;
        valid: [number?, string?][];
        invalid: [number?, string?][];
      },
    ]
  >([
    ["veo-3.1-lite", "4k", { task: "t", res: "1080p" }, { atOnce: true, valid: [[]], invalid: [] }],
    ["veo-3.1-lite", "extend", { task: "t", res: "4K" }, { atOnce: false, valid: [[]], invalid: [] }],
    [
      "grok-imagine",
      "upscale",
      { task: "t", res: "720p" },
      { atOnce: false, to: "1080p", valid: [[undefined, "1080p"]], invalid: [[undefined, "720p"]] },
    ],
    [
      "grok-imagine",
      "upscale",
      { task: "t", res: "480p" },
      {
        atOnce: false,
        to: "1080p",
        valid: [
          [undefined, "720p"],
          [undefined, "1080p"],
        ],
        invalid: [],
      },
    ],
    [
      "grok-imagine",
      "upscale",
      { task: "t" },
      { atOnce: false, to: "1080p", valid: [[undefined, "720p"]], invalid: [] },
    ],
    [
      "grok-imagine",
      "extend",
      { task: "t", res: "480p", sound: false },
      { atOnce: false, len: 6, valid: [[6], [10]], invalid: [[8]] },
    ],
    [
      "pixverse-6",
      "extend",
      { task: "t", res: "1080p" },
      { atOnce: false, len: 5, valid: [[5], [8]], invalid: [[6]] },
    ],
    ["suno", "wav", track, { atOnce: true, valid: [[]], invalid: [] }],
    ["suno", "stems", track, { atOnce: true, valid: [[]], invalid: [] }],
    ["suno", "cover", track, { atOnce: false, valid: [[]], invalid: [] }],
    ["suno", "extend", track, { atOnce: false, valid: [[]], invalid: [] }],
  ])("%s «%s» on %j", (model, id, ref, want) => {
    const a = actionOfModel(model, id);
    const source = item(ref);
    expect(runsAtOnce(a)).toBe(want.atOnce);
    expect(startTarget(a, source)).toBe(want.to);
    expect(a.lens?.[0]).toBe(want.len);
    for (const [len, to] of want.valid) expect(comboExists(a, source, len, to), `${len} ${to}`).toBe(true);
    for (const [len, to] of want.invalid) expect(comboExists(a, source, len, to), `${len} ${to}`).toBe(false);
  });

  test("the hints that name models stay as the catalogue gives them", () => {
    expect(actionOfModel("veo-3.1-fast", "extend").hint).toBe(
      "Veo доснимет продолжение с последнего кадра - опишите, что происходит дальше",
    );
    expect(actionOfModel("suno", "cover").hint).toBe(
      "Та же мелодия и текст в новом стиле - стиль берётся из поля «Стиль музыки»",
    );
  });

  test.each<[string, ChatMessage["params"], string | null]>([
    ["grok-imagine", { action: { type: "extend", msg: "m1", idx: 0, len: 10 } }, "Продлить · +10 с"],
    [
      "grok-imagine",
      { action: { type: "upscale", msg: "m1", idx: 0, to: "1080p" } },
      "Улучшить качество · 1080p",
    ],
    ["suno", { action: { type: "nothing-like-it", msg: "m1", idx: 1 } }, "Действие"],
    ["suno", { style: "джаз" }, null],
    ["suno", null, null],
  ])("the label of a %s generation with %j", (model, params, label) => {
    expect(actionLabel(generation(model, params))).toBe(label);
  });
});

describe("running against the stand-in", () => {
  const t = signedInSuite();

  const chatPosts = async () =>
    (await t.s.log()).filter((r) => r.method === "POST" && r.path === "/api/chat");

  /** A music form's session state with its actions, its style and fine settings as given. */
  const hooks = (style: string) =>
    renderHook(() => {
      const st = useStudioModel("music", { chatId: null, seed: { prompt: "x" } });
      const actions = useResultActions(st, {
        get: () => style,
        tune: () => (style ? { style, weirdness: 0.7 } : {}),
      });
      return { st, actions };
    });

  const sheetOf = (
    g: StudioGeneration,
    id: string,
    fields: Partial<ActionSheetState> = {},
  ): ActionSheetState => {
    const act = modelsById[g.a.model_id]!.media!.actions!.find((a) => a.id === id)!;
    const music = modelsById[g.a.model_id]!.kind === "music";
    const source = music ? item(track, "audio") : item({ task: "t", res: "720p" });
    return {
      key: g.a.id + "-1",
      g,
      idx: 1,
      item: source,
      act,
      len: act.lens?.[0],
      to: startTarget(act, source),
      text: "",
      ...fields,
    };
  };

  test("a cover without a style and a combination without a key send nothing", async () => {
    const { result } = hooks("  ");
    const g = generation("suno");
    act(() => result.current.actions.run(sheetOf(g, "cover")));
    const grok = generation("grok-imagine");
    act(() => result.current.actions.run(sheetOf(grok, "upscale", { to: "720p" })));
    expect(t.toasts.texts).toEqual([COVER_STYLE_TEXT, NO_KEY_TEXT]);
    expect(await chatPosts()).toEqual([]);
  });

  test("a run sends the answer's model, the sheet's text and the action with the form's settings", async () => {
    const { result } = hooks("джаз");
    const g = generation("suno", null, "m42");
    await act(async () => result.current.actions.run(sheetOf(g, "extend", { text: "  и снова припев  " })));
    await waitFor(async () => expect(await chatPosts()).toHaveLength(1));
    const [post] = await chatPosts();
    expect(post.json).toMatchObject({
      models: ["suno"],
      content: "и снова припев",
      attachments: [],
      media: { style: "джаз", weirdness: 0.7, action: { type: "extend", msg: "m42", idx: 1 } },
    });
    await waitFor(() => expect(result.current.st.busy).toBe(false));
    // The answer arrives as a new generation of the same session, its question keeping the action.
    const [fresh] = result.current.st.gens;
    expect(fresh.q.params?.action).toEqual({ type: "extend", msg: "m42", idx: 1 });
    expect(fresh.a.media.length).toBeGreaterThan(0);
  });

  test("«WAV» runs at once on open; «Кавер» opens the sheet and a second open closes it", async () => {
    const { result } = hooks("рок");
    const g = generation("suno", null, "m7");
    const source = item({ task: "t", audio: "/api/media/studio/voice.mp3" }, "audio");
    const [cover, wav] = ["cover", "wav"].map((id) =>
      modelsById.suno!.media!.actions!.find((a) => a.id === id)!,
    );
    act(() => result.current.actions.open(g, 0, source, cover));
    expect(result.current.actions.sheet?.act.id).toBe("cover");
    act(() => result.current.actions.open(g, 0, source, cover));
    expect(result.current.actions.sheet).toBeNull();
    await act(async () => result.current.actions.open(g, 0, source, wav));
    await waitFor(async () => expect(await chatPosts()).toHaveLength(1));
    const [post] = await chatPosts();
    expect((post.json!.media as Record<string, unknown>).action).toEqual({ type: "wav", msg: "m7", idx: 0 });
    expect(post.json!.content).toBe("");
  });
});
