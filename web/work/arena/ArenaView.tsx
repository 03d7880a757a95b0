// The blind arena: one question to two random models, their answers side by side as A and B (in
// the order they started), a vote, and only then the models' names.
import { useEffect, useMemo, useState, type KeyboardEvent } from "react";
import "../kit/work.css";
import "../../chat/chat.css";
import "./arena.css";
import { Icon } from "../../core/ui/icons";
import { ModelAvatar } from "../../core/ui/ModelAvatar";
import { modelsById } from "../../core/catalog";
import { openExternal } from "../../core/desktop";
import { renderMarkdown } from "../../core/text/markdown";
import { ViewHeader } from "../../core/ui/ViewHeader";
import { WEB } from "../../core/service/origins";
import type { HostedViewProps } from "../../core/ui/AppView";
import { MarkdownView } from "../../core/text/MarkdownView";
import { useStore } from "../../core/state/store";
import {
  arenaAnswers,
  arenaModels,
  canVote,
  SAMPLE_QUESTIONS,
  type ArenaAnswer,
  type ArenaVote,
} from "./arena";
import { ArenaSession } from "./session";

const VOTES: { vote: ArenaVote; text: string }[] = [
  { vote: "a", text: "A лучше" },
  { vote: "tie", text: "Одинаково" },
  { vote: "b", text: "B лучше" },
  { vote: "bad", text: "Оба плохие" },
];

export interface ArenaViewProps {
  /** The models that may take part; the catalogue's arena models by default. */
  models?: readonly string[];
}

export function ArenaView({ models: given }: ArenaViewProps & Partial<HostedViewProps>) {
  // Read once, when the view opens.
  const [models] = useState(() => given ?? arenaModels());
  const [question, setQuestion] = useState("");
  const [session] = useState(() => new ArenaSession());
  const { answers: list, running, vote, voting, error } = useStore(session.state, (v) => v);
  const answers = useMemo(() => arenaAnswers(list), [list]);
  const enough = new Set(models).size >= 2;

  useEffect(() => () => session.dispose(), [session]);

  const ask = () => session.ask(question, models);
  const stop = () => session.stop();
  const castVote = (value: ArenaVote) => session.vote(value);
  const again = () => {
    session.again();
    setQuestion("");
  };

  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== "Enter" || e.shiftKey || e.nativeEvent.isComposing) return;
    e.preventDefault();
    void ask();
  };

  const showColumns = running || answers.length > 0;
  return (
    <div className="view wt-view arena-view">
      <ViewHeader
        title="Арена"
        sub="Вопрос двум случайным моделям - имена скрыты, пока не выберете лучший ответ"
      >
        <button type="button" onClick={() => void openExternal(WEB + "/arena/rating").catch(() => {})}>
          <Icon name="external" /> Рейтинг
        </button>
      </ViewHeader>
      <div className="wt-body">
        <div className="ar-ask">
          <textarea
            rows={2}
            aria-label="Вопрос"
            placeholder="Задайте любой вопрос - ответят две случайные модели"
            value={question}
            onChange={(e) => setQuestion(e.target.value)}
            onKeyDown={onKey}
          />
          {running ? (
            <button type="button" onClick={stop}>
              <Icon name="stop" /> Стоп
            </button>
          ) : (
            <button
              type="button"
              className="primary"
              disabled={!question.trim() || !enough}
              onClick={() => void ask()}
            >
              <Icon name="columns" /> Сравнить
            </button>
          )}
        </div>
        {!enough && (
          <p className="ar-note muted">
            Сейчас для арены доступно меньше двух моделей - сравнить не получится.
          </p>
        )}
        {!showColumns && (
          <div className="ar-samples" aria-label="Примеры вопросов">
            {SAMPLE_QUESTIONS.map((q) => (
              <button type="button" key={q} className="chip" onClick={() => setQuestion(q)}>
                {q}
              </button>
            ))}
          </div>
        )}
        {error && (
          <p className="err" role="alert">
            {error}
          </p>
        )}
        {showColumns && (
          <div className="ar-columns">
            {[0, 1].map((i) => (
              <AnswerColumn
                key={i}
                letter={i === 0 ? "A" : "B"}
                answer={answers[i] ?? null}
                revealed={vote !== null}
                chosen={(vote === "a" && i === 0) || (vote === "b" && i === 1)}
              />
            ))}
          </div>
        )}
        {!running && vote === null && canVote(answers) && (
          <div className="ar-vote wt-card">
            <p className="wt-card-title">Какой ответ лучше?</p>
            <div className="wt-actions">
              {VOTES.map(({ vote: value, text }) => (
                <button type="button" key={value} disabled={voting} onClick={() => void castVote(value)}>
                  {text}
                </button>
              ))}
            </div>
          </div>
        )}
        {vote !== null && (
          <div className="ar-vote wt-card">
            <p className="wt-card-title">Спасибо! Голос учтён в рейтинге.</p>
            <div className="wt-actions">
              <button type="button" className="primary" onClick={again}>
                Ещё вопрос
              </button>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}

export function AnswerColumn({
  letter,
  answer,
  revealed,
  chosen,
}: {
  letter: string;
  answer: ArenaAnswer | null;
  revealed: boolean;
  chosen: boolean;
}) {
  const html = useMemo(() => (answer?.text ? renderMarkdown(answer.text) : ""), [answer?.text]);
  const model = answer ? modelsById[answer.model] : undefined;
  const title = revealed && answer ? (model?.name ?? answer.model) : "Ответ " + letter;
  return (
    <section className={chosen ? "ar-col wt-card chosen" : "ar-col wt-card"} aria-label={"Ответ " + letter}>
      <header className="ar-col-head">
        {revealed && answer && <ModelAvatar m={model} />}
        <strong>{title}</strong>
      </header>
      {answer?.error ? (
        <p className="err">{answer.error}</p>
      ) : html ? (
        <MarkdownView className="md selectable" html={html} />
      ) : (
        <div className="typing" aria-label="Модель пишет">
          <i />
          <i />
          <i />
        </div>
      )}
    </section>
  );
}
