// The studio's form for pictures: drawing models (from a prompt and up to 4 references) and photo
// models (one photo to improve, free of its background, or to repaint where a mask says), the
// gallery of results and the viewer with what to do next.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Dialog } from "../../core/ui/kit/Dialog";
import { Segmented } from "../../core/ui/kit/Segmented";
import { modelsById, type CatalogModel } from "../../core/catalog";
import { showToast } from "../../core/events";
import { pickFiles, type LocalFile } from "../../core/files";
import { useTimer } from "../../core/service/clock";
import { absoluteUrl } from "../../core/service/origins";
import { openUrlFile, saveUrlAs } from "../../core/service/transfers";
import type { Attachment, MediaEntry } from "../../core/types";
import { Icon } from "../../core/ui/icons";
import { useFileInput } from "../../core/ui/kit/useFileInput";
import { HeroPicker } from "../heroes/HeroPicker";
import type { Hero } from "../heroes/heroes";
import {
  IMAGE_IDEAS,
  MAX_REFS,
  NO_ROOM_TEXT,
  attachmentsForModel,
  drawingModels,
  imageMedia,
  imageRefusal,
  isImage,
  isPhotoModel,
  isRefModel,
  optionsForModel,
  optionsOfParams,
  photoModels,
  photoName,
  picturesToTake,
  tileRatio,
  withHero,
  withUploaded,
  type ImageOptions,
} from "./imageKit";
import { MaskEditor } from "./MaskEditor";
import { mediaFileName, type StudioGeneration, type StudioKind, type StudioSeed } from "../studioKit";
import { useStudioModel, type StudioModel } from "../useStudioModel";
import {
  AspectGlyph,
  CreateButton,
  GenError,
  GenTimer,
  ModelStrip,
  StudioHeader,
  StudioIntro,
  uploadAll,
  useSubmitShortcut,
  accentStyle,
} from "../widgets";
import { IconButton } from "../../core/ui/kit/IconButton";
import { Field } from "../../core/ui/kit/Field";

export interface ImageFormProps {
  chatId: string | null;
  seed: StudioSeed | null;
  tabs?: ReactNode;
  onGo?: (kind: StudioKind, seed?: StudioSeed) => void;
}

interface Picture {
  key: string;
  g: StudioGeneration;
  item: MediaEntry;
}

const pictureAtt = (url: string, name: string): Attachment => ({ url, name, type: "image/png", size: 0 });

async function saveResult(url: string, name: string): Promise<void> {
  try {
    if (await saveUrlAs(url, name)) showToast("Сохранено");
  } catch (e) {
    showToast(e instanceof Error ? e.message : e);
  }
}

