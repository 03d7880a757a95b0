// The characters screen ("Мои герои"): the saved characters as cards, with a picture and a clip
// from each, and the editor for a new or a saved one.
import { useCallback, useEffect, useRef, useState } from "react";
import { askConfirm } from "../../core/desktop";
import { showToast } from "../../core/events";
import { absoluteUrl } from "../../core/service/origins";
import type { HostedViewProps } from "../../core/ui/AppView";
import { EmptyState } from "../../core/ui/EmptyState";
import { Icon } from "../../core/ui/icons";
import { ViewHeader } from "../../core/ui/ViewHeader";
import { HeroEditor } from "./HeroEditor";
import {
  forgetHeroes,
  heroPictures,
  heroPromptLine,
  type Hero,
  type HeroSeed,
  type HeroesReply,
} from "./heroes";
import { deleteHero, loadHeroList } from "../service";
import { DEFAULT_MODELS } from "../studioKit";
import { userText } from "../../core/text/errors";

export const HEROES_LEAD =
  "Один раз создайте героя - по фото или по описанию, и он будет выглядеть одинаково во всех картинках и роликах. Нейросеть нарисует его со всех сторон, а голос героя прозвучит в его репликах в «Режиссёре».";

export interface HeroesViewProps {
  onImage: (hero: Hero) => void;
  onVideo: (hero: Hero) => void;
  startNew?: boolean;
  seed?: HeroSeed | null;
}

type Editing = { hero: Hero | null } | null;

export function HeroesView({ onImage, onVideo, startNew, seed }: HeroesViewProps) {
  const [reply, setReply] = useState<HeroesReply | null>(null);
  const [failed, setFailed] = useState<unknown>(null);
  const [editing, setEditing] = useState<Editing>(null);
  const asked = useRef(!!startNew || !!seed);

  const load = useCallback(async () => {
    setFailed(null);
    setReply(null);
    try {
      const r = await loadHeroList();
      setReply(r);
      if (asked.current && !r.login) setEditing({ hero: null });
      asked.current = false;
    } catch (e) {
      setFailed(e);
    }
  }, []);
  useEffect(() => void load(), [load]);

  const remove = async (hero: Hero) => {
    const ok = await askConfirm(`Удалить героя «${hero.name}»? Его фото удалятся насовсем.`, {
      danger: true,
      ok: "Удалить",
    });
    if (!ok) return;
    try {
      await deleteHero(hero.id);
    } catch (e) {
      showToast(e instanceof Error && e.message ? e.message : "Не получилось удалить");
      return;
    }
    forgetHeroes();
    setReply((r) => r && { ...r, heroes: r.heroes.filter((h) => h.id !== hero.id) });
    setEditing(null);
    showToast("Герой удалён");
  };

  const saved = (hero: Hero, isNew: boolean) => {
    forgetHeroes();
    setReply((r) => r && { ...r, heroes: [hero, ...r.heroes.filter((h) => h.id !== hero.id)] });
    setEditing(null);
    showToast(isNew ? `Герой «${hero.name}» сохранён` : "Сохранено");
  };

  const heroes = reply?.heroes ?? [];
  const full = !!reply && reply.max > 0 && heroes.length >= reply.max;

  let body;
  if (failed) {
    body = (
      <div className="hero-failed" role="alert">
        <p>{userText(failed)}</p>
        <button type="button" className="st-act" onClick={() => void load()}>
          Повторить
        </button>
      </div>
    );
  } else if (!reply) {
    body = (
      <div className="hero-grid" aria-busy="true">
        {[0, 1, 2].map((i) => (
          <div key={i} className="hero-card placeholder" aria-hidden="true" />
        ))}
      </div>
    );
  } else if (reply.login) {
    body = (
      <EmptyState
        icon="lock"
        title="Герои - после входа по почте"
        text="Сохранённые герои привязаны к аккаунту: войдите по почте в настройках, и они появятся здесь и на сайте."
      />
    );
  } else if (heroes.length === 0) {
    body = editing ? null : (
      <EmptyState
        icon="user"
        title="Пока ни одного героя"
        text="Загрузите 1-3 фото человека или опишите персонажа словами: «рыжий кот-детектив в плаще», «девушка-бариста с синими волосами». Дальше он будет одинаковым в каждой сцене."
      >
        <button type="button" className="primary" onClick={() => setEditing({ hero: null })}>
          Создать героя
        </button>
      </EmptyState>
    );
  } else {
    body = (
      <>
        <div className="hero-grid">
          {heroes.map((h) => (
            <HeroCard
              key={h.id}
              hero={h}
              onOpen={() => setEditing({ hero: h })}
              onImage={() => onImage(h)}
              onVideo={() => onVideo(h)}
            />
          ))}
        </div>
        <p className="hero-count">
          Сохранено {heroes.length} из {reply.max}. Фото героев видите только вы. Удалите героя - фото
          удалятся насовсем.
        </p>
      </>
    );
  }

  return (
    <div className="view heroes-view">
      <ViewHeader title="Мои герои" sub="Одинаковые герои во всех картинках и роликах" nested>
        {reply && !reply.login && heroes.length > 0 && (
          <button
            type="button"
            className="primary"
            disabled={full}
            onClick={() => setEditing({ hero: null })}
          >
            <Icon name="plus" size={15} />
            Новый герой
          </button>
        )}
      </ViewHeader>
      <div className="heroes-body">
        <p className="heroes-lead">{HEROES_LEAD}</p>
        {body}
      </div>
      {editing && reply && (
        <HeroEditor
          reply={reply}
          hero={editing.hero}
          seed={editing.hero ? null : seed}
          onClose={() => setEditing(null)}
          onSaved={saved}
          onRemove={(h) => void remove(h)}
        />
      )}
    </div>
  );
}

