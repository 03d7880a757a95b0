// Voice mode: POST /api/voice/turn with a spoken phrase (a 16 kHz mono WAV in Base64) and the
// conversation's session. The reply streams what the service heard, the reply text in pieces and
// the spoken reply as 24 kHz 16-bit mono samples, then the chat the conversation is kept in (one
// chat per session). A test script may set `audioMs` (length of the spoken reply, default 2,400)
// and `pieceDelayMs` (pause between two audio pieces, default 120).
import { HttpError, ndjson, readJson, sleep } from "../lib/http.mjs";
import { storeChat, storeMessage } from "../lib/seed.mjs";

const VOICES = ["coral", "sage", "ash", "verse"];
const OUT_RATE = 24000;
const PIECE_MS = 200;

/** The WAV file of a turn: 16-bit PCM; its format fields and the number of samples. */
function readWav(b64) {
  const buf = Buffer.from(typeof b64 === "string" ? b64 : "", "base64");
  if (
    buf.length < 44 ||
    buf.toString("latin1", 0, 4) !== "RIFF" ||
    buf.toString("latin1", 8, 12) !== "WAVE"
  )
    throw new HttpError(400, "Не удалось разобрать запись");
  return {
    channels: buf.readUInt16LE(22),
    rate: buf.readUInt32LE(24),
    bits: buf.readUInt16LE(34),
    samples: buf.readUInt32LE(40) / 2,
  };
}

/** A piece of the spoken reply: a soft tone, as 16-bit little-endian samples in Base64. */
function tonePiece(startSample, count, voice) {
  const pitch = 180 + 40 * VOICES.indexOf(voice);
  const out = Buffer.alloc(count * 2);
  for (let i = 0; i < count; i++) {
    const t = (startSample + i) / OUT_RATE;
    out.writeInt16LE(
      Math.round(8000 * Math.sin(2 * Math.PI * pitch * t)),
      i * 2,
    );
  }
  return out.toString("base64");
}

export const routes = [
  {
    method: "POST",
    path: "/api/voice/turn",
    async handler(ctx) {
      const user = ctx.user();
      const body = await readJson(ctx.req);
      const wav = readWav(body.audio);
      if (
        typeof body.session !== "string" ||
        !/^[0-9a-z]{1,12}$/.test(body.session)
      )
        throw new HttpError(400, "Нет сессии разговора");
      const voice = VOICES.includes(body.voice) ? body.voice : "coral";
      const seconds = (wav.samples / (wav.rate || 16000))
        .toFixed(1)
        .replace(".", ",");
      const heard = `Фраза на ${seconds} с`;
      const reply = `Слышу вас: ${heard.toLowerCase()}. Продолжайте.`;

      ctx.store.voiceSessions ??= new Map();
      const key = user.id + "/" + body.session;
      let chat = ctx.store.chats.get(ctx.store.voiceSessions.get(key));
      if (!chat) {
        chat = storeChat(ctx.store, user.id, {
          title: "Голосовой разговор",
          model_id: "gpt-6.1",
        });
        ctx.store.voiceSessions.set(key, chat.id);
      }
      chat.messages.push(
        storeMessage(ctx.store, chat.id, { role: "user", content: heard }),
      );
      chat.messages.push(
        storeMessage(ctx.store, chat.id, {
          role: "assistant",
          content: reply,
          model_id: "gpt-6.1",
        }),
      );
      chat.updated_at = ctx.store.now();

      const audioMs = Number.isFinite(ctx.script?.audioMs)
        ? ctx.script.audioMs
        : 2400;
      const pause = Number.isFinite(ctx.script?.pieceDelayMs)
        ? ctx.script.pieceDelayMs
        : 120;
      const stream = ndjson(ctx.res);
      stream.send({ e: "user", t: heard });
      const words = reply.split(" ");
      const per = Math.round((PIECE_MS / 1000) * OUT_RATE);
      const total = Math.round((audioMs / 1000) * OUT_RATE);
      for (let at = 0, i = 0; at < total; at += per, i++) {
        if (i < words.length)
          stream.send({ e: "text", t: (i ? " " : "") + words[i] });
        if (
          !stream.send({
            e: "audio",
            d: tonePiece(at, Math.min(per, total - at), voice),
          })
        )
          return;
        await sleep(pause);
      }
      const rest = words.slice(Math.ceil(total / per)).join(" ");
      if (rest) stream.send({ e: "text", t: " " + rest });
      stream.send({ e: "done", chatId: chat.id });
      stream.end();
    },
  },
];
