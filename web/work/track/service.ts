// The track maker's writing help from the service: lyrics, a style line or a picture prompt for an idea.
import { api } from "../../core/service/api";
import { optional, readReply, shape, str } from "../../core/service/read";

/** The service's text for `task` on `text`; "" when the reply holds none. */
export async function assist(task: string, text: string): Promise<string> {
  const reply = await api("/api/assist", { method: "POST", body: { task, text } });
  return readReply(reply, shape({ text: optional(str, "") })).text;
}
