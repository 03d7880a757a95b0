// The chat screens' public parts: what the shell, the solo window and the other screens use.
export { ChatView, type ChatViewProps, type ChatViewState } from "./ChatView";
export { ChatScreen, type ChatScreenProps } from "./ChatScreen";
export { MessageList, type MessageListProps, type StickFlag } from "./MessageList";
export { AudioPlayer, type AudioPlayerProps } from "./AudioPlayer";
export { DictateButton } from "./DictateButton";
export {
  ChatSession,
  sessionOfCreatedChat,
  type ChatSeed,
  type ChatSendRequest,
  type AssistantRecord,
} from "./session";
export { CODE_MODELS, DEFAULT_CODE_MODEL, isCodeModel } from "./models";
export { QuickWindow } from "./quick/QuickWindow";
export { DictationPill } from "./quick/DictationPill";
export { VoiceMode } from "./voice/VoiceMode";
export { SoloChatWindow } from "./SoloChatWindow";
