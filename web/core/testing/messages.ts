// Chat messages for tests: a finished message with every field the pages read, and the given ones.
import type { ChatMessage } from "../types";

export function testMessage(
  id: string,
  role: ChatMessage["role"],
  content = "текст",
  extra: Partial<ChatMessage> = {},
): ChatMessage {
  return {
    id,
    role,
    content,
    model_id: "gpt-6.1",
    group_id: null,
    attachments: [],
    sources: [],
    media: [],
    status: "done",
    created_at: 0,
    params: null,
    ...extra,
  };
}
