// The track maker's writing help from the service: lyrics, a style line or a picture prompt for an idea.
import { api } from "../kit/core";

/** The service's text for `task` on `text`; "" when the reply holds none. */
export async function assist(task: string, text: string): Promise<string> {
  return String(
    (await api<{ text?: unknown }>("/api/assist", { method: "POST", body: { task, text } })).text ?? "",
  );
}