function HeroCard({
  hero,
  onOpen,
  onImage,
  onVideo,
}: {
  hero: Hero;
  onOpen: () => void;
  onImage: () => void;
  onVideo: () => void;
}) {
  const picture = heroPictures(hero, 1)[0]?.url;
  return (
    <article className="hero-card">
      <button
        type="button"
        className="hero-card-pic"
        aria-label={"Открыть героя " + hero.name}
        onClick={onOpen}
      >
        {picture ? <img src={absoluteUrl(picture)} alt="" loading="lazy" /> : <Icon name="user" size={32} />}
      </button>
      <div className="hero-card-body">
        <div className="hero-card-title">
          <strong>{hero.name}</strong>
          <span className="st-pic-tag">{hero.kind === "drawn" ? "придуман" : "по фото"}</span>
          {hero.voice && (
            <span className="st-pic-tag" title="У героя свой голос">
              голос
            </span>
          )}
        </div>
        {hero.look && <p className="hero-card-look">{hero.look}</p>}
        <div className="hero-card-acts">
          <button type="button" className="st-act" onClick={onImage}>
            <Icon name="image" size={13} />
            Картинка
          </button>
          <button type="button" className="st-act" onClick={onVideo}>
            <Icon name="video" size={13} />
            Ролик
          </button>
          <button type="button" className="st-act" aria-label="Изменить" title="Изменить" onClick={onOpen}>
            <Icon name="edit" size={13} />
          </button>
        </div>
      </div>
    </article>
  );
}

/** The characters screen as the main shell hosts it. */
export function HeroesScreen({ seed, shell, onVideoHero }: HostedViewProps) {
  const s = seed && typeof seed === "object" ? (seed as HeroSeed) : null;
  return (
    <HeroesView
      seed={s}
      onImage={(h) =>
        shell.openStudio("image", {
          model: DEFAULT_MODELS.image,
          atts: heroPictures(h, 4),
          prompt: heroPromptLine(h) + "\n",
          hero: h.id,
        })
      }
      onVideo={(h) => onVideoHero(h.id)}
    />
  );
}
