import type { CatalogModel } from "../catalog";
import { inkOn } from "./ink";

/** The round model mark: the model's letter on its colour, in the ink that reads on it; "A" for the automatic choice or no model. */
export function ModelAvatar({ m, size = 22 }: { m: CatalogModel | null | undefined; size?: number }) {
  const box = { width: size, height: size, fontSize: size * 0.48 };
  if (!m) {
    return (
      <span className="av auto" style={box} aria-hidden="true">
        A
      </span>
    );
  }
  return (
    <span className="av" style={{ ...box, background: m.color, color: inkOn(m.color) }} aria-hidden="true">
      {m.letter}
    </span>
  );
}
