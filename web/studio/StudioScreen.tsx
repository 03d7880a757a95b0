// The studio as the main shell hosts it: the form of the view's media kind, with the studio's own
// sub-tab bar (pictures, music, voice) in its header.
import type { HostedViewProps } from "../core/ui/AppView";
import { SUB_TABS, currentSubTab } from "../core/ui/navigation";
import { SubTabBar } from "../core/ui/ViewHeader";
import type { StudioKind, StudioSeed } from "./studioKit";
import { StudioView } from "./StudioView";

export function StudioScreen({ view, chatId, seed, instanceKey, onGo, shell }: HostedViewProps) {
  const kind: StudioKind = view.kind === "video" ? "video" : (view.media ?? "image");
  const tabs =
    view.kind === "studio" ? (
      <SubTabBar
        tabs={SUB_TABS.studio}
        current={currentSubTab(view)}
        onPick={shell.runAction}
        label="Студия"
      />
    ) : undefined;
  return (
    <StudioView
      key={instanceKey}
      kind={kind}
      chatId={chatId}
      seed={seed && typeof seed === "object" ? (seed as StudioSeed) : null}
      onGo={(k, s) => onGo(k, s)}
      tabs={tabs}
    />
  );
}
