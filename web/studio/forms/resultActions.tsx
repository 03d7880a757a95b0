// Follow-up actions on a finished result: which of the answer model's actions a result offers, the
// key test of a chosen combination, the sheet where the user sets an action's choices, and the
// request that runs it as a new generation of the same session.
import { useCallback, useState } from "react";
import { actionKeyExists, availableActions, modelsById, type ModelAction } from "../../core/catalog";
import { showToast } from "../../core/events";
import type { MediaEntry } from "../../core/types";
import { Icon, type IconName } from "../../core/ui/icons";
import { Segmented } from "../../core/ui/kit/Segmented";
import type { StudioGeneration, StudioKind } from "../studioKit";
import type { MediaOptions, StudioModel } from "../useStudioModel";

/** The `action` record a question carries in its `params`. */
export interface ActionRequest {
  type: string;
  msg: string;
  idx: number;
  len?: number;
  to?: string;
}

export interface ActionSheetState {
  /** The answer's id, "-" and the media item's index. */
  key: string;
  g: StudioGeneration;
  idx: number;
  item: MediaEntry;
  act: ModelAction;
  len: number | undefined;
  to: string | undefined;
  text: string;
}

const ACTION_ICONS: Record<string, IconName> = {
  extend: "plus",
  "4k": "expand",
  upscale: "sparkle",
  cover: "refresh",
  stems: "columns",
  stems12: "squares",
  wav: "download",
  video: "video",
  next: "play",
  bg: "crop",
};

export const actionIcon = (id: string): IconName => ACTION_ICONS[id] ?? ACTION_ICONS.extend;

export const NO_KEY_TEXT = "Для этого результата действие недоступно";
export const COVER_STYLE_TEXT = "Напишите новый стиль - в нём модель перепоёт трек";

/** The `action` of a question's params, when it is one. */
export function actionOf(g: StudioGeneration): ActionRequest | null {
  const a = g.q.params?.action as Partial<ActionRequest> | undefined;
  return a && typeof a === "object" && typeof a.type === "string" ? (a as ActionRequest) : null;
}

/** The text that names an action generation in lists; null for a generation without an action. */
export function actionLabel(g: StudioGeneration): string | null {
  const a = actionOf(g);
  if (!a) return null;
  const act = modelsById[g.a.model_id]?.media?.actions?.find((x) => x.id === a.type);
  const parts = [
    act?.label ?? "Действие",
    a.len !== undefined && a.len !== null && String(a.len) !== "" ? `+${a.len} с` : "",
    a.to ?? "",
  ];
  return parts.filter(Boolean).join(" · ");
}

/** The actions the answer's model offers for one of its results. */
export function offeredActions(g: StudioGeneration, item: MediaEntry): ModelAction[] {
  const model = modelsById[g.a.model_id];
  if (!model || !item.ref) return [];
  return availableActions(model, item.ref);
}

/** The starting quality of a sheet: "1080p" from a "720p" source, else the last of `tos`. */
export function startTarget(act: ModelAction, item: MediaEntry): string | undefined {
  if (!act.tos?.length) return undefined;
  if (item.ref?.res === "720p" && act.tos.includes("1080p")) return "1080p";
  return act.tos[act.tos.length - 1];
}

/** Whether the combination of a sheet (or of an action's defaults) has a key. */
export function comboExists(act: ModelAction, item: MediaEntry, len?: number, to?: string): boolean {
  return actionKeyExists(act, item.ref ?? {}, len, to);
}

/** Actions with no choices to make run at once; the others open the sheet. */
export const runsAtOnce = (act: ModelAction): boolean =>
  act.prompt === "none" && !act.tos?.length && act.id !== "cover";

export interface ResultActions {
  list: (g: StudioGeneration, item: MediaEntry) => ModelAction[];
  cost: (s: { act: ModelAction; item: MediaEntry; len?: number; to?: string }) => true | null;
  open: (g: StudioGeneration, idx: number, item: MediaEntry, act: ModelAction) => void;
  run: (s: ActionSheetState) => void;
  sheet: ActionSheetState | null;
  setSheet: (s: ActionSheetState | null) => void;
}

export function useResultActions(
  st: StudioModel,
  { get, tune }: { get?: () => string; tune?: () => MediaOptions } = {},
): ResultActions {
  const [sheet, setSheet] = useState<ActionSheetState | null>(null);

  const cost = useCallback<ResultActions["cost"]>(
    ({ act, item, len, to }) => (comboExists(act, item, len, to) ? true : null),
    [],
  );

  const run = useCallback(
    (s: ActionSheetState) => {
      const model = modelsById[s.g.a.model_id];
      if (!model) return;
      const len = s.len ?? s.act.lens?.[0];
      const to = s.to ?? s.act.tos?.[s.act.tos.length - 1];
      if (!comboExists(s.act, s.item, len, to)) {
        showToast(NO_KEY_TEXT);
        return;
      }
      if (s.act.id === "cover" && get && !get().trim()) {
        showToast(COVER_STYLE_TEXT);
        return;
      }
      const action: ActionRequest = { type: s.act.id, msg: s.g.a.id, idx: s.idx };
      if (len !== undefined) action.len = len;
      if (to !== undefined) action.to = to;
      setSheet(null);
      void st.generate(
        s.act.prompt === "none" ? "" : s.text.trim(),
        [],
        { ...(tune?.() ?? {}), action },
        model.id,
      );
    },
    [get, tune, st],
  );

  const open = useCallback(
    (g: StudioGeneration, idx: number, item: MediaEntry, act: ModelAction) => {
      const next: ActionSheetState = {
        key: `${g.a.id}-${idx}`,
        g,
        idx,
        item,
        act,
        len: act.lens?.[0],
        to: startTarget(act, item),
        text: "",
      };
      if (runsAtOnce(act)) {
        run(next);
        return;
      }
      setSheet((cur) => (cur && cur.key === next.key && cur.act.id === act.id ? null : next));
    },
    [run],
  );

  const list = useCallback((g: StudioGeneration, item: MediaEntry) => offeredActions(g, item), []);

  return { list, cost, open, run, sheet, setSheet };
}

