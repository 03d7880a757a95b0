// The chat screen as the main shell hosts it: one chat view per instance of the shell's view.
import { ChatView } from "./ChatView";
import type { ChatSeed } from "./session";

/** The part of the shell's hosted-view props that the chat screen uses. */
export interface ChatScreenProps {
  chatId: string | null;
  seed: unknown;
  instanceKey: string;
  onOpen: (chatId: string | null) => void;
  onCreated: (chatId: string) => void;
  onVoice: () => void;
}

export function ChatScreen({ chatId, seed, instanceKey, onOpen, onCreated, onVoice }: ChatScreenProps) {
  return (
    <ChatView
      key={instanceKey}
      chatId={chatId}
      seed={seed && typeof seed === "object" ? (seed as ChatSeed) : null}
      onOpen={onOpen}
      onCreated={onCreated}
      onVoice={onVoice}
    />
  );
}
