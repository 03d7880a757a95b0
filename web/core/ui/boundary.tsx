// Catches a rendering crash of one screen and shows a recovery panel in its place, so that the rest of the
// window keeps working; the crash is written to the program's log and can be reported.
import { Component, Fragment, type ErrorInfo, type ReactNode } from "react";
import { appVersion, logLine } from "../desktop";
import { errorText } from "../text/errors";

export const CRASH_REPORT_MAX = 8000;

interface Props {
  // A short name of the guarded screen.
  scope?: string;
  // The window's outermost boundary: its panel reloads the page instead of the screen.
  root?: boolean;
  children?: ReactNode;
}

interface State {
  error: unknown;
  componentStack: string;
  sent: boolean;
  // Changing it mounts the content afresh.
  generation: number;
}

export interface CrashDetails {
  scope?: string;
  version: string;
  userAgent: string;
  error: unknown;
  componentStack: string;
}

export function crashReport(d: CrashDetails): string {
  const stack = d.error instanceof Error ? (d.error.stack ?? "") : "";
  return [
    "Экран: " + (d.scope || "окно"),
    "Версия: " + d.version,
    "Система: " + d.userAgent,
    "Ошибка: " + errorText(d.error),
    stack,
    d.componentStack,
  ].join("\n");
}

// The log keeps one line: line feeds become " | " and the text after the tag is cut to 8,000 characters.
export function crashLogLine(report: string): string {
  return "[crash-report] " + report.replace(/\r?\n/g, " | ").slice(0, CRASH_REPORT_MAX);
}

export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null, componentStack: "", sent: false, generation: 0 };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error ?? new Error("") };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    this.setState({ componentStack: info.componentStack ?? "" });
    void Promise.resolve(logLine(`[crash:${this.props.scope || "root"}] ${errorText(error)}`)).catch(
      () => {},
    );
  }

  private reset = () => {
    if (this.props.root) {
      location.reload();
      return;
    }
    this.setState((s) => ({ error: null, componentStack: "", sent: false, generation: s.generation + 1 }));
  };

  private sendReport = async () => {
    let version = "";
    try {
      version = (await appVersion()) ?? "";
    } catch {
      // The report goes out without a version.
    }
    const report = crashReport({
      scope: this.props.scope,
      version,
      userAgent: navigator.userAgent,
      error: this.state.error,
      componentStack: this.state.componentStack,
    });
    try {
      await logLine(crashLogLine(report));
    } catch {
      // Writing to the log never blocks the report.
    }
    try {
      await navigator.clipboard.writeText(report);
    } catch {
      // The report is in the log even when the clipboard refuses it.
    }
    this.setState({ sent: true });
  };

  render(): ReactNode {
    if (this.state.error === null) {
      return <Fragment key={this.state.generation}>{this.props.children}</Fragment>;
    }
    const { root } = this.props;
    const { sent } = this.state;
    return (
      <div className={root ? "eb root" : "eb"} role="alert" data-drag-region="">
        <h2>Что-то пошло не так</h2>
        <p>Экран споткнулся об ошибку. Остальное приложение работает - можно собрать этот экран заново.</p>
        <div className="eb-actions">
          <button type="button" onClick={this.reset}>
            {root ? "Перезагрузить окно" : "Перезагрузить экран"}
          </button>
          <button type="button" onClick={this.sendReport} disabled={sent}>
            {sent ? "Отчёт записан и скопирован" : "Отправить отчёт"}
          </button>
        </div>
        {sent && (
          <p className="eb-sent">
            Отчёт записан в журнал приложения и скопирован - вставьте его в письмо поддержке или в чат с нами.
          </p>
        )}
      </div>
    );
  }
}
