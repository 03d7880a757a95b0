// The page of the item-table benchmark: the documents' item table with 500 rows, and beside it the
// plain baseline, 500 inputs of one component that redraws them all on every keystroke.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { ItemTable } from "../../web/work/docs/ItemTable";
import type { Item } from "../../web/work/docs/money";

const ROWS = 500;

function Table() {
  const [items, setItems] = useState<Item[]>(() =>
    Array.from({ length: ROWS }, (_, i) => ({
      name: "Позиция " + (i + 1),
      qty: 1,
      unit: "шт.",
      price: i + 1,
    })),
  );
  return <ItemTable items={items} onChange={setItems} />;
}

function Plain() {
  const [values, setValues] = useState<string[]>(() =>
    Array.from({ length: ROWS }, (_, i) => String(i + 1)),
  );
  return (
    <div>
      {values.map((v, i) => (
        <input
          key={i}
          value={v}
          onChange={(e) =>
            setValues(values.map((x, j) => (j === i ? e.target.value : x)))
          }
        />
      ))}
    </div>
  );
}

const setValue = Object.getOwnPropertyDescriptor(
  HTMLInputElement.prototype,
  "value",
)!.set!;

/** Types one character into the input and returns the milliseconds until React has redrawn. */
function keystroke(input: HTMLInputElement, text: string): number {
  const t0 = performance.now();
  setValue.call(input, text);
  input.dispatchEvent(new Event("input", { bubbles: true }));
  return performance.now() - t0;
}

declare global {
  interface Window {
    bench(runs: number): { table: number[]; plain: number[] };
  }
}

const tableRoot = document.createElement("div");
const plainRoot = document.createElement("div");
document.body.append(tableRoot, plainRoot);
createRoot(tableRoot).render(<Table />);
createRoot(plainRoot).render(<Plain />);

window.bench = (runs) => {
  const price = tableRoot.querySelectorAll<HTMLInputElement>(
    'input[aria-label="Цена"]',
  )[ROWS / 2];
  const plain = plainRoot.querySelectorAll("input")[ROWS / 2];
  const times = { table: [] as number[], plain: [] as number[] };
  // In turns, so that both see the same load of the machine; the text grows by one digit each time.
  for (let i = 0; i < runs; i++) {
    const text = String(1000 + i);
    times.table.push(keystroke(price, text));
    times.plain.push(keystroke(plain, text));
  }
  return times;
};
document.title = "bench ready";
