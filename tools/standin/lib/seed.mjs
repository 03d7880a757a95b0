// The test hook that seeds chats with messages (POST /__standin/seed, test mode only), so that a
// browser or host test starts from a chat as the service would hold it, a site chat with its
// files among them. It signs the user in and hands back a bearer token for the page and a session
// cookie for a browser. A chat may be pinned, private or changed at a given time; a message may be a
// plain text (then the roles alternate, the user's first).
import { HttpError, json, readJson } from "./http.mjs";
import { createUser, newCookie, newToken, nextId, userByEmail } from "./store.mjs";

/** A stored message of a chat with the fields the pages read. */
export function storeMessage(store, chatId, fields) {
  const m = {
    id: nextId(store, "m"),
    role: "user",
    content: "",
    model_id: "",
    group_id: null,
    attachments: [],
    sources: [],
    media: [],
    status: "done",
    created_at: store.now(),
    params: null,
    ...fields,
    chatId,
  };
  store.messages.set(m.id, m);
  return m;
}

/** A new chat of a user, stored, with the given messages ({role, content, model_id}). */
export function storeChat(store, userId, { title, model_id = "", kind = "chat", messages = [] }) {
  const chat = {
    id: nextId(store, "c"),
    title,
    kind,
    model_id,
    pinned: 0,
    private: 0,
    updated_at: store.now(),
    userId,
    messages: [],
  };
  store.chats.set(chat.id, chat);
  for (const m of messages) chat.messages.push(storeMessage(store, chat.id, m));
  return chat;
}

const MESSAGE_FIELDS = ["role", "content", "model_id", "attachments", "media", "status", "error", "params", "created_at"];

export const seedRoute = {
  method: "POST",
  path: "/__standin/seed",
  async handler({ req, res, app }) {
    const body = await readJson(req);
    const store = app.store;
    const email = typeof body.email === "string" && body.email ? body.email : "seed@example.org";
    const name = typeof body.name === "string" && body.name ? body.name : undefined;
    const user = userByEmail(store, email) ?? createUser(store, { email, name, guest: body.guest === true });
    const chats = [];
    for (const spec of Array.isArray(body.chats) ? body.chats : []) {
      if (!spec || (spec.messages !== undefined && !Array.isArray(spec.messages)))
        throw new HttpError(400, "chats[].messages must be a list");
      const chat = {
        id: nextId(store, "c"),
        title: typeof spec.title === "string" ? spec.title : "Сайт",
        kind: typeof spec.kind === "string" ? spec.kind : "site",
        model_id: typeof spec.model_id === "string" ? spec.model_id : "claude-sonnet-5.5",
        pinned: spec.pinned ? 1 : 0,
        private: spec.private ? 1 : 0,
        updated_at: typeof spec.updated_at === "number" ? spec.updated_at : store.now(),
        userId: user.id,
        projectId: typeof spec.projectId === "string" ? spec.projectId : null,
        messages: [],
      };
      store.chats.set(chat.id, chat);
      for (const given of spec.messages ?? []) {
        const m =
          typeof given === "string"
            ? { role: chat.messages.length % 2 ? "assistant" : "user", content: given }
            : given;
        const fields = Object.fromEntries(MESSAGE_FIELDS.filter((k) => m && m[k] !== undefined).map((k) => [k, m[k]]));
        if (fields.role !== "user" && fields.role !== "assistant") throw new HttpError(400, "role must be user or assistant");
        chat.messages.push(storeMessage(store, chat.id, fields));
      }
      chats.push({ id: chat.id, messages: chat.messages.map((m) => m.id) });
    }
    json(res, 200, {
      token: newToken(store, user.id),
      cookie: newCookie(store, user.id),
      user: { id: user.id, email },
      chats,
    });
  },
};
