import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { logLine } from "../desktop";
import { CRASH_REPORT_MAX, crashLogLine, ErrorBoundary } from "./boundary";

vi.mock("../desktop", () => ({
  logLine: vi.fn(async () => {}),
  appVersion: vi.fn(async () => "0.4.8"),
}));

const log = vi.mocked(logLine);
let mounts = 0;
let crash = true;

function Studio() {
  mounts++;
  if (crash) throw new Error("studio broke");
  return <p>Студия</p>;
}

function Sidebar() {
  const [n, setN] = useState(0);
  return <button onClick={() => setN(n + 1)}>Нажато {n}</button>;
}

beforeEach(() => {
  log.mockClear();
  mounts = 0;
  crash = true;
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("ErrorBoundary", () => {
  it("replaces only the crashed screen, logs it, and mounts a fresh screen on reset", async () => {
    const user = userEvent.setup();
    render(
      <>
        <Sidebar />
        <ErrorBoundary scope="studio">
          <Studio />
        </ErrorBoundary>
      </>,
    );
    const panel = screen.getByRole("alert");
    expect(panel.className).toBe("eb");
    expect(panel.textContent).toContain("Что-то пошло не так");
    expect(log).toHaveBeenCalledWith("[crash:studio] studio broke");

    // The rest of the window still works.
    await user.click(screen.getByRole("button", { name: "Нажато 0" }));
    expect(screen.getByRole("button", { name: "Нажато 1" })).toBeTruthy();

    crash = false;
    const before = mounts;
    await user.click(screen.getByRole("button", { name: "Перезагрузить экран" }));
    expect(screen.getByText("Студия")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(mounts).toBeGreaterThan(before);
  });

  it("writes the crash report as one log line, copies it, and can report the next crash again", async () => {
    const user = userEvent.setup();
    const copy = vi.spyOn(navigator.clipboard, "writeText");
    render(
      <ErrorBoundary scope="studio">
        <Studio />
      </ErrorBoundary>,
    );
    await user.click(screen.getByRole("button", { name: "Отправить отчёт" }));
    const line = log.mock.calls.map((c) => c[0]).find((l) => l.startsWith("[crash-report] "));
    expect(line).toBeDefined();
    expect(line).toContain("Экран: studio | Версия: 0.4.8 | Система: ");
    expect(line).toContain("Ошибка: studio broke");
    expect(line).not.toContain("\n");
    expect(copy.mock.calls[0][0]).toContain("Экран: studio\nВерсия: 0.4.8\n");
    const done = screen.getByRole("button", { name: "Отчёт записан и скопирован" }) as HTMLButtonElement;
    expect(done.disabled).toBe(true);
    expect(screen.getByText(/Отчёт записан в журнал приложения и скопирован/)).toBeTruthy();

    // A reset clears the sent state: the next crash offers the report again.
    await user.click(screen.getByRole("button", { name: "Перезагрузить экран" }));
    expect(screen.getByRole("button", { name: "Отправить отчёт" })).toBeTruthy();
  });

  it("marks the outermost boundary and offers a reload of the window", () => {
    render(
      <ErrorBoundary root>
        <Studio />
      </ErrorBoundary>,
    );
    expect(screen.getByRole("alert").className).toBe("eb root");
    expect(screen.getByRole("button", { name: "Перезагрузить окно" })).toBeTruthy();
    expect(log).toHaveBeenCalledWith("[crash:root] studio broke");
  });

  it("cuts the report to 8,000 characters after the tag", () => {
    const line = crashLogLine("a\n".repeat(6000));
    expect(line.startsWith("[crash-report] a | a")).toBe(true);
    expect(line.length - "[crash-report] ".length).toBe(CRASH_REPORT_MAX);
  });
});
