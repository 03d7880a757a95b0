// The "История" panel: every version of the site, newest first, to look at in the preview or to
// bring back as a new version, so that nothing is ever lost.
import { useMemo } from "react";
import { askConfirm } from "../../core/desktop";
import { showToast } from "../../core/events";
import type { ChatMessage } from "../../core/types";
import { saveSiteFiles } from "../service";
import { restoreList, siteVersions, versionTime, type SiteVersion } from "../builder/versions";
import "../sites.css";

export const UNSAVED_VIEW = "Сначала сохраните правки";

/**
 * Brings version `v` back as a new version: sends the files that differ from the latest ones.
 * Resolves the new messages, or null when nothing was sent.
 */
export async function restoreVersion(
  messages: ReadonlyArray<ChatMessage>,
  v: Pick<SiteVersion, "idx" | "at">,
  chatId: string,
  published: boolean,
): Promise<ChatMessage[] | null> {
  const files = restoreList(messages, v.idx);
  if (files.length === 0) {
    showToast("Эта версия совпадает с текущей");
    return null;
  }
  if (!(await askConfirm("Вернуть сайт к этой версии? Текущая останется в истории."))) return null;
  try {
    const messages = await saveSiteFiles(chatId, files, "Возврат к версии от " + versionTime(v.at));
    showToast(published ? "Версия возвращена. Нажмите «Обновить сайт», чтобы выложить" : "Версия возвращена");
    return messages;
  } catch (e) {
    showToast(e);
    return null;
  }
}

export interface SiteHistoryProps {
  messages: ReadonlyArray<ChatMessage>;
  chatId: string | null;
  /** The index of the version being viewed, or null. */
  viewed: number | null;
  onView: (idx: number | null) => void;
  /** A turn is running: nothing can be restored. */
  busy: boolean;
  published: boolean;
  hasEdits: boolean;
  onRestored: (messages: ChatMessage[]) => void;
}

export function SiteHistory(props: SiteHistoryProps) {
  const { messages, chatId, viewed, onView, busy, published, hasEdits, onRestored } = props;
  const versions = useMemo(() => siteVersions(messages).reverse(), [messages]);
  if (versions.length === 0) {
    return <p className="sp-empty-note">Версии появятся после первой сборки сайта.</p>;
  }
  const restore = async (v: SiteVersion) => {
    if (!chatId) return;
    const added = await restoreVersion(messages, v, chatId, published);
    if (added) {
      onRestored(added);
      onView(null);
    }
  };
  return (
    <div className="sp-history">
      <p className="sp-history-note">
        Каждая правка - отдельная версия. Посмотрите любую и верните одной кнопкой: текущая тоже останется в
        истории.
      </p>
      <ol className="sp-versions">
        {versions.map((v, n) => {
          const newest = n === 0;
          return (
            <li key={v.id} className={"sp-version" + (viewed === v.idx ? " is-viewed" : "")}>
              <span className={"sp-dot" + (v.manual || newest ? " is-marked" : "")} aria-hidden="true" />
              <div className="sp-version-body">
                <div className="sp-version-head">{newest ? "Сейчас" : versionTime(v.at)}</div>
                <div className="sp-version-label">
                  {v.manual ? "Вручную: " : ""}
                  {v.label}
                </div>
                <div className="sp-version-files">{v.files.join(", ")}</div>
                {!newest && (
                  <div className="sp-version-actions">
                    <button
                      type="button"
                      className="sp-sm"
                      onClick={() => {
                        if (viewed === v.idx) onView(null);
                        else if (hasEdits) showToast(UNSAVED_VIEW);
                        else onView(v.idx);
                      }}
                    >
                      {viewed === v.idx ? "Скрыть" : "Посмотреть"}
                    </button>
                    <button type="button" className="sp-sm" disabled={busy} onClick={() => void restore(v)}>
                      Вернуть
                    </button>
                  </div>
                )}
              </div>
            </li>
          );
        })}
      </ol>
    </div>
  );
}
