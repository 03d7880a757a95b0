// The main window page's root: the solo chat window when the address names a chat, else the shell.
import { inDesktop } from "../host/transport";
import { soloChatId } from "../desktop";
import { ErrorBoundary } from "./boundary";
import { ServiceData } from "../service/query";
import { installGuards, markPlatform } from "../guards";
import { registeredSoloChat, NOT_BUILT_TEXT } from "./AppView";
import { EmptyState } from "./EmptyState";
import { MainShell } from "./MainShell";

/** Runs once before the first render: the desktop mark on the body, the page guards, the platform marks. */
export function startPage(): void {
  if (inDesktop) document.body.classList.add("desktop");
  installGuards();
  void markPlatform();
}

export function AppRoot({ chatId = soloChatId }: { chatId?: string | null }) {
  const Solo = registeredSoloChat();
  return (
    <ErrorBoundary root scope="окно">
      <ServiceData>
        {chatId ? (
          Solo ? (
            <Solo chatId={chatId} />
          ) : (
            <EmptyState icon="chat" title="Чат в отдельном окне" text={NOT_BUILT_TEXT} />
          )
        ) : (
          <MainShell />
        )}
      </ServiceData>
    </ErrorBoundary>
  );
}