export function ImageForm({ chatId, seed, tabs, onGo }: ImageFormProps) {
  const st = useStudioModel("image", { chatId, seed });
  const drawing = useMemo(drawingModels, []);
  const photos = useMemo(photoModels, []);
  const m = st.model;
  const spec = m?.media;
  const photoModel = isPhotoModel(m);

  const [prompt, setPrompt] = useState(seed?.prompt ?? "");
  const [atts, setAtts] = useState<Attachment[]>(() => attachmentsForModel(seed?.atts ?? [], m));
  const [opts, setOpts] = useState<ImageOptions>(() => optionsForModel({ count: 1, negative: "" }, m));
  const [picked, setPicked] = useState<string[]>(() => (seed?.hero ? [seed.hero] : []));
  const [maskOpen, setMaskOpen] = useState(false);
  const [helping, setHelping] = useState(false);
  const [more, setMore] = useState(false);
  const [viewing, setViewing] = useState<string | null>(null);
  const promptField = useRef<HTMLTextAreaElement>(null);
  const maskLater = useTimer();

  useEffect(() => promptField.current?.focus(), []);

  // A model change carries the options and the attachments over as the new model allows.
  const chooseModel = useCallback(
    (id: string) => {
      const next = modelsById[id];
      st.setModelId(id);
      setOpts((o) => optionsForModel(o, next));
      setAtts((a) => attachmentsForModel(a, next));
    },
    [st],
  );
  const strip: StudioModel = useMemo(() => ({ ...st, setModelId: chooseModel }), [st, chooseModel]);

  const inputs = atts.filter(isImage);

  const addFiles = async (files: LocalFile[]) => {
    const choice = picturesToTake(files, m, inputs.length);
    if ("refusal" in choice) {
      showToast(choice.refusal);
      return;
    }
    const added = await uploadAll(choice.take);
    if (added.length === 0) return;
    setAtts((a) => withUploaded(a, added, m));
    if (photoModel) setOpts((o) => ({ ...o, mask: undefined }));
  };
  const { dragging, area } = useFileInput((files) => void addFiles(files), { lazy: true, windowPaste: true });
  const pick = async () => {
    const files = await pickFiles("any", { lazy: true });
    if (files.length > 0) await addFiles(files);
  };

  const pickHero = (hero: Hero) => {
    const next = withHero(atts, prompt, hero);
    if (next.noRoom) {
      showToast(NO_ROOM_TEXT);
      return;
    }
    setAtts(next.atts);
    setPrompt(next.prompt);
    setPicked((p) => (p.includes(hero.id) ? p : [...p, hero.id]));
  };

  const readiness = { busy: st.busy, prompt, atts, mask: opts.mask, model: m };
  const submit = () => {
    if (st.busy) return;
    const refusal = imageRefusal(readiness);
    if (refusal) {
      showToast(refusal);
      return;
    }
    void st.generate(spec?.noPrompt ? "" : prompt.trim(), inputs, imageMedia(opts));
  };
  useSubmitShortcut(submit);

  const improve = async () => {
    setHelping(true);
    try {
      const better = await st.assist("image", prompt);
      if (better) setPrompt(better);
    } finally {
      setHelping(false);
    }
  };

  const toForm = (g: StudioGeneration) => {
    setPrompt(g.q.content);
    setOpts(optionsOfParams(g.q.params));
    setAtts(g.q.attachments ?? []);
    promptField.current?.focus();
  };
  const again = (g: StudioGeneration) => {
    const id = modelsById[g.a.model_id]?.kind === "image" ? g.a.model_id : st.modelId;
    if (id !== st.modelId) chooseModel(id);
    void st.generate(g.q.content, g.q.attachments ?? [], { ...(g.q.params ?? {}) }, id);
  };

  const pictures: Picture[] = useMemo(
    () =>
      st.gens.flatMap((g) =>
        g.a.media
          .map((item, i) => ({ key: `${g.a.id}:${i}`, g, item }))
          .filter((p) => p.item.type === "image"),
      ),
    [st.gens],
  );

  const toPhotoModel = (id: string, url: string) => {
    const next = modelsById[id];
    st.setModelId(id);
    setOpts((o) => optionsForModel(o, next));
    setAtts([pictureAtt(url, "фото.png")]);
    setViewing(null);
    if (id === "ideogram-edit") maskLater.start(50, () => setMaskOpen(true));
  };

  const photoAtt = photoModel ? inputs[0] : undefined;

  return (
    <div className="st-form st-imageform" style={accentStyle("image", m)}>
      <StudioHeader st={st} tabs={tabs} />
      <div className="st-strips">
        <ModelStrip st={strip} models={drawing} />
        <ModelStrip st={strip} models={photos} label="Фото" nameOf={photoName} />
      </div>
      <div className="st-image-body">
        <section className={dragging ? "st-compose dragging" : "st-compose"} aria-label="Запрос" {...area}>
          {photoModel &&
            (photoAtt ? (
              <div className="st-photo">
                <div className="st-photo-pic">
                  <img src={absoluteUrl(photoAtt.url)} alt="Фото для обработки" />
                  {opts.mask && <span className="st-photo-badge">область выделена</span>}
                </div>
                <div className="st-photo-side">
                  <strong>{photoName(m)}</strong>
                  <span className="st-photo-blurb">{m?.blurb}</span>
                  {spec?.mask && (
                    <button type="button" className="st-act" onClick={() => setMaskOpen(true)}>
                      <Icon name="pencil" size={14} />
                      {opts.mask ? "Изменить область" : "Выделить область"}
                    </button>
                  )}
                  {spec?.mask && !opts.mask && (
                    <p className="st-hint-text">
                      Закрасьте кистью то, что нужно заменить, и опишите ниже, что должно быть на этом месте
                    </p>
                  )}
                  <button type="button" className="st-act" onClick={() => void pick()}>
                    Другое фото
                  </button>
                </div>
              </div>
            ) : (
              <button type="button" className="st-photo-drop" onClick={() => void pick()}>
                <Icon name="image" size={28} />
                <strong>Загрузите фото</strong>
                <span>Нажмите, перетащите на окно или вставьте из буфера. JPG, PNG или WebP до 10 МБ</span>
              </button>
            ))}
          {!photoModel && inputs.length > 0 && (
            <div className="st-pic-refs">
              <ul>
                {inputs.map((a, i) => (
                  <li key={a.url + i}>
                    <img src={absoluteUrl(a.url)} alt={`Референс ${i + 1}`} />
                    <button
                      type="button"
                      className="st-ref-x"
                      aria-label="Убрать"
                      title="Убрать"
                      onClick={() => setAtts((list) => list.filter((x) => x !== a))}
                    >
                      <Icon name="close" size={12} />
                    </button>
                  </li>
                ))}
              </ul>
              <span className="st-pic-refs-note">
                Референсы: {inputs.length} из {MAX_REFS} - модель возьмёт из них лицо, предмет или стиль
              </span>
            </div>
          )}
          {!spec?.noPrompt && (
            <div className="st-prompt">
              <textarea
                ref={promptField}
                rows={2}
                value={prompt}
                aria-label="Промпт"
                placeholder={
                  photoModel
                    ? "Что должно появиться на месте выделенной области"
                    : spec?.skin?.placeholder || "Опишите картинку"
                }
                onChange={(e) => setPrompt(e.currentTarget.value)}
              />
              {spec?.refs && !photoModel && (
                <IconButton
                  look="st-icon-btn"
                  label="Фото-референс или фото для правки"
                  icon="clip"
                  onClick={() => void pick()}
                />
              )}
            </div>
          )}
          <div className="st-options">
            {(spec?.aspects?.length ?? 0) > 1 && (
              <Segmented
                label="Формат"
                className="st-seg"
                options={spec!.aspects!.map(
                  (a) =>
                    [
                      a,
                      <>
                        <AspectGlyph aspect={a} />
                        {a}
                      </>,
                      "Формат " + a,
                    ] as const,
                )}
                value={opts.aspect}
                onChange={(aspect) => setOpts((o) => ({ ...o, aspect }))}
              />
            )}
            {(spec?.maxImages ?? 1) > 1 && (
              <Segmented
                label="Сколько вариантов"
                className="st-seg"
                options={Array.from({ length: spec!.maxImages! }, (_, i) => [i + 1, "×" + (i + 1)] as const)}
                value={opts.count}
                onChange={(count) => setOpts((o) => ({ ...o, count }))}
              />
            )}
            {(spec?.resolutions?.length ?? 0) > 0 && (
              <Segmented
                label="Качество"
                className="st-seg"
                options={spec!.resolutions!.map((r) => [r, r] as const)}
                value={opts.resolution}
                onChange={(resolution) => setOpts((o) => ({ ...o, resolution }))}
              />
            )}
            {isRefModel(m) && <HeroPicker onPick={pickHero} picked={picked} disabled={st.busy} />}
            {!spec?.noPrompt && !photoModel && (
              <button type="button" className="st-chip" disabled={helping} onClick={() => void improve()}>
                <Icon name="sparkle" size={14} />
                {helping ? "Улучшаю…" : "Улучшить промпт"}
              </button>
            )}
            <span className="st-options-gap" />
            <CreateButton st={st} disabled={!(!st.busy && imageRefusal(readiness) === null)} onGo={submit} />
          </div>
          {spec?.negative && (
            <details className="st-more" open={more} onToggle={(e) => setMore(e.currentTarget.open)}>
              <summary>
                Ещё настройки
                {opts.negative.trim() && <span className="st-badge">1</span>}
              </summary>
              <Field label="Чего не должно быть">
                <input
                  value={opts.negative}
                  placeholder="текст, водяные знаки, лишние пальцы"
                  onChange={(e) => {
                    const negative = e.currentTarget.value;
                    setOpts((o) => ({ ...o, negative }));
                  }}
                />
              </Field>
            </details>
          )}
        </section>
        {st.gens.length > 0 ? (
          <section className="st-gallery" aria-label="Результаты">
            {st.gens.map((g) => (
              <GalleryEntry key={g.a.id} g={g} st={st} onForm={toForm} onAgain={again} onView={setViewing} />
            ))}
          </section>
        ) : (
          <StudioIntro
            st={st}
            title={
              !photoModel
                ? "Что нарисуем?"
                : !photoAtt
                  ? "Загрузите фото выше"
                  : spec?.mask === "required" && !opts.mask
                    ? "Выделите область на фото"
                    : "Можно обрабатывать"
            }
            ideas={photoModel ? [] : IMAGE_IDEAS}
            onIdea={(idea) => {
              setPrompt(idea);
              promptField.current?.focus();
            }}
          />
        )}
      </div>
      {viewing && (
        <Viewer
          pictures={pictures}
          current={viewing}
          model={m}
          onMove={setViewing}
          onClose={() => setViewing(null)}
          onVideo={(url) => onGo?.("video", { atts: [pictureAtt(url, "кадр.png")], prompt: "" })}
          onPhoto={toPhotoModel}
          onReference={(url) => {
            setAtts((a) => [...a, pictureAtt(url, "референс.png")].slice(0, MAX_REFS));
            setViewing(null);
          }}
          onAgain={(g) => {
            setViewing(null);
            again(g);
          }}
        />
      )}
      {maskOpen && photoAtt && (
        <MaskEditor
          src={photoAtt.url}
          onClose={() => setMaskOpen(false)}
          onDone={(mask) => {
            setOpts((o) => ({ ...o, mask }));
            setMaskOpen(false);
          }}
        />
      )}
    </div>
  );
}

