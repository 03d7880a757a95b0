// Above the composer while the agent is on: the hint for the agent's model and the chat files note
// with its economy switch. The note is read while nothing is being sent, and again whenever the
// chat gains messages or attached files (both are part of the read's key).
import { useServiceQuery } from "../../core/service/query";
import { agentModel } from "../models";
import type { ChatSession } from "../session";
import { useStore } from "../../core/state/store";
import type { AgentController } from "./controller";
import { agentFiles } from "./run";

export function AgentNotes({ session }: { session: ChatSession }) {
  const agent = session.agent;
  if (!agent || session.isCode) return null;
  return <AgentNotesOf session={session} agent={agent} />;
}

function AgentNotesOf({ session, agent }: { session: ChatSession; agent: AgentController }) {
  const on = useStore(agent.state, (s) => s.on);
  const economy = useStore(agent.state, (s) => s.economy);
  const hints = useStore(agent.state, (s) => s.hints);
  const model = useStore(session.state, (s) => s.model);
  const busy = useStore(session.state, (s) => s.busy);
  const chatId = useStore(session.state, (s) => s.chatId);
  const count = useStore(session.state, (s) => s.messages.length);
  const attached = useStore(session.state, (s) =>
    s.messages.reduce((n, m) => (m.role === "user" ? n + (m.attachments?.length ?? 0) : n), 0),
  );

  const wanted = on && !busy && !!chatId;
  const note = useServiceQuery(
    ["agent-files", chatId, count, attached],
    ({ signal }) => agentFiles(chatId ?? "", signal),
    { enabled: wanted, retry: false },
  );
  // A failed read, or any moment the note is not wanted, shows none.
  const files = wanted && note.isSuccess ? note.data : null;

  if (!on) return null;
  const hint = hints[agentModel(model)];
  return (
    <>
      {hint?.trim() && <p className="agent-hint">{hint}</p>}
      {files && files.count !== 0 && (
        <div className="agent-files" role="note">
          <p>{files.text}</p>
          <label className="agent-economy">
            <input
              type="checkbox"
              role="switch"
              checked={economy}
              onChange={(e) => agent.setEconomy(e.currentTarget.checked)}
            />
            <span>{files.toggle}</span>
          </label>
          {files.note && <p className="small muted">{files.note}</p>}
        </div>
      )}
    </>
  );
}
