// The agent's two switches on the chat screen: the "Агент" chip at the composer and the "Браузер"
// button of the header that shows or hides the browser panel.
import { useStore } from "../../core/state/store";
import type { AgentController } from "./controller";
import { IconButton } from "../../core/ui/kit/IconButton";
import { ToggleChip } from "../../core/ui/kit/Chip";

/** "Агент": not in compare mode; disabled while a turn (or the agent) runs. */
export function AgentChip({
  agent,
  compare,
  busy,
}: {
  agent: AgentController | null;
  compare: boolean;
  busy: boolean;
}) {
  if (!agent || compare) return null;
  return <AgentChipOf agent={agent} busy={busy} />;
}

function AgentChipOf({ agent, busy }: { agent: AgentController; busy: boolean }) {
  const on = useStore(agent.state, (s) => s.on);
  const working = useStore(agent.state, (s) => s.status === "working" || s.status === "human");
  return (
    <ToggleChip
      icon="robot"
      on={on}
      disabled={busy || working}
      title="Агент с браузером: нейросеть сама открывает сайты, читает, нажимает и заполняет формы - в панели «Браузер» справа, с вашим подтверждением важных действий"
      onToggle={() => void agent.toggle()}
    >
      Агент
    </ToggleChip>
  );
}

export function BrowserButton({ agent }: { agent: AgentController | null }) {
  if (!agent) return null;
  return <BrowserButtonOf agent={agent} />;
}

function BrowserButtonOf({ agent }: { agent: AgentController }) {
  const open = useStore(agent.state, (s) => s.open);
  return (
    <IconButton
      label="Браузер"
      hint="Браузер справа: открывайте сайты сами или поручите задачу агенту - он работает с открытой вкладкой"
      icon="globe"
      className={open ? "on" : undefined}
      aria-pressed={open}
      onClick={() => agent.togglePanel()}
    />
  );
}
