// The navigation rail on the window's left: one button per group, the voice button and the account.
import { DRAG_REGION_ATTR } from "../guards";
import { Icon, Logo } from "./icons";
import type { UserInfo } from "../types";
import { GROUP_ICONS } from "./AppView";
import { RAIL_GROUPS, type RailGroupName } from "./navigation";

const drag = { [DRAG_REGION_ATTR]: "" };

export interface RailProps {
  group: RailGroupName;
  onGo: (group: RailGroupName) => void;
  onSettings: () => void;
  onVoice: () => void;
  pending: number;
  user: UserInfo | null;
  mod: string;
}

/** The account badge's letter: the first of the name or the e-mail, upper case; "?" when neither. */
export function accountLetter(user: Pick<UserInfo, "name" | "email"> | null | undefined): string {
  const source = (user?.name || user?.email || "").trim();
  return source ? Array.from(source)[0].toUpperCase() : "?";
}

/** How the account is named: "Гость" for a guest, else the name, the e-mail or "Аккаунт". */
export function accountName(user: Pick<UserInfo, "name" | "email" | "guest"> | null | undefined): string {
  if (user?.guest) return "Гость";
  return user?.name || user?.email || "Аккаунт";
}

export function Rail({ group, onGo, onSettings, onVoice, pending, user, mod }: RailProps) {
  return (
    <nav className="rail" aria-label="Разделы" {...drag}>
      <div className="rail-logo" {...drag}>
        <Logo height={18} />
      </div>
      {RAIL_GROUPS.map((g, i) => (
        <button
          key={g.id}
          type="button"
          className="rail-btn"
          aria-current={g.id === group ? "page" : undefined}
          title={`${g.hint} · ${mod}${i + 1}`}
          onClick={() => onGo(g.id)}
        >
          <span className="rail-icon">
            <Icon name={GROUP_ICONS[g.id]} size={20} />
            {g.id === "media" && pending > 0 && (
              <span className="rail-badge" title={"Идёт генераций: " + pending}>
                {pending > 9 ? "9+" : pending}
              </span>
            )}
          </span>
          <span className="rail-label">{g.label}</span>
        </button>
      ))}
      <div className="rail-spacer" {...drag} />
      <button
        type="button"
        className="rail-btn"
        title="Голосовой режим: разговор с ИИ голосом"
        onClick={onVoice}
      >
        <span className="rail-icon">
          <Icon name="mic" size={20} />
        </span>
        <span className="rail-label">Голос</span>
      </button>
      <button
        type="button"
        className="rail-account"
        title={`${accountName(user)}\nНастройки и аккаунт · ${mod},`}
        aria-label="Настройки и аккаунт"
        onClick={onSettings}
      >
        <span className="avatar">{accountLetter(user)}</span>
      </button>
    </nav>
  );
}
