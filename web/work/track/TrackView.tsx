// A finished song from one idea, in four steps run one after another: lyrics, style and title;
// two music variants; a square cover; a six-second vertical clip of the cover. Every generation
// goes into one chat on the service.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { AudioPlayer } from "../../chat";
import "../kit/work.css";
import "./track.css";
import { absoluteUrl } from "../../core/service/origins";
import { fetchBytes, saveUrlAs } from "../../core/service/transfers";
import { Icon } from "../../core/ui/icons";
import { ModelAvatar } from "../../core/ui/ModelAvatar";
import { modelsById } from "../../core/catalog";
import { refreshChats, refreshMe } from "../../core/state/state";
import { showToast } from "../../core/events";
import { ViewHeader } from "../../core/ui/ViewHeader";
import type { HostedViewProps } from "../../core/ui/AppView";
import { userText } from "../kit/kit";
import { assist } from "./service";
import {
  baseName,
  CLIP_MODEL,
  CLIP_OPTIONS,
  COVER_MODEL,
  COVER_OPTIONS,
  generateMedia,
  MUSIC_MODEL,
  titleFromIdea,
  type Medium,
} from "./track";
import { Field } from "../../core/ui/kit/Field";

type Step = "" | "text" | "music" | "cover" | "clip";

export function TrackView({ onOpen }: Partial<HostedViewProps>) {
  const [idea, setIdea] = useState("");
  const [lyrics, setLyrics] = useState("");
  const [style, setStyle] = useState("");
  const [title, setTitle] = useState("");
  const [instrumental, setInstrumental] = useState(false);
  const [chatId, setChatId] = useState<string | null>(null);
  const [variants, setVariants] = useState<Medium[]>([]);
  const [chosen, setChosen] = useState(0);
  const [cover, setCover] = useState<Medium | null>(null);
  const [clip, setClip] = useState<Medium | null>(null);
  const [step, setStep] = useState<Step>("");
  const [error, setError] = useState("");
  // Aborted when the view is left: polls stop and late errors are dropped.
  const shown = useRef(new AbortController());
  useEffect(() => {
    const controller = new AbortController();
    shown.current = controller;
    return () => controller.abort();
  }, []);

  const run = async (which: Step, body: (signal: AbortSignal) => Promise<void>) => {
    const signal = shown.current.signal;
    setStep(which);
    setError("");
    try {
      await body(signal);
    } catch (e) {
      if (!signal.aborted) setError(userText(e));
    } finally {
      if (!signal.aborted) setStep("");
      void refreshMe().catch(() => {});
      void refreshChats().catch(() => {});
    }
  };

  const writeText = () =>
    run("text", async () => {
      const [nextLyrics, nextStyle] = await Promise.all([
        instrumental ? Promise.resolve("") : assist("lyrics", idea),
        assist("style", idea),
      ]);
      setLyrics(nextLyrics);
      setStyle(nextStyle);
      setTitle(titleFromIdea(idea));
    });

  const makeMusic = () =>
    run("music", async (signal) => {
      const options = { style, lyrics: instrumental ? "" : lyrics, instrumental, title };
      const result = await generateMedia(chatId, MUSIC_MODEL, idea.trim() || title, options, [], signal);
      setChatId(result.chatId);
      setVariants(result.media.filter((m) => m.type === "audio"));
      setChosen(0);
    });

  const makeCover = () =>
    run("cover", async (signal) => {
      const prompt = await assist(
        "image",
        `Обложка музыкального релиза без текста и букв. Песня «${title}», стиль: ${style}. Идея: ${idea}`,
      );
      const result = await generateMedia(chatId, COVER_MODEL, prompt, COVER_OPTIONS, [], signal);
      setChatId(result.chatId);
      setCover(result.media.find((m) => m.type === "image") ?? null);
    });

  const makeClip = () =>
    run("clip", async (signal) => {
      if (!cover) return;
      const prompt = await assist(
        "video",
        `Оживить обложку трека: ${idea}. Стиль музыки: ${style}. Плавное движение камеры, атмосфера клипа`,
      );
      const attachment = { name: "cover.png", type: "image/png", url: cover.url, size: 0 };
      const result = await generateMedia(chatId, CLIP_MODEL, prompt, CLIP_OPTIONS, [attachment], signal);
      setChatId(result.chatId);
      setClip(result.media.find((m) => m.type === "video") ?? null);
    });

  const save = async (url: string, name: string) => {
    try {
      if (await saveUrlAs(absoluteUrl(url), name)) showToast("Сохранено");
    } catch (e) {
      showToast(userText(e));
    }
  };

  const busy = step !== "";
  const wrote = !!(lyrics || style);
  const base = baseName(title);
  const track = variants[chosen] ?? variants[0];
  const steps: { done: boolean; current: boolean }[] = [
    { done: wrote, current: !wrote },
    { done: variants.length > 0, current: wrote },
    { done: !!cover, current: variants.length > 0 },
    { done: !!clip, current: !!cover },
  ];
  const mark = (i: number) =>
    steps[i].done ? "tk-step done" : steps[i].current ? "tk-step current" : "tk-step";
  const spinner = <span className="spinner" aria-hidden="true" />;

  return (
    <div className="view wt-view track-view">
      <ViewHeader title="Трек под ключ" sub="Текст и стиль, музыка Suno, обложка, клип для рилс - по шагам" />
      <div className="wt-body">
        <ol className="tk-steps">
          <StepCard className={mark(0)} n={1} title="Идея, текст и стиль" note="пишет GPT-6 mini">
            <textarea
              rows={2}
              aria-label="Идея"
              placeholder="О чём песня: «летний инди-поп про поездку на море с друзьями, женский вокал»"
              value={idea}
              onChange={(e) => setIdea(e.target.value)}
            />
            <div className="wt-actions">
              <button
                type="button"
                className="primary"
                disabled={!idea.trim() || busy}
                onClick={() => void writeText()}
              >
                {step === "text" ? <>{spinner} Пишу…</> : wrote ? "Переписать" : "Написать текст"}
              </button>
              <label className="tk-check">
                <input
                  type="checkbox"
                  checked={instrumental}
                  onChange={(e) => setInstrumental(e.target.checked)}
                />
                Без вокала
              </label>
            </div>
            {wrote && (
              <div className="tk-fields">
                <Field label="Название">
                  <input value={title} onChange={(e) => setTitle(e.target.value)} />
                </Field>
                <Field label="Стиль">
                  <input value={style} onChange={(e) => setStyle(e.target.value)} />
                </Field>
                {!instrumental && (
                  <Field label="Текст">
                    <textarea rows={8} value={lyrics} onChange={(e) => setLyrics(e.target.value)} />
                  </Field>
                )}
              </div>
            )}
          </StepCard>
          <StepCard
            className={mark(1)}
            n={2}
            title="Музыка"
            note={
              <>
                <ModelAvatar m={modelsById[MUSIC_MODEL]} size={16} /> Suno, два варианта
              </>
            }
          >
            <div className="wt-actions">
              <button
                type="button"
                className="primary"
                disabled={!style || busy}
                onClick={() => void makeMusic()}
              >
                {step === "music" ? (
                  <>{spinner} Пишу трек… 1-3 минуты</>
                ) : variants.length ? (
                  "Ещё варианты"
                ) : (
                  "Создать трек"
                )}
              </button>
            </div>
            {variants.length > 0 && (
              <div className="tk-variants" role="radiogroup" aria-label="Варианты">
                {variants.map((v, i) => (
                  <div
                    key={v.url + i}
                    className={i === chosen ? "tk-variant on" : "tk-variant"}
                    onClick={() => setChosen(i)}
                  >
                    <input
                      type="radio"
                      name="tk-variant"
                      aria-label={`Вариант ${i + 1}`}
                      checked={i === chosen}
                      onChange={() => setChosen(i)}
                    />
                    <AudioPlayer
                      compact
                      src={absoluteUrl(v.url)}
                      title={v.title || `Вариант ${i + 1}`}
                      fetchBytes={fetchBytes}
                    />
                  </div>
                ))}
              </div>
            )}
          </StepCard>
          <StepCard className={mark(2)} n={3} title="Обложка" note="Nano Banana">
            <div className="wt-actions">
              <button
                type="button"
                className="primary"
                disabled={variants.length === 0 || busy}
                onClick={() => void makeCover()}
              >
                {step === "cover" ? <>{spinner} Рисую…</> : cover ? "Другая обложка" : "Нарисовать обложку"}
              </button>
            </div>
            {cover && <img className="tk-cover" src={absoluteUrl(cover.url)} alt="Обложка" />}
          </StepCard>
          <StepCard
            className={mark(3)}
            n={4}
            title="Клип для рилс"
            note="Grok Imagine, вертикальный, 6 секунд"
          >
            <div className="wt-actions">
              <button
                type="button"
                className="primary"
                disabled={!cover || busy}
                onClick={() => void makeClip()}
              >
                {step === "clip" ? <>{spinner} Снимаю… 1-3 минуты</> : clip ? "Другой клип" : "Снять клип"}
              </button>
            </div>
            {clip && (
              <video className="tk-clip" src={absoluteUrl(clip.url)} loop controls aria-label="Клип" />
            )}
          </StepCard>
        </ol>
        {error && (
          <p className="err" role="alert">
            {error}
          </p>
        )}
        {(variants.length > 0 || cover || clip) && (
          <section className="wt-card tk-ready">
            <h2 className="wt-card-title">Готово к публикации</h2>
            <div className="wt-actions">
              {track && (
                <button type="button" onClick={() => void save(track.url, base + ".mp3")}>
                  <Icon name="download" /> Трек MP3
                </button>
              )}
              {cover && (
                <button type="button" onClick={() => void save(cover.url, base + " - обложка.png")}>
                  <Icon name="download" /> Обложка
                </button>
              )}
              {clip && (
                <button type="button" onClick={() => void save(clip.url, base + " - клип.mp4")}>
                  <Icon name="download" /> Клип MP4
                </button>
              )}
              {chatId && onOpen && (
                <button type="button" onClick={() => onOpen(chatId)}>
                  <Icon name="chat" /> Всё в одном чате
                </button>
              )}
            </div>
            <p className="muted small">
              Клип - без звука: наложите трек в редакторе рилс или в CapCut. Звук к видео умеют Veo и Kling -
              их можно выбрать в студии видео.
            </p>
          </section>
        )}
      </div>
    </div>
  );
}

function StepCard({
  className,
  n,
  title,
  note,
  children,
}: {
  className: string;
  n: number;
  title: string;
  note: ReactNode;
  children: ReactNode;
}) {
  return (
    <li className={className + " wt-card"} aria-label={title}>
      <header className="tk-step-head">
        <span className="tk-num">{n}</span>
        <h2 className="wt-card-title">{title}</h2>
        <small className="muted tk-note">{note}</small>
      </header>
      {children}
    </li>
  );
}
