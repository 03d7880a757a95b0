// The code workspace's chat pane: the workspace owns the pane's session (one per workspace
// instance), puts files and text into its composer and asks questions in it, by calling it.
import { useMemo, useState } from "react";
import { ChatSession, sessionOfCreatedChat } from "../chat";
import type { Attachment } from "../core/types";

export type Change<T> = T | ((current: T) => T);

export interface ChatPane {
  session: ChatSession;
  /** Sets or changes the composer's attachments. */
  setAtts: (change: Change<Attachment[]>) => void;
  /** Sets or changes the composer's text and puts the focus there. */
  setInput: (change: Change<string>) => void;
  /** Sends `question` with the composer's attachments, unless a turn runs or it is blank. */
  ask: (question: string) => void;
}

export function chatPaneOf(session: ChatSession): ChatPane {
  return {
    session,
    setAtts: (change) => session.setAttachments(change),
    setInput: (change) => {
      const current = session.composer.get().text;
      session.setText(typeof change === "function" ? change(current) : change);
      session.focusComposer();
    },
    ask: (question) => {
      if (session.busy || !question.trim()) return;
      const attachments = session.composer.get().attachments;
      session.setAttachments([]);
      void session.sendChat({ text: question, models: session.currentModels(), attachments });
    },
  };
}

/** The pane of the workspace instance `instanceKey`: the session that made `chatId`, else a new one. */
export function useChatPane(chatId: string | null, instanceKey: string): ChatPane {
  const make = () => ({
    instanceKey,
    session: sessionOfCreatedChat(chatId, true) ?? new ChatSession({ code: true }),
  });
  const [owned, setOwned] = useState(make);
  let current = owned;
  if (owned.instanceKey !== instanceKey) {
    current = make();
    setOwned(current);
  }
  const session = current.session;
  return useMemo(() => chatPaneOf(session), [session]);
}
