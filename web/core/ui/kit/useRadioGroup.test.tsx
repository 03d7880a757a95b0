import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, test, vi } from "vitest";
import { radioStep, useRadioGroup } from "./useRadioGroup";

describe("radioStep", () => {
  // Four choices; `off` lists those that cannot be taken.
  test.each([
    ["ArrowRight", 0, [], 1],
    ["ArrowDown", 3, [], 0],
    ["ArrowLeft", 0, [], 3],
    ["ArrowUp", 2, [], 1],
    ["Home", 2, [], 0],
    ["End", 0, [], 3],
    ["ArrowRight", -1, [], 0],
    ["ArrowLeft", -1, [], 3],
    ["ArrowRight", 0, [1], 2],
    ["ArrowRight", 0, [1, 2, 3], 0],
    ["ArrowRight", 0, [0, 1, 2, 3], -1],
    ["ArrowLeft", 2, [1], 0],
    ["ArrowLeft", 0, [3], 2],
    ["Home", 2, [0], 1],
    ["End", 0, [3], 2],
    ["ArrowDown", 2, [3], 0],
    ["Enter", 1, [], -1],
    ["a", 1, [], -1],
  ] as const)("%s from %i with %j off → %i", (key, at, off, to) => {
    expect(radioStep(key, at, 4, (i) => (off as readonly number[]).includes(i))).toBe(to);
  });

  test("no choices: no key moves", () => {
    expect(radioStep("ArrowRight", -1, 0, () => false)).toBe(-1);
  });
});

/** Cards, each a choice with a second button inside, the way screens draw their own groups. */
function Cards({ off = [] as string[], onPlay = () => {} }) {
  const names = ["Анна", "Борис", "Вера"];
  const [value, setValue] = useState<string | undefined>(undefined);
  const { group, item } = useRadioGroup({
    label: "Голоса",
    values: names,
    value,
    onChange: setValue,
    optionDisabled: (n) => off.includes(n),
  });
  return (
    <div {...group}>
      {names.map((n, i) => (
        <div key={n}>
          <button type="button" {...item(i)}>
            {n}
          </button>
          <button type="button" onClick={onPlay}>
            {"Прослушать " + n}
          </button>
        </div>
      ))}
    </div>
  );
}

describe("useRadioGroup", () => {
  test("Tab reaches the first choice that can be taken, the others not; the arrows choose and the focus follows", async () => {
    const user = userEvent.setup();
    render(<Cards off={["Анна"]} />);
    const [a, b, c] = screen.getAllByRole("radio");
    expect(screen.getByRole("radiogroup", { name: "Голоса" })).toBeTruthy();
    expect(a).toHaveProperty("disabled", true);
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Прослушать Анна" }));
    await user.tab();
    expect(document.activeElement).toBe(b);
    expect(b.getAttribute("aria-checked")).toBe("false");
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Прослушать Борис" }));
    await user.tab({ shift: true });
    await user.keyboard("{ArrowDown}");
    expect(c.getAttribute("aria-checked")).toBe("true");
    expect(document.activeElement).toBe(c);
    expect([a, b, c].map((r) => r.tabIndex)).toEqual([-1, -1, 0]);
    await user.keyboard("{ArrowRight}");
    expect(document.activeElement).toBe(b);
    expect(b.getAttribute("aria-checked")).toBe("true");
    await user.click(c);
    expect(c.getAttribute("aria-checked")).toBe("true");
  });

  test("keys on another button inside a card stay that button's", async () => {
    const user = userEvent.setup();
    const onPlay = vi.fn();
    render(<Cards onPlay={onPlay} />);
    const play = screen.getByRole("button", { name: "Прослушать Анна" });
    play.focus();
    await user.keyboard("{ArrowDown}");
    expect(document.activeElement).toBe(play);
    expect(screen.getAllByRole("radio").map((r) => r.getAttribute("aria-checked"))).toEqual([
      "false",
      "false",
      "false",
    ]);
  });
});
