// The "Сайты" group of the main window: the sites home without an open site, else the builder of
// the open site or of a new one (with the first prompt the shell hands over). A new site's first
// answer makes it a real chat.
import type { HostedViewProps } from "../core/ui/AppView";
import { SiteBuilder } from "./builder/SiteBuilder";
import { SitesHome } from "./home/SitesHome";

export function SitesScreen({ chatId, view, onOpen, onCreated, onNew }: HostedViewProps) {
  if (!chatId && view.k === undefined)
    return <SitesHome onOpen={onOpen} onNew={(text) => onNew(text ?? "")} />;
  return (
    <SiteBuilder
      chatId={chatId}
      start={chatId ? null : (view.q ?? null)}
      onBack={() => onOpen(null)}
      onCreated={onCreated}
    />
  );
}
