// The offer to remember a fact about the user that the service found in the last question.
import type { MemoryOffer } from "./session";

export function MemorySuggestion({
  offer,
  onAnswer,
}: {
  offer: MemoryOffer;
  onAnswer: (yes: boolean) => void;
}) {
  return (
    <div className="memory-card" role="group" aria-label="Запомнить о вас">
      <div className="mc-text">
        <b>Запомнить о вас: «{offer.fact}»?</b>
        <span>Это учтут все модели в следующих чатах. Изменить можно в настройках, во вкладке «Память»</span>
      </div>
      <div className="mc-actions">
        <button type="button" className="primary" onClick={() => onAnswer(true)}>
          Запомнить
        </button>
        <button type="button" className="ghost" onClick={() => onAnswer(false)}>
          Не надо
        </button>
      </div>
    </div>
  );
}
