// The assistants hub: the catalogue, the own list, the page of one assistant and the editor. The
// hub always opens on the catalogue; starting a chat hands the shell a seed.
import { useCallback, useEffect, useState, type MouseEvent } from "react";
import "../kit/work.css";
import "./assistants.css";
import { EmptyState } from "../../core/ui/EmptyState";
import { Icon } from "../../core/ui/icons";
import { modelsById } from "../../core/catalog";
import { showToast } from "../../core/events";
import { ViewHeader } from "../../core/ui/ViewHeader";
import type { HostedViewProps } from "../../core/ui/AppView";
import { userText } from "../kit/kit";
import { Spinner } from "../projects/ProjectsView";
import { pageClock } from "../../core/service/clock";
import { NO_CONNECTION_TEXT } from "../../core/text/errors";
import { assistants as builtins } from "./data";
import {
  assistantSeed,
  builtinById,
  builtinEntry,
  builtinSeed,
  CATEGORIES,
  categoryLabel,
  isServiceId,
  likeText,
  metaItems,
  modelNameOf,
  searchText,
  SORTS,
  votesOf,
  type AssistantRecord,
  type CatalogSort,
} from "./model";
import { getAssistant, loadCatalog, vote, type Votes } from "./service";
import { AssistantAvatar } from "./AssistantAvatar";
import { copyLink, ModelChip, StatFigures, useGuest } from "./parts";
import { OwnAssistants } from "./OwnAssistants";
import { AssistantEditor } from "./AssistantEditor";

export const SEARCH_DELAY_MS = 300;
export const GUEST_CREATE_TEXT =
  "Создавать ассистентов можно после входа по почте - Настройки, «Войти по почте»";
const GUEST_VOTE_TEXT = "Оценивать могут вошедшие по почте";

type Screen =
  | { kind: "catalog" }
  | { kind: "own" }
  | { kind: "page"; id: string }
  | { kind: "editor"; id: string | null };

/** Starts a chat by an assistant's id: a built-in one by its table, a service one after fetching it. */
export function useStartById(onStart: (seed: unknown) => void): (id: string) => Promise<void> {
  return useCallback(
    async (id: string) => {
      if (!isServiceId(id)) {
        const b = builtinById(id);
        if (b) onStart(builtinSeed(b));
        else showToast("Ассистент не найден");
        return;
      }
      try {
        onStart(assistantSeed(await getAssistant(id), modelsById));
      } catch (e) {
        showToast(userText(e));
      }
    },
    [onStart],
  );
}

export function AssistantsView({ onStart }: HostedViewProps) {
  const [screen, setScreen] = useState<Screen>({ kind: "catalog" });
  const guest = useGuest();
  const startById = useStartById(onStart);

  const create = () => {
    if (guest) showToast(GUEST_CREATE_TEXT);
    else setScreen({ kind: "editor", id: null });
  };
  const openPage = (id: string) => setScreen({ kind: "page", id });

  let body;
  switch (screen.kind) {
    case "catalog":
      body = <Catalogue onOpen={openPage} onStartId={startById} onStart={onStart} />;
      break;
    case "own":
      body = (
        <OwnAssistants
          onOpen={openPage}
          onEdit={(id) => setScreen({ kind: "editor", id })}
          onStartId={startById}
          onCreate={create}
        />
      );
      break;
    case "page":
      body = (
        <AssistantPage
          key={screen.id}
          id={screen.id}
          onBack={() => setScreen({ kind: "catalog" })}
          onEdit={() => setScreen({ kind: "editor", id: screen.id })}
          onStart={onStart}
        />
      );
      break;
    case "editor":
      body = (
        <AssistantEditor
          key={screen.id ?? "new"}
          id={screen.id}
          onBack={() => setScreen({ kind: "own" })}
          onSaved={(id) => setScreen({ kind: "editor", id })}
          onStartId={startById}
        />
      );
      break;
    default: {
      const never: never = screen;
      return never;
    }
  }

  return (
    <div className="view wt-view assistants-view">
      <ViewHeader title="Ассистенты" sub="Помощники с готовой инструкцией и базой знаний">
        <div className="segmented" role="group" aria-label="Ассистенты">
          <button
            type="button"
            aria-pressed={screen.kind === "catalog"}
            onClick={() => setScreen({ kind: "catalog" })}
          >
            Каталог
          </button>
          <button
            type="button"
            aria-pressed={screen.kind === "own"}
            onClick={() => setScreen({ kind: "own" })}
          >
            Мои ассистенты
          </button>
        </div>
        <button
          type="button"
          className="primary as-create"
          aria-label="Создать ассистента"
          title="Создать ассистента"
          onClick={create}
        >
          <Icon name="plus" /> <span className="as-create-label">Создать ассистента</span>
        </button>
      </ViewHeader>
      <div className="wt-body as-body">{body}</div>
    </div>
  );
}

