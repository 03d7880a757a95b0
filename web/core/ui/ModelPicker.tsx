// The model picker: one model (or "Авто") of the given kinds, or two to three models to compare.
import { useMemo, useState } from "react";
import { autoModelId, kindLabels, modelCatalog, type CatalogModel, type ModelKind } from "../catalog";
import { Icon } from "./icons";
import { ModelAvatar } from "./ModelAvatar";
import { Dialog } from "./kit/Dialog";

export const COMPARE_MAX = 3;
const TOPIC_TABS = ["text", "code", "search", "reasoning"];

export interface ModelPickerProps {
  /** The chosen model id, or "auto". */
  value: string;
  kinds?: ModelKind[];
  allowAuto?: boolean;
  onPick?: (id: string) => void;
  onClose?: () => void;
  /** Added to the element's class to place it. */
  anchor?: string;
  /** Turns on the comparison mode with this initial selection. */
  multi?: string[];
  onMulti?: (ids: string[]) => void;
  only?: (m: CatalogModel) => boolean;
  /** Ids to sort the candidates by. */
  order?: string[];
}

interface Tab {
  key: string;
  label: string;
}

function tabsFor(kinds: ModelKind[]): Tab[] {
  if (kinds.length > 1) return kinds.map((k) => ({ key: k, label: kindLabels[k] }));
  const topics = modelCatalog.topics.filter((t) => TOPIC_TABS.includes(t.key));
  return [
    { key: "popular", label: "Популярные" },
    { key: "all", label: "Все модели" },
    ...topics.map((t) => ({ key: t.key, label: t.title })),
  ];
}

function candidatesOf(
  kinds: ModelKind[],
  only?: (m: CatalogModel) => boolean,
  order?: string[],
): CatalogModel[] {
  const list = modelCatalog.models.filter((m) => kinds.includes(m.kind) && (!only || only(m)));
  if (!order) return list;
  const rank = new Map(order.map((id, i) => [id, i]));
  const at = (m: CatalogModel) => rank.get(m.id) ?? order.length;
  return list
    .map((m, i) => [m, i] as const)
    .sort((a, b) => at(a[0]) - at(b[0]) || a[1] - b[1])
    .map(([m]) => m);
}

function rowsFor(
  candidates: CatalogModel[],
  tab: string,
  kinds: ModelKind[],
  query: string,
  filtered: boolean,
) {
  if (filtered && !query) return candidates;
  if (query) {
    return candidates.filter((m) => `${m.name} ${m.vendor} ${m.blurb}`.toLowerCase().includes(query));
  }
  if (kinds.length > 1) {
    const kind = kinds.includes(tab as ModelKind) ? tab : kinds[0];
    return candidates.filter((m) => m.kind === kind);
  }
  if (tab === "popular") return candidates.filter((m) => m.popular);
  if (tab === "all") return [...candidates.filter((m) => m.popular), ...candidates.filter((m) => !m.popular)];
  const topic = modelCatalog.topics.find((t) => t.key === tab);
  if (!topic) return [];
  const byId = new Map(candidates.map((m) => [m.id, m]));
  return topic.models.map((t) => byId.get(t.id)).filter((m): m is CatalogModel => m !== undefined);
}

export function ModelPicker({
  value,
  kinds = ["text"],
  allowAuto = true,
  onPick,
  onClose,
  anchor = "top",
  multi,
  onMulti,
  only,
  order,
}: ModelPickerProps) {
  const [tab, setTab] = useState("popular");
  const [search, setSearch] = useState("");
  const [chosen, setChosen] = useState<string[]>(() => (multi ?? []).slice(0, COMPARE_MAX));
  const comparing = multi !== undefined;
  const query = search.trim().toLowerCase();
  const kindKey = kinds.join(",");

  const tabs = useMemo(() => tabsFor(kindKey.split(",") as ModelKind[]), [kindKey]);
  const candidates = useMemo(
    () => candidatesOf(kindKey.split(",") as ModelKind[], only, order),
    [kindKey, only, order],
  );
  const rows = rowsFor(candidates, tab, kinds, query, only !== undefined);
  const selectedTab = kinds.length > 1 && !kinds.includes(tab as ModelKind) ? kinds[0] : tab;
  const onFirstTab = kinds.length > 1 ? selectedTab === kinds[0] : tab === "popular";
  const showAuto = allowAuto && !comparing && !query && onFirstTab;

  const close = () => onClose?.();

  const toggle = (id: string) =>
    setChosen((now) =>
      now.includes(id) ? now.filter((x) => x !== id) : now.length >= COMPARE_MAX ? now : [...now, id],
    );

  return (
    <Dialog label="Выбор модели" className={`picker ${anchor}`} backdrop={null} modal={false} onClose={close}>
      <input
        data-autofocus
        className="pk-search"
        type="search"
        placeholder="Найти модель"
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      {!query && !only && (
        <div
          className="pk-tabs"
          role="tablist"
          onWheel={(e) => {
            e.currentTarget.scrollLeft += e.deltaY;
          }}
        >
          {tabs.map((t) => (
            <button
              key={t.key}
              type="button"
              role="tab"
              aria-selected={t.key === selectedTab}
              className={t.key === selectedTab ? "on" : undefined}
              onClick={() => setTab(t.key)}
            >
              {t.label}
            </button>
          ))}
        </div>
      )}
      <div className="pk-list">
        {showAuto && (
          <button
            type="button"
            className={value === autoModelId ? "pk-row sel" : "pk-row"}
            onClick={() => onPick?.(autoModelId)}
          >
            <ModelAvatar m={null} size={28} />
            <span className="pk-t">
              <b>Авто</b>
              <small>Сам выберет лучшую модель под вопрос</small>
            </span>
            {value === autoModelId && <Icon name="check" />}
          </button>
        )}
        {rows.map((m) =>
          comparing ? (
            <label key={m.id} className={chosen.includes(m.id) ? "pk-row sel" : "pk-row"}>
              <input type="checkbox" checked={chosen.includes(m.id)} onChange={() => toggle(m.id)} />
              <ModelAvatar m={m} size={28} />
              <span className="pk-t">
                <b>{m.name}</b>
                <small>{m.blurb}</small>
              </span>
            </label>
          ) : (
            <button
              key={m.id}
              type="button"
              className={m.id === value ? "pk-row sel" : "pk-row"}
              onClick={() => onPick?.(m.id)}
            >
              <ModelAvatar m={m} size={28} />
              <span className="pk-t">
                <b>{m.name}</b>
                <small>{m.blurb}</small>
              </span>
              {m.id === value && <Icon name="check" />}
            </button>
          ),
        )}
        {rows.length === 0 && !showAuto && <div className="pk-empty">Ничего не нашлось</div>}
      </div>
      {comparing && (
        <div className="pk-foot">
          <span>
            {chosen.length === 0
              ? "Выберите 2-3 модели - ответы встанут рядом"
              : `Выбрано ${chosen.length} из ${COMPARE_MAX}`}
          </span>
          <button type="button" disabled={chosen.length < 2} onClick={() => onMulti?.(chosen)}>
            Сравнить
          </button>
        </div>
      )}
    </Dialog>
  );
}
