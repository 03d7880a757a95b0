import { act, render, screen } from "@testing-library/react";
import { showToast } from "../events";
import { ToastHost } from "./toast";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const shown = () => screen.queryByRole("status")?.textContent ?? null;

describe("ToastHost", () => {
  it("shows the friendly text and hides it 3.8 s later", () => {
    render(<ToastHost />);
    act(() => showToast(new Error("cancelled")));
    expect(shown()).toBe("Отменено");
    expect(screen.getByRole("status").className).toBe("toast");
    act(() => vi.advanceTimersByTime(3799));
    expect(shown()).toBe("Отменено");
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toBeNull();
  });

  it("replaces a toast with the next one, which stays its full 3.8 s", () => {
    render(<ToastHost />);
    act(() => showToast("Первое"));
    act(() => vi.advanceTimersByTime(2000));
    act(() => showToast("Второе"));
    expect(shown()).toBe("Второе");
    expect(screen.getAllByRole("status")).toHaveLength(1);
    act(() => vi.advanceTimersByTime(3000));
    expect(shown()).toBe("Второе");
    act(() => vi.advanceTimersByTime(800));
    expect(shown()).toBeNull();
  });
});
