// The agent's two switches on the chat screen: the "Агент" chip at the composer and the "Браузер"
// button of the header that shows or hides the browser panel.
import { Icon } from "../../core/ui/icons";
import { useStore } from "../../core/state/store";
import type { AgentController } from "./controller";

export function AgentChip({ agent }: { agent: AgentController | null }) {
  if (!agent) return null;
  return <AgentChipOf agent={agent} />;
}

function AgentChipOf({ agent }: { agent: AgentController }) {
  const on = useStore(agent.state, (s) => s.on);
  const busy = useStore(agent.state, (s) => s.status === "working" || s.status === "human");
  return (
    <button
      type="button"
      className={on ? "chip on" : "chip"}
      aria-pressed={on}
      disabled={busy}
      title="Агент откроет сайты в браузере рядом с чатом, прочитает их, нажмёт и заполнит нужное"
      onClick={() => void agent.toggle()}
    >
      <Icon name="robot" size={14} /> Агент
    </button>
  );
}

export function BrowserButton({ agent }: { agent: AgentController | null }) {
  if (!agent) return null;
  return <BrowserButtonOf agent={agent} />;
}

function BrowserButtonOf({ agent }: { agent: AgentController }) {
  const open = useStore(agent.state, (s) => s.open);
  return (
    <button
      type="button"
      className={open ? "icon-btn on" : "icon-btn"}
      aria-pressed={open}
      title="Браузер"
      aria-label="Браузер"
      onClick={() => agent.togglePanel()}
    >
      <Icon name="globe" />
    </button>
  );
}
