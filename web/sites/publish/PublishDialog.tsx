// The publish dialog of the code workspace: the publishing panel of the project's chat in a modal,
// with the chat's meta, its title from the chat list and whether its files hold a page.
import { useCallback, useMemo, useState } from "react";
import { showToast } from "../../core/events";
import { useServiceClient, useServiceQuery } from "../../core/service/query";
import { userText } from "../../core/text/errors";
import { useAppState } from "../../core/state/state";
import type { ChatMessage } from "../../core/types";
import { Dialog } from "../../core/ui/kit/Dialog";
import { IconButton } from "../../core/ui/kit/IconButton";
import { projectFiles } from "../projectFiles";
import { SitePublishPanel } from "./SitePublishPanel";
import "../sites.css";
import { PUBLISHED_TEXT, republishSite } from "./publish";
import { loadSiteMeta } from "../service";
import { isStale, type Site, type SiteMeta } from "../siteMeta";

export interface PublishDialogProps {
  chatId: string;
  messages: ReadonlyArray<ChatMessage>;
  onClose: () => void;
}

export function PublishDialog({ chatId, messages, onClose }: PublishDialogProps) {
  const title = useAppState((s) => s.chats.find((c) => c.id === chatId)?.title) || "Сайт";
  const key = useMemo(() => ["site-meta", chatId], [chatId]);
  const read = useServiceQuery(key, ({ signal }) => loadSiteMeta(chatId, signal));
  const cache = useServiceClient();
  const meta = read.data ?? null;
  const [busy, setBusy] = useState(false);
  const site = meta?.site ?? null;
  const setSite = useCallback(
    (next: Site | null) => cache.setQueryData<SiteMeta>(key, (m) => (m ? { ...m, site: next } : m)),
    [cache, key],
  );

  const hasPages = useMemo(
    () => [...projectFiles(messages).files.keys()].some((p) => /\.html?$/i.test(p)),
    [messages],
  );
  const stale = useMemo(() => isStale(site, messages), [site, messages]);

  const republish = async () => {
    if (!site) return;
    setBusy(true);
    await republishSite(site, setSite);
    setBusy(false);
  };

  return (
    <Dialog labelledBy="sp-dialog-title" className="dialog sp-dialog" onClose={onClose}>
      <div className="sp-dialog-head">
        <h2 id="sp-dialog-title">Опубликовать сайт</h2>
        <IconButton label="Закрыть" icon="close" onClick={onClose} />
      </div>
      <div className="sp-dialog-body">
        {read.isError && !read.isFetching ? (
          <div className="sp-dialog-error" role="alert">
            <p>{userText(read.error)}</p>
            <button type="button" onClick={() => void read.refetch()}>
              Повторить
            </button>
          </div>
        ) : (
          <SitePublishPanel
            title={title}
            meta={meta}
            site={site}
            setSite={setSite}
            chatId={chatId}
            hasPages={hasPages}
            busy={busy}
            republish={() => void republish()}
            onPublished={(next) => {
              setSite(next);
              showToast(PUBLISHED_TEXT);
            }}
            onDeleted={() => setSite(null)}
            stale={stale}
            version={0}
          />
        )}
      </div>
    </Dialog>
  );
}
