// The "Нет связи" banner: shown while the service cannot be reached, it checks the service's health every
// 8 seconds, when the browser says it is online again and when the user asks, and hides once it answers.
import { useCallback, useEffect, useRef, useState } from "react";
import { onPageEvent } from "../events";
import { apiOrigin, isOnline, serviceFetch } from "../service/api";
import { refreshChats, refreshMe } from "../state/state";

export const HEALTH_CHECK_MS = 8000;

// GET /api/health without the bearer header: any status below 500 means the service is back.
export async function serviceReachable(): Promise<boolean> {
  try {
    const reply = await serviceFetch(apiOrigin + "/api/health", { method: "GET" });
    return reply.status < 500;
  } catch {
    return false;
  }
}

export function OfflineBanner() {
  const [visible, setVisible] = useState(() => !isOnline());
  const [checking, setChecking] = useState(false);
  const alive = useRef(true);

  const check = useCallback(async (): Promise<void> => {
    if (await serviceReachable()) {
      if (!alive.current) return;
      setVisible(false);
      void refreshMe();
      void refreshChats();
    }
  }, []);

  useEffect(() => {
    alive.current = true;
    const stopNetState = onPageEvent("net-state", (online) => setVisible(!online));
    const onOffline = () => setVisible(true);
    window.addEventListener("offline", onOffline);
    return () => {
      alive.current = false;
      stopNetState();
      window.removeEventListener("offline", onOffline);
    };
  }, []);

  // The checks run only while the banner shows.
  useEffect(() => {
    if (!visible) return;
    const timer = setInterval(() => void check(), HEALTH_CHECK_MS);
    const onOnline = () => void check();
    window.addEventListener("online", onOnline);
    return () => {
      clearInterval(timer);
      window.removeEventListener("online", onOnline);
    };
  }, [visible, check]);

  const retry = async () => {
    setChecking(true);
    try {
      await check();
    } finally {
      if (alive.current) setChecking(false);
    }
  };

  if (!visible) return null;
  return (
    <div className="net-banner" role="status">
      <span className="net-dot" aria-hidden="true" />
      <span className="net-text">Нет связи</span>
      <button type="button" onClick={retry} disabled={checking}>
        {checking ? (
          <>
            <span className="spinner" aria-hidden="true" /> Проверяем
          </>
        ) : (
          <>
            <svg className="icon" width="14" height="14" viewBox="0 0 24 24" aria-hidden="true">
              <path
                d="M20 11a8 8 0 1 0-2.3 5.7M20 4v7h-7"
                fill="none"
                stroke="currentColor"
                strokeWidth="2"
                strokeLinecap="round"
                strokeLinejoin="round"
              />
            </svg>{" "}
            Повторить
          </>
        )}
      </button>
    </div>
  );
}