// ---- the catalogue -------------------------------------------------------------------------------

interface CatalogueProps {
  onOpen: (id: string) => void;
  onStartId: (id: string) => Promise<void>;
  onStart: (seed: unknown) => void;
}

function Catalogue({ onOpen, onStartId, onStart }: CatalogueProps) {
  const [q, setQ] = useState("");
  const [category, setCategory] = useState<string | null>(null);
  const [sort, setSort] = useState<CatalogSort>("popular");
  const [entries, setEntries] = useState<AssistantRecord[] | null>(null);
  const [error, setError] = useState<string | null>(null);

  // Every change restarts the query: 300 ms after typing, at once without a search text. A reply
  // that belongs to an older change, or comes after leaving, is dropped.
  useEffect(() => {
    let live = true;
    const controller = new AbortController();
    const cancel = pageClock.after(searchText(q) ? SEARCH_DELAY_MS : 0, () => {
      setError(null);
      loadCatalog({ q, category, sort }, controller.signal).then(
        (list) => live && setEntries(list),
        (e: unknown) => {
          if (!live) return;
          setEntries([]);
          setError(userText(e));
        },
      );
    });
    return () => {
      live = false;
      cancel();
      controller.abort();
    };
  }, [q, category, sort]);

  const shownQ = q.trim();
  const heading = shownQ
    ? `Найдено по запросу «${shownQ}»`
    : (categoryLabel(category) ?? "Ассистенты пользователей");

  let body;
  if (error !== null)
    body = (
      <p className="as-note as-error" role="alert">
        {error === NO_CONNECTION_TEXT ? "Нет связи - каталог загрузится, когда появится интернет" : error}
      </p>
    );
  else if (entries === null) body = <Spinner />;
  else if (entries.length === 0)
    body = (
      <p className="as-note">
        {shownQ || category
          ? "Ничего не нашлось - попробуйте другой запрос или категорию."
          : "Пока здесь пусто. Создайте первого ассистента и отправьте его в каталог."}
      </p>
    );
  else
    body = (
      <ul className="as-rows" aria-label={heading}>
        {entries.map((e) => (
          <CatalogRow key={e.id} entry={e} onOpen={() => onOpen(e.id)} onStart={() => void onStartId(e.id)} />
        ))}
      </ul>
    );

  return (
    <>
      <div className="as-controls">
        <div className="as-search">
          <Icon name="search" />
          <input
            type="search"
            value={q}
            placeholder="Поиск: договоры, посты, английский, Excel"
            aria-label="Поиск ассистентов"
            onChange={(e) => setQ(e.target.value)}
          />
          {q !== "" && (
            <button type="button" className="ghost" onClick={() => setQ("")}>
              Очистить
            </button>
          )}
        </div>
        <div className="segmented" role="group" aria-label="Сортировка">
          {SORTS.map((s) => (
            <button key={s.key} type="button" aria-pressed={sort === s.key} onClick={() => setSort(s.key)}>
              {s.label}
            </button>
          ))}
        </div>
      </div>
      <div className="as-cats" role="group" aria-label="Категории">
        <button type="button" aria-pressed={category === null} onClick={() => setCategory(null)}>
          Все
        </button>
        {CATEGORIES.map((c) => (
          <button
            key={c.key}
            type="button"
            aria-pressed={category === c.key}
            onClick={() => setCategory(c.key)}
          >
            {c.label}
          </button>
        ))}
      </div>
      <section className="as-section">
        <h2 className="as-heading">{heading}</h2>
        {body}
      </section>
      {!shownQ && !category && (
        <section className="as-section">
          <h2 className="as-heading">
            От Квелт <small>готовые ассистенты команды сервиса</small>
          </h2>
          <ul className="as-rows" aria-label="От Квелт">
            {builtins.map((b) => (
              <CatalogRow
                key={b.id}
                entry={builtinEntry(b)}
                model={b.model}
                onOpen={() => onStart(builtinSeed(b))}
                onStart={() => onStart(builtinSeed(b))}
              />
            ))}
          </ul>
        </section>
      )}
    </>
  );
}

interface RowProps {
  entry: AssistantRecord;
  /** A model shown as a chip at the start of the meta line. */
  model?: string;
  onOpen: () => void;
  onStart: () => void;
}

function CatalogRow({ entry, model, onOpen, onStart }: RowProps) {
  const meta = metaItems(entry, modelsById);
  const start = (e: MouseEvent) => {
    e.stopPropagation();
    onStart();
  };
  // The main button has no handler of its own: its click (Enter included) reaches the row's, and so
  // does a click anywhere else on the row.
  return (
    <li className="as-row" onClick={onOpen}>
      <button type="button" className="as-row-main">
        <AssistantAvatar avatar={entry.avatar} name={entry.name} size={36} />
        <span className="as-row-text">
          <strong>{entry.name}</strong>
          {entry.description && <span className="as-row-desc">{entry.description}</span>}
          {(model || meta.length > 0) && (
            <span className="as-meta">
              {model && <ModelChip id={model} />}
              {meta.length > 0 && <span>{meta.join(" · ")}</span>}
            </span>
          )}
        </span>
      </button>
      <button type="button" className="as-start" onClick={start}>
        Начать чат
      </button>
    </li>
  );
}

