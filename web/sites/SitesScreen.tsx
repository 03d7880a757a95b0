// The "Сайты" group of the main window: the builder of the open site, or of a new one (with the
// first prompt the shell hands over). A new site's first answer makes it a real chat. The group
// without an open site starts a new site of its own, so that the builder keeps its state when the
// service creates the chat.
import { useEffect } from "react";
import type { HostedViewProps } from "../core/ui/AppView";
import { SiteBuilder } from "./SiteBuilder";

export function SitesScreen({ chatId, view, onOpen, onCreated, onNew }: HostedViewProps) {
  const bare = !chatId && view.k === undefined;
  useEffect(() => {
    if (bare) onNew("");
  }, [bare]);
  if (bare) return <div className="view sb-root" />;
  return (
    <SiteBuilder
      chatId={chatId}
      start={chatId ? null : (view.q ?? null)}
      onBack={() => onOpen(null)}
      onCreated={onCreated}
    />
  );
}
