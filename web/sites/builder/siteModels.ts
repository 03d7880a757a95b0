// The models that build sites, in the order the composer offers them.
import { modelsById, type CatalogModel } from "../../core/catalog";

export const SITE_MODELS = [
  "claude-sonnet-5.5",
  "claude-opus-5.5",
  "gpt-6.1",
  "gemini-4",
  "deepseek-v4.1",
  "glm-5.3",
] as const;

export const DEFAULT_SITE_MODEL = "claude-sonnet-5.5";

export const isSiteModel = (id: unknown): id is string =>
  typeof id === "string" && (SITE_MODELS as readonly string[]).includes(id);

/** The site models the catalogue knows, in their order. */
export function siteModelsInCatalog(): CatalogModel[] {
  return SITE_MODELS.map((id) => modelsById[id]).filter((m): m is CatalogModel => !!m);
}