function GalleryEntry({
  g,
  st,
  onForm,
  onAgain,
  onView,
}: {
  g: StudioGeneration;
  st: StudioModel;
  onForm: (g: StudioGeneration) => void;
  onAgain: (g: StudioGeneration) => void;
  onView: (key: string) => void;
}) {
  const model = modelsById[g.a.model_id] ?? modelsById[g.q.model_id];
  const photo = isPhotoModel(model);
  const params = g.q.params ?? {};
  const aspect = typeof params.aspect === "string" ? params.aspect : "";
  const count = typeof params.count === "number" ? params.count : 1;
  const images = g.a.media.map((item, i) => ({ item, i })).filter((x) => x.item.type === "image");
  const tiles = g.a.status === "error" ? 1 : images.length > 0 ? images.length : Math.max(1, count);
  const ratio = tileRatio(aspect);
  return (
    <article className="st-entry">
      <header className="st-entry-head">
        <p className="st-entry-prompt">{g.q.content || photoName(model) || "Фото"}</p>
        <div className="st-pic-tags">
          {model && (
            <span className="st-pic-tag" style={{ color: model.color }}>
              {model.name}
            </span>
          )}
          {aspect && <span className="st-pic-tag">{aspect}</span>}
          {typeof params.resolution === "string" && <span className="st-pic-tag">{params.resolution}</span>}
          {photo ? (
            <span className="st-pic-tag">своё фото</span>
          ) : (
            (g.q.attachments?.length ?? 0) > 0 && (
              <span className="st-pic-tag">референсы: {g.q.attachments.length}</span>
            )
          )}
        </div>
        <div className="st-entry-acts">
          {!photo && (
            <button
              type="button"
              className="st-act"
              title="Вернуть промпт и настройки в поле"
              onClick={() => onForm(g)}
            >
              <Icon name="edit" size={13} />
              Изменить
            </button>
          )}
          <button type="button" className="st-act" disabled={st.busy} onClick={() => onAgain(g)}>
            <Icon name="refresh" size={13} />
            Ещё раз
          </button>
        </div>
      </header>
      <div className="st-pic-tiles" style={{ ["--n" as string]: Math.min(4, tiles) }}>
        {g.a.status === "error" ? (
          <GenError generation={g} busy={st.busy} onAgain={() => onAgain(g)} />
        ) : images.length > 0 ? (
          images.map(({ item, i }) => (
            <button
              key={i}
              type="button"
              className="st-pic-tile"
              style={{ aspectRatio: ratio }}
              aria-label={"Открыть картинку " + (i + 1)}
              onClick={() => onView(`${g.a.id}:${i}`)}
            >
              <img src={absoluteUrl(item.url)} alt={item.title || g.q.content || "Картинка"} loading="lazy" />
            </button>
          ))
        ) : (
          Array.from({ length: tiles }, (_, i) => (
            <div key={i} className="st-pic-tile waiting" style={{ aspectRatio: ratio }}>
              <GenTimer from={g.a.created_at} label="Рисую…" />
            </div>
          ))
        )}
      </div>
    </article>
  );
}

