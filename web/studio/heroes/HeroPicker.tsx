// The character picker of the image and video forms: a chip that opens a menu of the saved
// characters, reloaded on every opening so that one saved a moment ago is there.
import { useEffect, useRef, useState } from "react";
import { absoluteUrl } from "../../core/service/origins";
import { Icon } from "../../core/ui/icons";
import { MenuBox } from "../../core/ui/kit/Menu";
import { loadHeroes, openHeroes, type Hero } from "./heroes";

export const NO_HEROES_TEXT =
  "Сохраните героя один раз - по фото или по описанию, и он будет выглядеть одинаково во всех картинках и роликах.";

export interface HeroPickerProps {
  onPick: (hero: Hero) => void;
  disabled?: boolean;
  picked?: string[];
  className?: string;
  /** Opens the menu above the button. */
  up?: boolean;
}

const firstPicture = (h: Hero) => h.sheet || h.refs?.[0] || "";
const lookOf = (h: Hero) => h.look || (h.kind === "drawn" ? "Придуманный герой" : "По фото");

export function HeroPicker({ onPick, disabled, picked = [], className, up }: HeroPickerProps) {
  const [open, setOpen] = useState(false);
  const [heroes, setHeroes] = useState<Hero[] | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const opening = useRef(0);

  const show = () => {
    setOpen(true);
    const mine = ++opening.current;
    void loadHeroes(true).then((list) => {
      if (mine === opening.current) setHeroes(list);
    });
  };

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open]);

  return (
    <div className={"st-heropick" + (className ? " " + className : "")} ref={box}>
      <button
        type="button"
        className="st-chip"
        title="Одинаковый герой во всех картинках и роликах"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => (open ? setOpen(false) : show())}
      >
        <Icon name="user" size={14} />
        Герой
      </button>
      {open && (
        <MenuBox
          label="Герои"
          className={up ? "st-heromenu up" : "st-heromenu"}
          onClose={() => setOpen(false)}
        >
          {heroes === null ? (
            <p className="st-heromenu-note">Загружаю…</p>
          ) : heroes.length === 0 ? (
            <p className="st-heromenu-note">{NO_HEROES_TEXT}</p>
          ) : (
            heroes.map((h) => (
              <button
                key={h.id}
                type="button"
                role="menuitemcheckbox"
                aria-checked={picked.includes(h.id)}
                onClick={() => {
                  setOpen(false);
                  onPick(h);
                }}
              >
                {firstPicture(h) ? (
                  <img src={absoluteUrl(firstPicture(h))} alt="" />
                ) : (
                  <span className="st-heromenu-ph" aria-hidden="true" />
                )}
                <span className="st-heromenu-text">
                  <span className="st-heromenu-name">{h.name}</span>
                  <span className="st-heromenu-look">{lookOf(h)}</span>
                </span>
                {picked.includes(h.id) && <Icon name="check" size={14} />}
              </button>
            ))
          )}
          <button
            type="button"
            role="menuitem"
            className="st-heromenu-new"
            onClick={() => {
              setOpen(false);
              openHeroes();
            }}
          >
            <Icon name="plus" size={14} />
            Новый герой
          </button>
        </MenuBox>
      )}
    </div>
  );
}
