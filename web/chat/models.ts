// The models of the chat's code mode, and the three models of "У трёх".
import { modelsById, type CatalogModel } from "../core/catalog";

export const CODE_MODELS = [
  "claude-sonnet-5.5",
  "gpt-6.1",
  "grok-build",
  "claude-opus-5.5",
  "gpt-6.1-thinking",
  "claude-fable-5.1",
  "gpt-6-astra",
  "gemini-4",
  "kimi-k3.1",
  "kimi-k2.7-code",
  "glm-5.3",
  "deepseek-v4-pro",
  "deepseek-v4.1",
  "qwen-3.8-max",
  "devstral-2",
  "minimax-m3",
  "claude-haiku-5.5",
  "gpt-6-mini",
  "glm-5.3-flash",
  "deepseek-v4.1-flash",
];

export const DEFAULT_CODE_MODEL = "claude-sonnet-5.5";

const codeIds = new Set(CODE_MODELS);

/** A text model of the catalogue, not marked as coming soon, that writes code in the workspace. */
export function isCodeModel(m: CatalogModel | null | undefined): boolean {
  return !!m && m.kind === "text" && !(m as { soon?: unknown }).soon && codeIds.has(m.id);
}

/** The agent's model: the selected one when it can run the agent, else "claude-sonnet-5.5". */
export function agentModel(selected: string): string {
  return isCodeModel(modelsById[selected]) ? selected : DEFAULT_CODE_MODEL;
}

export const ASK_THREE_MODELS = ["gpt-6.1", "claude-sonnet-5.5", "gemini-4"];

/** The three models of "У трёх" that the catalogue knows, in their order. */
export function askThreeModels(): CatalogModel[] {
  return ASK_THREE_MODELS.map((id) => modelsById[id]).filter((m): m is CatalogModel => !!m);
}