// ---- the page of one assistant -------------------------------------------------------------------

interface PageProps {
  id: string;
  onBack: () => void;
  onEdit: () => void;
  onStart: (seed: unknown) => void;
}

function AssistantPage({ id, onBack, onEdit, onStart }: PageProps) {
  const [record, setRecord] = useState<AssistantRecord | null>(null);
  const [votes, setVotes] = useState<Votes>({ up: 0, down: 0, mine: 0 });
  const [error, setError] = useState<string | null>(null);
  const [voting, setVoting] = useState(false);
  const guest = useGuest();

  useEffect(() => {
    let live = true;
    getAssistant(id).then(
      (r) => {
        if (!live) return;
        setRecord(r);
        setVotes(votesOf(r));
      },
      (e: unknown) => live && setError(userText(e)),
    );
    return () => {
      live = false;
    };
  }, [id]);

  if (error !== null)
    return (
      <EmptyState icon="robot" title="Ассистент не открылся" text={error}>
        <button type="button" onClick={onBack}>
          К каталогу
        </button>
      </EmptyState>
    );
  if (!record) return <Spinner />;

  const r = record;
  const start = (first?: string) => onStart(assistantSeed(r, modelsById, first));
  const press = async (value: 1 | -1) => {
    if (guest) {
      showToast(GUEST_VOTE_TEXT);
      return;
    }
    setVoting(true);
    try {
      setVotes(await vote(r.id, votes.mine === value ? 0 : value));
    } catch (e) {
      showToast(userText(e));
    } finally {
      setVoting(false);
    }
  };
  const share = likeText(votes.up, votes.down);
  const modelName = modelNameOf(r.model_id, modelsById);
  const starters = r.starters ?? [];

  return (
    <article className="as-page">
      <button type="button" className="ghost as-back" onClick={onBack}>
        <Icon name="chevronLeft" /> Каталог
      </button>
      <div className="wt-card as-page-head">
        <AssistantAvatar avatar={r.avatar} name={r.name} size={64} />
        <div className="as-page-title">
          <h2>{r.name}</h2>
          {r.description && <p className="as-page-desc">{r.description}</p>}
          <div className="as-meta as-page-meta">
            <span>{categoryLabel(r.category) ?? "Другое"}</span>
            {modelName ? <ModelChip id={r.model_id!} /> : <span>Модель «Авто»</span>}
            {r.search === true && <span>Ищет в интернете</span>}
            {r.statusText && <span>{r.statusText}</span>}
          </div>
          <div className="wt-actions">
            <button type="button" className="primary" onClick={() => start()}>
              Начать чат
            </button>
            {r.own === true && (
              <button type="button" onClick={onEdit}>
                <Icon name="edit" /> Изменить
              </button>
            )}
            <button type="button" onClick={() => void copyLink(r.id, "Ссылка на ассистента скопирована")}>
              <Icon name="share" /> Ссылка
            </button>
          </div>
        </div>
      </div>

      {starters.length > 0 && (
        <section className="wt-card">
          <h3 className="wt-card-title">С чего начать</h3>
          <div className="as-starters">
            {starters.map((s) => (
              <button key={s} type="button" className="as-starter" onClick={() => start(s)}>
                {s}
              </button>
            ))}
          </div>
        </section>
      )}

      <section className="wt-card">
        <h3 className="wt-card-title">Оценка{share && <span className="as-share"> {share}</span>}</h3>
        {r.own === true ? (
          <p className="as-note">
            Свой ассистент оценить нельзя. Нравится · {votes.up} · Не нравится · {votes.down}
          </p>
        ) : (
          <>
            <div className="wt-actions">
              <button
                type="button"
                className="as-vote"
                aria-pressed={votes.mine === 1}
                disabled={voting}
                onClick={() => void press(1)}
              >
                Нравится · {votes.up}
              </button>
              <button
                type="button"
                className="as-vote"
                aria-pressed={votes.mine === -1}
                disabled={voting}
                onClick={() => void press(-1)}
              >
                Не нравится · {votes.down}
              </button>
            </div>
            {guest && <p className="as-note">{GUEST_VOTE_TEXT}</p>}
          </>
        )}
      </section>

      {r.own === true && r.stats && (
        <section className="wt-card">
          <h3 className="wt-card-title">Статистика</h3>
          <StatFigures stats={r.stats} />
        </section>
      )}
    </article>
  );
}
