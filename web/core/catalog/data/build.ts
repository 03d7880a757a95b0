import type { CatalogModel, MediaSkin, MediaSpec, ModelAction, ModelCap, ModelKind } from "../types";

// Helpers that keep the media data files short: every flag of a media model is present (false unless
// set), and the key set of `prices` is every combination of the model's options unless a file lists
// its own keys.

type Flag =
  | "audio"
  | "audioToggle"
  | "refs"
  | "i2v"
  | "instrumental"
  | "seed"
  | "negative"
  | "advanced"
  | "noPrompt"
  | "speed"
  | "stability"
  | "emotion"
  | "styleNote"
  | "preview";

const flags: Flag[] = [
  "audio",
  "audioToggle",
  "refs",
  "i2v",
  "instrumental",
  "seed",
  "negative",
  "advanced",
  "noPrompt",
  "speed",
  "stability",
  "emotion",
  "styleNote",
  "preview",
];

export interface MediaRow {
  id: string;
  name: string;
  vendor: string;
  blurb: string;
  letter: string;
  color: string;
  caps: string;
  popular?: boolean;
  weight: number;
}

export type MediaOptions = Omit<Partial<MediaSpec>, "skin" | "prices"> & {
  skin: MediaSkin;
  /** The option keys that exist, when not every combination does. */
  keys?: string[];
  /** A price per generation (the service's figure; the pages only read the keys). */
  price?: number;
};

function priced(keys: string[], price: number): Record<string, number> {
  return Object.fromEntries(keys.map((k) => [k, price]));
}

/** Every option key of a media model: durations × resolutions × image counts × sound marks. */
export function allOptionKeys(kind: ModelKind, spec: Partial<MediaSpec>): string[] {
  const durations = spec.durations?.length ? spec.durations.map(String) : [""];
  const resolutions = spec.resolutions?.length ? spec.resolutions : [""];
  const counts =
    kind === "image" ? Array.from({ length: spec.maxImages ?? 1 }, (_, i) => String(i + 1)) : [""];
  const sounds = spec.audio ? (spec.audioToggle ? ["a", "n"] : ["a"]) : [""];
  const keys: string[] = [];
  for (const d of durations)
    for (const r of resolutions)
      for (const c of counts) for (const s of sounds) keys.push(`${d}|${r}|${c}|${s}`);
  return keys;
}

export function mediaModel(
  kind: Exclude<ModelKind, "text">,
  row: MediaRow,
  options: MediaOptions,
): CatalogModel {
  const { keys, price = 10, ...rest } = options;
  const spec = { ...rest } as MediaSpec;
  for (const f of flags) spec[f] = rest[f] ?? false;
  spec.prices = priced(keys ?? allOptionKeys(kind, spec), price);
  return {
    id: row.id,
    name: row.name,
    vendor: row.vendor,
    blurb: row.blurb,
    kind,
    letter: row.letter,
    color: row.color,
    caps: row.caps.split(" ") as ModelCap[],
    popular: row.popular ?? false,
    bucket: "media",
    weight: row.weight,
    media: spec,
  };
}

/** Action keys for source resolutions × sound marks, with empty length and target parts. */
export function sourceKeys(resolutions: string[], sounds: string[] = ["a", "n"]): string[] {
  return resolutions.flatMap((r) => sounds.map((s) => `${r}|||${s}`));
}

/** Action keys for source resolutions × lengths × target qualities × sound marks. */
export function actionKeys(resolutions: string[], lens: string[] = [""], tos: string[] = [""]): string[] {
  return resolutions.flatMap((r) =>
    lens.flatMap((l) => tos.flatMap((t) => ["a", "n"].map((s) => `${r}|${l}|${t}|${s}`))),
  );
}

export function action(
  id: string,
  label: string,
  hint: string,
  out: "video" | "audio",
  prompt: "optional" | "none",
  keys: string[],
  extra: Pick<ModelAction, "lens" | "tos"> = {},
): ModelAction {
  return { id, label, hint, out, prompt, ...extra, prices: priced(keys, 5) };
}