/**
 * "Ещё раз" and "Повторить": the generation's model (when the catalogue knows it) becomes the
 * form's, and the question goes again with its text, attachments and option record; an action
 * generation so sends the same action on the same source.
 */
export function generateAgain(st: StudioModel, g: StudioGeneration): void {
  const model = modelsById[g.a.model_id] ? g.a.model_id : st.modelId;
  if (model !== st.modelId) st.setModelId(model);
  void st.generate(g.q.content, g.q.attachments, { ...(g.q.params ?? {}) }, model);
}

export interface ActionSheetProps {
  sheet: ActionSheetState;
  kind: StudioKind;
  actions: ResultActions;
  /** The form's style field (music), for "cover". */
  style?: string;
  setStyle?: (text: string) => void;
  busy: boolean;
}

export function ActionSheet({ sheet, kind, actions, style, setStyle, busy }: ActionSheetProps) {
  const { act, item } = sheet;
  const set = (patch: Partial<ActionSheetState>) => actions.setSheet({ ...sheet, ...patch });
  const valid = actions.cost(sheet) !== null;
  return (
    <div className="st-sheet" role="group" aria-label={act.label}>
      <div className="st-sheet-head">
        <Icon name={actionIcon(act.id)} size={15} />
        <strong>{act.label}</strong>
        <button
          type="button"
          className="st-sheet-close"
          aria-label="Закрыть"
          onClick={() => actions.setSheet(null)}
        >
          <Icon name="close" size={14} />
        </button>
      </div>
      {act.hint && <p className="st-sheet-hint">{act.hint}</p>}
      {act.lens && act.lens.length > 0 && (
        <div className="st-sheet-row">
          <span className="st-sheet-label">Сколько досоздать</span>
          <Segmented
            className="st-chipset"
            label="Сколько досоздать"
            value={sheet.len}
            onChange={(len) => set({ len })}
            options={act.lens.map((l) => [l, `+${l} с`] as const)}
          />
        </div>
      )}
      {act.tos && act.tos.length > 0 && (
        <div className="st-sheet-row">
          <span className="st-sheet-label">До какого качества</span>
          <Segmented
            className="st-chipset"
            label="До какого качества"
            value={sheet.to}
            onChange={(to) => set({ to })}
            options={act.tos.map((t) => [t, t] as const)}
            optionDisabled={(t) => t === "720p" && item.ref?.res === "720p"}
          />
        </div>
      )}
      {act.id === "cover" && setStyle && (
        <label className="st-sheet-row">
          <span className="st-sheet-label">Новый стиль</span>
          <input
            className="st-input"
            value={style ?? ""}
            placeholder="акустика, джаз, женский вокал"
            onChange={(e) => setStyle(e.currentTarget.value)}
          />
        </label>
      )}
      {act.prompt === "optional" && (
        <textarea
          className="st-input"
          rows={3}
          aria-label="Текст действия"
          value={sheet.text}
          placeholder={
            kind === "music"
              ? "Текст продолжения - необязательно, иначе модель допишет сама"
              : "Что происходит дальше - необязательно"
          }
          onChange={(e) => set({ text: e.currentTarget.value })}
        />
      )}
      <button
        type="button"
        className="st-sheet-go"
        disabled={busy || !valid}
        onClick={() => actions.run(sheet)}
      >
        <Icon name={actionIcon(act.id)} size={14} />
        {act.label}
      </button>
    </div>
  );
}

/** The action buttons of one result. */
export function ActionButtons({
  g,
  idx,
  item,
  actions,
  list,
  disableInvalid,
}: {
  g: StudioGeneration;
  idx: number;
  item: MediaEntry;
  actions: ResultActions;
  list: ModelAction[];
  /** The music form disables an action whose default choices have no key. */
  disableInvalid?: boolean;
}) {
  return (
    <>
      {list.map((act) => (
        <button
          key={act.id}
          type="button"
          className="st-act st-action"
          title={act.hint}
          aria-pressed={actions.sheet?.key === `${g.a.id}-${idx}` && actions.sheet.act.id === act.id}
          disabled={disableInvalid && actions.cost({ act, item }) === null}
          onClick={() => actions.open(g, idx, item, act)}
        >
          <Icon name={actionIcon(act.id)} size={13} />
          {act.label}
        </button>
      ))}
    </>
  );
}