interface ViewerProps {
  pictures: Picture[];
  current: string;
  model: CatalogModel | undefined;
  onMove: (key: string) => void;
  onClose: () => void;
  onVideo: (url: string) => void;
  onPhoto: (modelId: string, url: string) => void;
  onReference: (url: string) => void;
  onAgain: (g: StudioGeneration) => void;
}

const NEXT_STEPS: [string, string, string][] = [
  ["recraft-upscale", "Улучшить качество", "чётче и крупнее"],
  ["remove-bg", "Убрать фон", "PNG с прозрачностью"],
  ["ideogram-edit", "Заменить фрагмент", "закрасить область и описать"],
];

function Viewer({
  pictures,
  current,
  model,
  onMove,
  onClose,
  onVideo,
  onPhoto,
  onReference,
  onAgain,
}: ViewerProps) {
  const index = pictures.findIndex((p) => p.key === current);
  const pic = pictures[index];
  const count = pictures.length;
  const step = useCallback(
    (d: number) => {
      if (count < 2 || index < 0) return;
      onMove(pictures[(index + d + count) % count].key);
    },
    [count, index, onMove, pictures],
  );

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "ArrowLeft") step(-1);
      else if (e.key === "ArrowRight") step(1);
      else return;
      e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [step]);

  if (!pic) return null;
  const { g, item } = pic;
  const url = absoluteUrl(item.url);
  const genModel = modelsById[g.a.model_id];
  const aspect = typeof g.q.params?.aspect === "string" ? g.q.params.aspect : "";
  const file = mediaFileName(Array.from(g.q.content).slice(0, 40).join(""), item.url, "image");
  const open = () => openUrlFile(url, file).catch(showToast);

  return (
    <Dialog label="Просмотр" className="st-viewer" backdrop="st-viewer-overlay" onClose={onClose}>
      <div className="st-viewer-stage">
        <img src={url} alt={g.q.content || "Картинка"} onDoubleClick={() => void open()} />
        {count > 1 && (
          <>
            <button
              type="button"
              className="st-viewer-nav prev"
              aria-label="Предыдущая"
              onClick={() => step(-1)}
            >
              ‹
            </button>
            <button
              type="button"
              className="st-viewer-nav next"
              aria-label="Следующая"
              onClick={() => step(1)}
            >
              ›
            </button>
          </>
        )}
      </div>
      <aside className="st-viewer-side">
        <p className="st-viewer-prompt">{g.q.content || "Без промпта"}</p>
        <p className="st-viewer-meta">
          {[genModel?.name ?? g.a.model_id, aspect].filter(Boolean).join(" · ")}
        </p>
        <div className="st-viewer-acts">
          <button type="button" className="st-act" onClick={() => void saveResult(url, file)}>
            <Icon name="download" size={14} />
            Сохранить как…
          </button>
          <button type="button" className="st-act" onClick={() => void open()}>
            <Icon name="openNew" size={14} />
            Открыть
          </button>
        </div>
        <h3>Что дальше</h3>
        <div className="st-next">
          <NextStep
            title="Оживить в видео"
            note="станет первым кадром ролика"
            onClick={() => onVideo(item.url)}
          />
          {NEXT_STEPS.filter(([id]) => modelsById[id]).map(([id, title, note]) => (
            <NextStep key={id} title={title} note={note} onClick={() => onPhoto(id, item.url)} />
          ))}
          {isRefModel(model) && (
            <NextStep
              title="Взять как референс"
              note="для следующей картинки"
              onClick={() => onReference(item.url)}
            />
          )}
          {!isPhotoModel(genModel) && (
            <NextStep title="Ещё варианты" note="тот же промпт заново" onClick={() => onAgain(g)} />
          )}
        </div>
        <button type="button" className="st-viewer-close" onClick={onClose}>
          Закрыть · Esc
        </button>
      </aside>
    </Dialog>
  );
}

function NextStep({ title, note, onClick }: { title: string; note: string; onClick: () => void }) {
  return (
    <button type="button" className="st-nextstep" onClick={onClick}>
      <strong>{title}</strong>
      <span>{note}</span>
    </button>
  );
}
