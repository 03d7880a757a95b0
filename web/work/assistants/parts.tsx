// Pieces the assistants' screens share: the model chip, the author's statistics, a copied public
// link and the guest check.
import { WEB } from "../../core/service/origins";
import { useAppState } from "../../core/state/state";
import { ModelAvatar } from "../../core/ui/ModelAvatar";
import { modelsById } from "../../core/catalog";
import { showToast } from "../../core/events";
import { userText } from "../kit/kit";
import { grouped, publicLink, type AssistantStats } from "./model";

/** A model's avatar and name; nothing for a model the catalogue does not know. */
export function ModelChip({ id }: { id: string }) {
  const m = modelsById[id];
  if (!m) return null;
  return (
    <span className="as-chip">
      <ModelAvatar m={m} size={14} />
      {m.name}
    </span>
  );
}

const FIGURES: readonly [keyof AssistantStats, string][] = [
  ["chats", "чатов"],
  ["users", "людей"],
  ["views", "просмотров"],
  ["fromLink", "по ссылке"],
  ["signups", "регистраций"],
  ["up", "нравится"],
  ["down", "не нравится"],
];

/** The seven figures of an assistant's statistics, each a number above its label. */
export function StatFigures({ stats }: { stats: AssistantStats }) {
  return (
    <dl className="as-stats">
      {FIGURES.map(([key, label]) => (
        <div key={key} className="as-stat">
          <dt>{label}</dt>
          <dd>{grouped(typeof stats[key] === "number" ? stats[key] : 0)}</dd>
        </div>
      ))}
    </dl>
  );
}

/** Copies the assistant's public link and confirms it with a toast. */
export async function copyLink(id: string, done: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(publicLink(WEB, id));
    showToast(done);
  } catch (e) {
    showToast(userText(e));
  }
}

/** Whether the page's user is a guest (no user, or a guest account). */
export function useGuest(): boolean {
  return useAppState((s) => !s.me?.user || !!s.me.user.guest);
}
