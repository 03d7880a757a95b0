// Ready requests by profession. Pressing one opens a new chat with the request's model chosen and
// its text in the composer, where the user fills in the bracketed placeholders before sending.
import { useState } from "react";
import "../kit/work.css";
import "../assistants/assistants.css";
import { Icon } from "../../core/ui/icons";
import { ModelAvatar } from "../../core/ui/ModelAvatar";
import { modelsById } from "../../core/catalog";
import { ViewHeader } from "../../core/ui/ViewHeader";
import type { HostedViewProps } from "../../core/ui/AppView";
import { roles, type Template } from "../assistants/data";

/** The seed of a chat started from a template. */
export const templateSeed = (t: Template) => ({ model: t.model, prefill: t.prompt });

export function TemplatesView({ onStart, onAssistants }: HostedViewProps) {
  // Every visit starts on the first role.
  const [key, setKey] = useState(roles[0].key);
  const role = roles.find((r) => r.key === key) ?? roles[0];
  return (
    <div className="view wt-view library-view">
      <ViewHeader
        title="Шаблоны запросов"
        sub="Готовые запросы по профессиям - замените [скобки] своими данными"
      >
        <button type="button" onClick={onAssistants}>
          <Icon name="robot" /> Ассистенты
        </button>
      </ViewHeader>
      <div className="wt-body as-body">
        <div className="segmented tp-roles" role="group" aria-label="Профессии">
          {roles.map((r) => (
            <button key={r.key} type="button" aria-pressed={r.key === role.key} onClick={() => setKey(r.key)}>
              {r.title}
            </button>
          ))}
        </div>
        <p className="tp-lead">{role.lead}. Замените [скобки] своими данными перед отправкой.</p>
        <ul className="tp-grid" aria-label={role.title}>
          {role.items.map((t) => {
            const m = modelsById[t.model];
            return (
              <li key={t.title}>
                <button type="button" className="tp-card" onClick={() => onStart(templateSeed(t))}>
                  <strong>{t.title}</strong>
                  <span className="tp-prompt">{t.prompt}</span>
                  <span className="tp-model">
                    {m && <ModelAvatar m={m} size={14} />}
                    {m?.name ?? ""}
                  </span>
                </button>
              </li>
            );
          })}
        </ul>
      </div>
    </div>
  );
}
