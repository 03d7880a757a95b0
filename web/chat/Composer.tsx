// The chat's input block: the text field with its placeholder, keys and slash menu, the attachments
// with their upload progress, the switches, dictation, the send and stop button, and the starters of
// an empty chat. It reads and changes the composer state of the chat session.
import { useEffect, useRef, useState } from "react";
import { onPageEvent } from "../core/events";
import { pageClock, useTimer } from "../core/service/clock";
import { modelCatalog, modelsById } from "../core/catalog";
import { Icon, type IconName } from "../core/ui/icons";
import { ComposerBox } from "../core/ui/kit/ComposerBox";
import { AttachmentThumb } from "./attachments";
import { ChipRemove, ToggleChip } from "../core/ui/kit/Chip";
import { appendDictated, composerPlaceholder, parseSlashCompact, slashMenuShown } from "./composerText";
import { AgentChip } from "./agent/AgentButtons";
import { AgentNotes } from "./agent/AgentNotes";
import { NO_AGENT } from "./agent/controller";
import { DictateButton } from "./DictateButton";
import { MemorySuggestion } from "./MemorySuggestion";
import type { ChatSession } from "./session";
import { useStore } from "../core/state/store";

export const FIELD_MAX_PX = 240;
const STARTER_TOPICS: [string, IconName][] = [
  ["text", "chat"],
  ["code", "code"],
  ["search", "search"],
  ["reasoning", "brain"],
];

