// The "Сайты" group of the main window: the builder of the open site, or of a new one (with the
// first prompt the shell hands over). A new site's first answer makes it a real chat.
import type { HostedViewProps } from "../core/ui/AppView";
import { SiteBuilder } from "./SiteBuilder";

export function SitesScreen({ chatId, view, onOpen, onCreated }: HostedViewProps) {
  return (
    <SiteBuilder
      chatId={chatId}
      start={chatId ? null : (view.q ?? null)}
      onBack={() => onOpen(null)}
      onCreated={onCreated}
    />
  );
}
