// The director's list of films.
import { filmStateText, isFilmRunning, type DirectorJob } from "./director";
import { formatDateTime } from "../toolText";
import { HistoryList } from "../video/videoJobWidgets";

export function FilmList({
  films,
  current,
  onPick,
  onRemove,
}: {
  films: DirectorJob[];
  current: string | null;
  onPick: (id: string) => void;
  onRemove: (job: DirectorJob) => void;
}) {
  return (
    <HistoryList
      title="Ваши ролики"
      rows={films.map((j) => ({
        id: j.id,
        name: j.name,
        line: `${formatDateTime(j.created_at)} · ${filmStateText(j)}`,
        removable: !isFilmRunning(j),
      }))}
      current={current}
      onPick={onPick}
      onRemove={(id) => {
        const film = films.find((f) => f.id === id);
        if (film) onRemove(film);
      }}
    />
  );
}
