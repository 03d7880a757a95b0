// The update offer in the window's lower right corner, and the manual check of the settings screen.
import { useEffect, useState } from "react";
import { errorText } from "../text/errors";
import { Icon } from "./icons";
import {
  CHECK_EVERY_MS,
  FIRST_CHECK_MS,
  checkForUpdate,
  getUpdateState,
  logUpdate,
  pendingUpdate,
  progressText,
  readLater,
  setUpdateState,
  updateErrorText,
  useUpdateState,
  writeLater,
  type UpdateProgress,
} from "./update";
import { IconButton } from "./kit/IconButton";

export function UpdaterBanner() {
  const update = useUpdateState();
  const [phase, setPhase] = useState<"idle" | "loading" | "error">("idle");
  const [progress, setProgress] = useState<UpdateProgress>({ pct: 0, mb: 0 });
  const [errorLine, setErrorLine] = useState("");
  const [postponed, setPostponed] = useState<string | null>(() => readLater());

  // The first automatic check 4 s after the banner appears, then every 6 hours.
  useEffect(() => {
    if (getUpdateState().kind === "browser") return;
    const first = setTimeout(() => void checkForUpdate(false), FIRST_CHECK_MS);
    const every = setInterval(() => void checkForUpdate(false), CHECK_EVERY_MS);
    return () => {
      clearTimeout(first);
      clearInterval(every);
    };
    // Scheduled once per banner: its state only decides whether the checks run at all.
  }, []);

  // A manual check offers a postponed version again.
  useEffect(() => {
    if (update.kind === "checking") setPostponed(null);
  }, [update.kind]);

  const offer = pendingUpdate();
  const shown =
    offer !== null &&
    (update.kind === "found" || update.kind === "loading" || phase === "error") &&
    postponed !== offer.version;
  if (!shown || !offer) return null;

  const loading = phase === "loading";
  const install = async () => {
    setPhase("loading");
    setProgress({ pct: 0, mb: 0 });
    setErrorLine("");
    setUpdateState({ kind: "loading", version: offer.version });
    try {
      await offer.run(setProgress);
    } catch (e) {
      const message = errorText(e);
      if (message === "cancelled") {
        logUpdate("update: cancelled");
        setPhase("idle");
      } else {
        logUpdate("update install failed: " + message);
        setErrorLine(updateErrorText(e));
        setPhase("error");
      }
      setUpdateState({ kind: "found", version: offer.version });
    }
  };
  const later = () => {
    writeLater(offer.version);
    setPostponed(offer.version);
    setPhase("idle");
  };

  let line;
  if (loading) line = <span>{progressText(progress)}</span>;
  else if (phase === "error") line = <span className="err">Не получилось обновиться: {errorLine}</span>;
  else line = <span>{offer.notes || "Исправления и новые возможности"}</span>;

  return (
    <div className="update-banner" role="status">
      <div className="ub-icon">
        <Icon name="download" size={18} />
      </div>
      <div className="ub-body">
        <div className="ub-title">Доступна версия {offer.version}</div>
        <div className="ub-line">{line}</div>
        {loading && (
          <div className={progress.pct === null ? "ub-bar indeterminate" : "ub-bar"}>
            <span style={{ width: (progress.pct === null ? 35 : progress.pct) + "%" }} />
          </div>
        )}
        <div className="ub-actions">
          {!loading && (
            <button type="button" className="primary" onClick={() => void install()}>
              {phase === "error" ? "Ещё раз" : "Обновить"}
            </button>
          )}
          {loading && progress.pct !== 100 && (
            <button type="button" onClick={() => offer.cancel()}>
              Отменить
            </button>
          )}
        </div>
      </div>
      {!loading && (
        <IconButton label="Напомнить позже" icon="close" size={16} className="ub-close" onClick={later} />
      )}
    </div>
  );
}

/** The manual check in the settings screen's "Приложение" tab. */
export function UpdateCheckRow() {
  const update = useUpdateState();
  const busy = update.kind === "checking" || update.kind === "loading";
  let text = null;
  if (update.kind === "latest") text = <span>Установлена последняя версия</span>;
  else if (update.kind === "found")
    text = <span>Доступна версия {update.version} - кнопка «Обновить» внизу справа</span>;
  else if (update.kind === "loading") text = <span>Скачиваем обновление…</span>;
  else if (update.kind === "error")
    text = <span className="err">Не получилось проверить: {update.message}</span>;
  else if (update.kind === "browser") text = <span>Обновления проверяются в приложении</span>;
  return (
    <div className="update-row">
      <button type="button" disabled={busy} onClick={() => void checkForUpdate(true)}>
        {update.kind === "checking" ? (
          <>
            <span className="spinner" aria-hidden="true" /> Проверяем…
          </>
        ) : (
          <>
            <Icon name="refresh" size={15} /> Проверить обновления
          </>
        )}
      </button>
      {text && <span className="update-row-text small muted">{text}</span>}
    </div>
  );
}
