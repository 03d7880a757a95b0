// The quick-question window: one card with the composer, the attachments, the model menu and the
// last answer. The card's height goes to the shell after every change so the window follows it.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef } from "react";
import { listenEvent, isMac } from "../../core/host/transport";
import { applyTheme } from "../../core/ui/theme";
import { storedTheme } from "../../core/ui/prefs";
import { onQuickShow, openExternal, quickResize, quickShortcutLabel } from "../../core/desktop";
import { readLocalFiles } from "../../core/files";
import { autoModelId, modelsById } from "../../core/catalog";
import { ModelAvatar } from "../../core/ui/ModelAvatar";
import { Icon } from "../../core/ui/icons";
import { ComposerBox } from "../../core/ui/kit/ComposerBox";
import { renderMarkdown } from "../../core/text/markdown";
import { MarkdownView } from "../../core/text/MarkdownView";
import { errorDetail, errorHeading } from "../../core/text/errors";
import { useStore } from "../../core/state/store";
import { QuickSession, lastAnswer, quickModelList } from "./quickSession";
import "./quick.css";

export const AUTO_BLURB = "Сам выберет лучшую модель под вопрос";

const modelName = (id: string) => (id === autoModelId ? "Авто" : (modelsById[id]?.name ?? "Авто"));

