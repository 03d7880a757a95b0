import type { CatalogModel } from "../catalog";

/** The round model mark: the model's letter on its colour; "A" for the automatic choice or no model. */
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
    <span className="av" style={{ ...box, background: m.color }} aria-hidden="true">
      {m.letter}
    </span>
  );
}
