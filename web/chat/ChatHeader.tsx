// The chat screen's header (a window drag region): the model button with its picker, voice mode,
// comparison, "У трёх", branches, tags, the own-window and share buttons.
import { BrowserButton } from "./agent/AgentButtons";
import { useState } from "react";
import { shareChat } from "./service";
import { openChatWindow, soloChatId } from "../core/desktop";
import { modelsById, type CatalogModel } from "../core/catalog";
import { showToast } from "../core/events";
import { Icon } from "../core/ui/icons";
import { ModelAvatar } from "../core/ui/ModelAvatar";
import { ModelPicker } from "../core/ui/ModelPicker";
import { getAppState } from "../core/state/state";
import { CODE_MODELS, isCodeModel } from "./models";
import type { ChatSession } from "./session";
import { useStore } from "../core/state/store";
import { IconButton } from "../core/ui/kit/IconButton";

const SHARED_TEXT = "Ссылка скопирована - по ней чат откроется только для чтения";

export function ChatHeader({
  session,
  onVoice,
  onOpen,
}: {
  session: ChatSession;
  onVoice?: () => void;
  onOpen?: (chatId: string) => void;
}) {
  const model = useStore(session.state, (s) => s.model);
  const compare = useStore(session.state, (s) => s.compare);
  const chatId = useStore(session.state, (s) => s.chatId);
  const settings = useStore(session.state, (s) => s.settings);
  const privateSwitch = useStore(session.state, (s) => s.privateSwitch);
  const assistantName = useStore(session.state, (s) => s.assistantName);
  const [picker, setPicker] = useState<null | "one" | "multi">(null);
  const code = session.isCode;
  const seed = session.chatSeed;

  const selected = modelsById[model];
  const compared = (compare ?? []).map((id) => modelsById[id]).filter((m): m is CatalogModel => !!m);
  const isPrivate = settings.private === 1 || privateSwitch;
  const assistantTag =
    settings.assistant || seed?.assistant
      ? (seed?.asst?.name ?? seed?.builtin?.name ?? assistantName ?? "Ассистент")
      : null;
  const projectTag = settings.project?.name ?? seed?.projectName ?? null;

  const share = async () => {
    if (!chatId) return;
    try {
      const url = await shareChat(chatId);
      if (!url) return;
      session.setShare(url);
      let copied = true;
      try {
        await navigator.clipboard.writeText(url);
      } catch {
        copied = false;
      }
      // Without a clipboard the link is at least shown.
      showToast(copied ? SHARED_TEXT : "Ссылка: " + url);
    } catch (e) {
      showToast(e instanceof Error ? e.message : e);
    }
  };

  return (
    <header className="chat-head" data-drag-region="">
      <div className="ch-left">
        <button type="button" className="ch-model ghost" onClick={() => setPicker(compare ? "multi" : "one")}>
          {compare ? (
            <>
              <span className="ch-avs">
                {compared.map((m) => (
                  <ModelAvatar key={m.id} m={m} size={20} />
                ))}
              </span>
              Сравнение
            </>
          ) : (
            <>
              <ModelAvatar m={model === "auto" ? null : selected} size={22} />
              <span className="ch-model-name">{model === "auto" ? "Авто" : (selected?.name ?? model)}</span>
            </>
          )}
          <Icon name="chevronDown" size={14} />
        </button>
        {picker === "one" && (
          <ModelPicker
            value={model}
            anchor="below"
            allowAuto={!code}
            only={code ? isCodeModel : undefined}
            order={code ? CODE_MODELS : undefined}
            onPick={(id) => {
              session.pickModel(id);
              setPicker(null);
            }}
            onClose={() => setPicker(null)}
          />
        )}
        {picker === "multi" && (
          <ModelPicker
            value={model}
            anchor="below"
            multi={compare ?? []}
            onMulti={(ids) => {
              session.setCompare(ids);
              setPicker(null);
            }}
            onClose={() => setPicker(null)}
          />
        )}
        {!code && (
          <div className="ch-tools">
            {onVoice && (
              <button
                type="button"
                className="ghost"
                title="Голосовой режим: разговор голосом"
                aria-label="Голос"
                onClick={onVoice}
              >
                <Icon name="wave" size={15} />
                <span className="lbl">Голос</span>
              </button>
            )}
            <button
              type="button"
              className="ghost"
              title="Задать вопрос 2-3 моделям сразу"
              aria-label={compare ? "Выйти из сравнения" : "Сравнить"}
              onClick={() => (compare ? session.setCompare(null) : setPicker("multi"))}
            >
              <Icon name="columns" size={15} />
              <span className="lbl">{compare ? "Выйти из сравнения" : "Сравнить"}</span>
            </button>
            {!compare && (
              <button
                type="button"
                className="ghost"
                title="Спросить у трёх: GPT, Claude и Gemini ответят рядом"
                aria-label="У трёх"
                onClick={() => session.askThree()}
              >
                <Icon name="squares" size={15} />
                <span className="lbl">У трёх</span>
              </button>
            )}
          </div>
        )}
        {settings.branches.length > 1 && (
          <select
            className="ch-branch"
            aria-label="Ветка"
            value={chatId ?? ""}
            onChange={(e) => onOpen?.(e.target.value)}
          >
            {settings.branches.map((b, i) => (
              <option key={b.id} value={b.id}>
                {i === 0 ? "Исходная ветка" : `Ветка ${i + 1}`}
              </option>
            ))}
          </select>
        )}
        {projectTag && <span className="ch-tag">{projectTag}</span>}
        {assistantTag && <span className="ch-tag">{assistantTag}</span>}
        {isPrivate && (
          <span className="ch-tag private">
            <Icon name="lock" size={12} /> Приватный
          </span>
        )}
      </div>
      <div className="ch-right">
        <BrowserButton agent={session.agent} />
        {chatId && !code && soloChatId !== chatId && (
          <IconButton
            label="Открыть в отдельном окне"
            icon="openNew"
            onClick={() => {
              const title = getAppState().chats.find((c) => c.id === chatId)?.title ?? settings.title ?? null;
              void openChatWindow(chatId, title || null).catch((e: unknown) => showToast(e));
            }}
          />
        )}
        {chatId && !isPrivate && (
          <IconButton
            label="Поделиться"
            hint={settings.share ? "Ссылка уже создана - скопировать" : "Публичная ссылка только для чтения"}
            icon="share"
            onClick={() => void share()}
          />
        )}
      </div>
    </header>
  );
}