export function QuickWindow({ session: given }: { session?: QuickSession }) {
  const session = useMemo(() => given ?? new QuickSession(), [given]);
  const s = useStore(session.state, (v) => v);
  const card = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    applyTheme(storedTheme(), false);
    const label = () =>
      void quickShortcutLabel()
        .then((l) => session.setShortcutLabel(typeof l === "string" ? l : ""))
        .catch(() => {});
    label();
    const offs = [
      onQuickShow(() => {
        applyTheme(storedTheme(), false);
        label();
        session.shown();
      }),
      listenEvent("quick-reset", () => session.reset()),
      listenEvent<{ message?: unknown }>("quick-error", (p) => {
        if (p && typeof p.message === "string" && p.message) session.showError(p.message);
      }),
      listenEvent<{ path?: string; screen?: boolean }>("quick-attach", (p) => {
        if (!p || typeof p.path !== "string") return;
        void readLocalFiles([p.path]).then((files) => {
          if (files[0]) void session.attachScreen(files[0], !!p.screen);
        });
      }),
    ];
    const onKey = (e: globalThis.KeyboardEvent) => {
      const mod = isMac ? e.metaKey : e.ctrlKey;
      if (e.key === "Escape") {
        e.preventDefault();
        if (session.state.get().pickerOpen) session.togglePicker(false);
        else session.hide();
      } else if (mod && (e.key === "o" || e.key === "O" || e.code === "KeyO")) {
        e.preventDefault();
        session.openInMain();
      } else if (mod && (e.key === "n" || e.key === "N" || e.code === "KeyN")) {
        e.preventDefault();
        session.reset();
        field.current?.focus();
      }
    };
    const onBlur = () => session.blurred();
    document.addEventListener("keydown", onKey);
    window.addEventListener("blur", onBlur);
    return () => {
      document.removeEventListener("keydown", onKey);
      window.removeEventListener("blur", onBlur);
      for (const off of offs) void off.then((f) => f()).catch(() => {});
      if (!given) session.dispose();
    };
  }, [session, given]);

  useEffect(() => {
    const f = field.current;
    if (!f || s.focus.tick === 0) return;
    f.focus();
    if (s.focus.select) f.select();
  }, [s.focus]);

  // The window follows the card. A hidden window is not resized (GTK maps a window resized while
  // unmapped anew, and the focus it loses then hides the popup): it catches up once it is shown.
  const fit = useCallback(() => {
    const h = card.current?.getBoundingClientRect().height;
    if (h && document.visibilityState !== "hidden") void quickResize(Math.ceil(h) + 24).catch(() => {});
  }, []);
  useLayoutEffect(fit, [fit, s.messages, s.quickError, s.busy, s.pickerOpen, s.attachments, s.uploading]);
  useEffect(() => {
    document.addEventListener("visibilitychange", fit);
    return () => document.removeEventListener("visibilitychange", fit);
  }, [fit]);

  const answer = lastAnswer(s.messages);
  const streaming = s.messages.some((m) => m.status === "streaming");
  const html = useMemo(
    () =>
      answer && answer.content
        ? renderMarkdown(answer.content, answer.sources, false, answer.status === "streaming")
        : "",
    [answer],
  );

  const onAnswerClick = (e: React.MouseEvent) => {
    const a = (e.target as HTMLElement).closest?.("a");
    if (a && (a.getAttribute("target") === "_blank" || a.dataset.external !== undefined)) {
      e.preventDefault();
      void openExternal(a.href);
    }
  };

  const placeholder = s.dragging
    ? "Отпустите, чтобы прикрепить"
    : s.messages.length > 0
      ? "Уточнить…"
      : "Спросите Квелт";
  const answerModel = answer ? modelsById[answer.model_id] : null;
  const modKey = isMac ? "⌘" : "Ctrl+";

  return (
    <div className={"quick-card" + (s.dragging ? " quick-dragging" : "")} ref={card}>
      <ComposerBox
        className="quick-input-row"
        text={s.input}
        onText={(t) => session.setInput(t)}
        onSend={() => void session.send()}
        canSend={(s.input.trim() !== "" || s.attachments.length > 0) && s.uploading === 0}
        busy={s.busy}
        onStop={() => session.stop()}
        onFiles={(files) => void session.attach(files)}
        onDragging={(d) => session.setDragging(d)}
        field={{ label: "Вопрос", placeholder, className: "quick-field", maxHeight: 120, ref: field }}
        attach={{
          label: "Прикрепить",
          hint: "Прикрепить файл или картинку (можно перетащить)",
          icon: <Icon name="clip" />,
        }}
        send={{
          className: "icon-btn",
          stopClassName: "icon-btn quick-stop",
          stopLabel: "Стоп",
          stopTitle: "Остановить ответ",
        }}
        lead={
          <span className="quick-icon" aria-hidden="true">
            <Icon name="sparkle" size={20} />
          </span>
        }
        bar={({ attach, send }) => (
          <>
            {attach}
            <button
              type="button"
              className="quick-model-btn"
              title="Модель для быстрого вопроса - запомнится"
              aria-expanded={s.pickerOpen}
              onClick={() => session.togglePicker()}
            >
              <ModelAvatar m={modelsById[s.model]} size={18} />
              <span>{modelName(s.model)}</span>
              <Icon name="chevronDown" size={14} />
            </button>
            {s.busy ? (
              send
            ) : s.uploading > 0 ? (
              <span className="spinner" aria-label="Загружаем…" />
            ) : (
              <kbd className="keycap">↵</kbd>
            )}
          </>
        )}
      />

      {(s.attachments.length > 0 || s.uploading > 0) && (
        <div className="quick-chips">
          {s.attachments.map((a, i) => (
            <span className="quick-chip" key={a.url + i}>
              <Icon name={a.type.startsWith("image/") ? "image" : "file"} size={14} />
              <span className="quick-chip-name">{a.name}</span>
              <button type="button" aria-label="Убрать" onClick={() => session.removeAttachment(i)}>
                <Icon name="close" size={12} />
              </button>
            </span>
          ))}
          {s.uploading > 0 && (
            <span className="quick-chip">
              <span className="spinner" /> Загружаем…
            </span>
          )}
        </div>
      )}

      {s.pickerOpen && (
        <div className="quick-menu" role="listbox" aria-label="Модель">
          {quickModelList().map((id) => {
            const m = modelsById[id];
            return (
              <button
                type="button"
                role="option"
                aria-selected={id === s.model}
                key={id}
                className={"quick-menu-row" + (id === s.model ? " selected" : "")}
                onClick={() => session.pickModel(id)}
              >
                <ModelAvatar m={m} size={24} />
                <span className="quick-menu-text">
                  <b>{id === autoModelId ? "Авто" : (m?.name ?? id)}</b>
                  <small>{id === autoModelId ? AUTO_BLURB : (m?.blurb ?? "")}</small>
                </span>
                {id === s.model && <Icon name="check" size={14} />}
              </button>
            );
          })}
        </div>
      )}

      {answer && (
        <div className="quick-answer" onClick={onAnswerClick}>
          <div className="quick-answer-head">
            <ModelAvatar m={answerModel} size={18} />
            <span>{answerModel?.name ?? "Авто"}</span>
          </div>
          {answer.status === "error" ? (
            <div className="quick-answer-error" role="alert">
              <b>{errorHeading(answer.error ?? "")}</b>
              <p>{errorDetail(answer.error ?? "")}</p>
              {answer.group_id && (
                <div className="quick-actions">
                  <button
                    type="button"
                    className="quick-act"
                    disabled={s.busy}
                    onClick={() => void session.retry(answer)}
                  >
                    Повторить
                  </button>
                  <button
                    type="button"
                    className="quick-act"
                    disabled={s.busy}
                    onClick={() => void session.otherModel(answer)}
                  >
                    Другая модель
                  </button>
                </div>
              )}
            </div>
          ) : html ? (
            <MarkdownView className="quick-answer-text md selectable" html={html} />
          ) : (
            <div className="quick-dots" aria-label="Пишет ответ">
              <span />
              <span />
              <span />
            </div>
          )}
        </div>
      )}

      {answer && answer.status === "done" && answer.content && !streaming && (
        <div className="quick-actions">
          <button type="button" className="quick-act" onClick={() => void session.copy()}>
            <Icon name={s.copied ? "check" : "copy"} size={14} /> {s.copied ? "Скопировано" : "Копировать"}
          </button>
          <button
            type="button"
            className="quick-act"
            title="Вставить ответ туда, где вы были до быстрого вопроса"
            onClick={() => void session.pasteIntoApp()}
          >
            Вставить в приложение
          </button>
        </div>
      )}

      {s.quickError && (
        <div className="quick-error" role="alert">
          {s.quickError}
        </div>
      )}

      <div className="quick-footer">
        <span>
          <kbd className="keycap">↵</kbd> спросить <kbd className="keycap">Esc</kbd> закрыть
          {s.messages.length > 0 && (
            <>
              {" "}
              <kbd className="keycap">{isMac ? "⌘N" : "Ctrl+N"}</kbd> заново
            </>
          )}
        </span>
        {answer && !streaming ? (
          <button type="button" className="link" title={modKey + "O"} onClick={() => session.openInMain()}>
            Открыть в приложении
          </button>
        ) : s.shortcutLabel ? (
          <span>{s.shortcutLabel} - вызвать</span>
        ) : null}
      </div>
    </div>
  );
}