export function Composer({ session, centred }: { session: ChatSession; centred: boolean }) {
  const text = useStore(session.composer, (c) => c.text);
  const attachments = useStore(session.composer, (c) => c.attachments);
  const uploading = useStore(session.composer, (c) => c.uploading);
  const chips = useStore(session.composer, (c) => c.chips);
  const focusTick = useStore(session.composer, (c) => c.focusTick);
  const chatId = useStore(session.state, (s) => s.chatId);
  const busy = useStore(session.state, (s) => s.busy);
  const empty = useStore(session.state, (s) => s.messages.length === 0);
  const model = useStore(session.state, (s) => s.model);
  const compare = useStore(session.state, (s) => s.compare);
  const privateSwitch = useStore(session.state, (s) => s.privateSwitch);
  const searchSwitch = useStore(session.state, (s) => s.searchSwitch);
  const chatPrivate = useStore(session.state, (s) => s.settings.private === 1);
  const memory = useStore(session.state, (s) => s.memory);
  const [dismissedSlash, setDismissedSlash] = useState<string | null>(null);
  const field = useRef<HTMLTextAreaElement>(null);
  const focusLater = useTimer();
  const agentOn = useStore(session.agent?.state ?? NO_AGENT, (s) => s.on);
  const code = session.isCode;
  const asst = session.chatSeed?.asst ?? null;
  const builtin = session.chatSeed?.builtin ?? null;

  useEffect(() => {
    if (focusTick === 0) return;
    // Focus stays where the user put it: in a dialog (the palette, a confirmation), or wherever it
    // went in the meantime (the model picker opened at once). Only focus left where it was, or
    // dropped to the page with a closed dialog, comes to the field.
    const was = document.activeElement;
    return pageClock.after(30, () => {
      const now = document.activeElement;
      if (now?.closest('[aria-modal="true"]')) return;
      if (now === was || !now || now === document.body) field.current?.focus();
    });
  }, [focusTick]);

  // Files handed over by the shell's screenshot action.
  useEffect(
    () =>
      onPageEvent("qelt:attach", (files) => {
        if (Array.isArray(files) && files.length) void session.uploadAttachments(files);
      }),
    [session],
  );

  const slashShown = slashMenuShown(text, !!chatId, dismissedSlash);
  const compact = (instructions?: string) => {
    session.setText("");
    void session.compactChat(instructions);
  };

  const send = () => {
    const slash = parseSlashCompact(text);
    if (slash) {
      compact(slash.instructions);
      return;
    }
    session.sendComposer();
  };

  const onKeyDown = (e: React.KeyboardEvent<HTMLTextAreaElement>) => {
    if (slashShown) {
      if (e.key === "Tab") {
        e.preventDefault();
        session.setText("/compact ");
        return;
      }
      if (e.key === "Escape") {
        e.preventDefault();
        setDismissedSlash(text);
        return;
      }
      if (e.key === "Enter" && !e.shiftKey) {
        e.preventDefault();
        compact();
        return;
      }
    }
  };

  const selected = modelsById[model];
  const showSearch =
    !agentOn &&
    !asst?.search &&
    (model === "auto" || (selected?.kind === "text" && !selected.caps.includes("search")));
  const hint = (dragging: boolean) =>
    dragging
      ? "Отпустите, чтобы прикрепить"
      : privateSwitch || chatPrivate
        ? "Приватный чат - не попадёт в историю"
        : "Enter - отправить · Shift+Enter - новая строка";
  const placeholder = composerPlaceholder({
    agent: agentOn,
    code,
    empty,
    builtInAssistant: builtin?.name ?? null,
    userAssistant: asst?.name ?? null,
    compareCount: compare?.length ?? 0,
  });
  const canSend = (text.trim() !== "" || attachments.length > 0) && uploading === 0;
  const waiting = Math.max(0, uploading - chips.length);

  const starters: { text: string; icon?: IconName }[] = asst
    ? (asst.starters ?? []).map((t) => ({ text: t }))
    : code || builtin || session.chatSeed?.assistant
      ? []
      : STARTER_TOPICS.flatMap(([key, icon]) => {
          const topic = modelCatalog.topics.find((t) => t.key === key);
          return topic?.examples[0] ? [{ text: topic.examples[0], icon }] : [];
        });

  return (
    <div className={centred ? "composer-wrap centred" : "composer-wrap"}>
      {memory && memory.chatId === chatId && !busy && (
        <MemorySuggestion offer={memory} onAnswer={(yes) => void session.answerMemory(yes)} />
      )}
      {slashShown && (
        <div className="slash-menu" role="listbox" aria-label="Команды">
          <button type="button" role="option" aria-selected="true" onClick={() => compact()}>
            <b>/compact</b> - сжать переписку: дальше модель видит резюме вместо всей истории
          </button>
          <div className="slash-foot">Enter - выполнить · Tab - дописать указания · Esc - закрыть</div>
        </div>
      )}
      <AgentNotes session={session} />
      <ComposerBox
        className="composer"
        text={text}
        onText={(t) => session.setText(t)}
        onSend={send}
        canSend={canSend || !!parseSlashCompact(text)}
        busy={busy}
        onStop={() => session.stopChat()}
        onFiles={(files) => void session.uploadAttachments(files)}
        files={{ lazy: true }}
        field={{
          label: "Сообщение",
          placeholder,
          className: "composer-field",
          maxHeight: FIELD_MAX_PX,
          ref: field,
          onKeyDown,
        }}
        attach={{
          label: "Прикрепить",
          hint: "Прикрепить фото, видео, аудио, PDF, документ или код",
          icon: <Icon name="clip" />,
        }}
        send={{ className: "send primary", stopClassName: "send stop" }}
        top={
          (attachments.length > 0 || uploading > 0) && (
            <div className="att-row">
              {attachments.map((a) => (
                <span key={a.url} className="att-chip">
                  <AttachmentThumb a={a} />
                  <span className="att-name">{a.name}</span>
                  <ChipRemove label="Убрать" onClick={() => session.removeAttachment(a.url)} />
                </span>
              ))}
              {chips.map((c) => (
                <span
                  key={c.id}
                  className="att-chip progress"
                  role="progressbar"
                  aria-valuenow={c.pct}
                  aria-label={c.name}
                >
                  <span className="spinner" />
                  <span className="att-name">{c.name}</span>
                  <span className="att-pct">{c.pct}%</span>
                  <span className="att-bar">
                    <i style={{ width: `${c.pct}%` }} />
                  </span>
                  <ChipRemove label="Отменить загрузку" onClick={() => session.cancelUpload(c.id)} />
                </span>
              ))}
              {waiting > 0 && (
                <span className="att-chip">
                  <span className="spinner" /> Загружаем…
                </span>
              )}
            </div>
          )
        }
        bar={({ attach, send: sendButton, dragging }) => (
          <div className="composer-bar">
            {attach}
            {showSearch && (
              <ToggleChip
                icon="globe"
                on={searchSwitch}
                title="Нейросеть поищет свежие данные в интернете и даст ссылки на источники"
                onToggle={(on) => session.setSearchSwitch(on)}
              >
                Поиск
              </ToggleChip>
            )}
            {!chatId && !code && (
              <ToggleChip
                icon="lock"
                on={privateSwitch}
                title="Чат не сохранится в истории и удалится через час"
                onToggle={(on) => session.setPrivateSwitch(on)}
              >
                Приватно
              </ToggleChip>
            )}
            <AgentChip agent={session.agent} compare={!!compare} busy={busy} />
            <span className="composer-hint">{hint(dragging)}</span>
            <DictateButton
              onText={(t) => {
                session.setText(appendDictated(session.composer.get().text, t));
                focusLater.start(20, () => field.current?.focus());
              }}
            />
            {sendButton}
          </div>
        )}
      />
      {empty && starters.length > 0 && (
        <div className="starters">
          {starters.map((s) => (
            <button
              key={s.text}
              type="button"
              className="starter"
              onClick={() => {
                session.setText(s.text);
                session.focusComposer();
              }}
            >
              {s.icon && <Icon name={s.icon} size={14} />}
              <span>{s.text}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
