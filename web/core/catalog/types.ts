// The catalogue format shared by the built-in data and the service's catalogue.

export type ModelKind = "text" | "image" | "video" | "music" | "voice";

export type ModelCap =
  "text" | "code" | "vision" | "files" | "reasoning" | "search" | "image" | "video" | "music" | "voice";

/** [id, label, note] of a mode or a version. */
export type OptionTriple = [string, string, string];

export interface VoiceOption {
  id: string;
  name: string;
  note: string;
  preview?: boolean;
}

export type MusicInput = "cover" | "extend" | "vocals" | "instrumental";

/** The accent of a media model's form in the studio. */
export interface MediaSkin {
  product: string;
  cta: string;
  placeholder: string;
  c1: string;
  c2: string;
}

/** A follow-up operation on a finished result. The keys of `prices` are its valid combinations. */
export interface ModelAction {
  id: string;
  label: string;
  hint: string;
  out: "video" | "audio";
  prompt: "optional" | "none";
  lens?: number[];
  tos?: string[];
  prices: Record<string, unknown>;
}

export interface MediaSpec {
  aspects?: string[];
  resolutions?: string[];
  durations?: number[];
  frames?: ("first" | "firstlast" | "refs")[];
  modes?: OptionTriple[];
  versions?: OptionTriple[];
  voices?: VoiceOption[];
  inputs?: MusicInput[];
  resolution?: string;
  maxImages?: number;
  maxRefs?: number;
  maxChars?: number;
  tracks?: number;
  refsNote?: string;
  photo?: "required";
  mask?: "required";
  lyrics?: "optional" | "required" | "none";
  audio: boolean;
  audioToggle: boolean;
  refs: boolean;
  i2v: boolean;
  instrumental: boolean;
  seed: boolean;
  negative: boolean;
  advanced: boolean;
  noPrompt: boolean;
  speed: boolean;
  stability: boolean;
  emotion: boolean;
  styleNote: boolean;
  preview: boolean;
  skin: MediaSkin;
  /** Keys are the option combinations that exist; the values are the service's. */
  prices: Record<string, unknown>;
  actions?: ModelAction[];
}

export interface CatalogModel {
  id: string;
  name: string;
  vendor: string;
  blurb: string;
  kind: ModelKind;
  letter: string;
  color: string;
  caps: ModelCap[];
  popular: boolean;
  /** "fast", "top" or "premium" for text models, "media" for the others. */
  bucket: string;
  weight: number;
  media?: MediaSpec;
}

export interface CatalogTopic {
  key: string;
  title: string;
  verb: string;
  color: string;
  lead: string;
  models: { id: string; best: string }[];
  examples: string[];
}
