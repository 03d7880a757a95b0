// One video tool's jobs: the upload that makes a draft, its options and quote, start, cancel and
// the poll of a running job, and the list of the user's earlier jobs. Jobs run on the service;
// the page only follows them.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { askConfirm } from "../../core/desktop";
import { ApiError, api, apiRead } from "../../core/service/api";
import { checked, list, obj, optional, shape, str } from "../../core/service/read";
import { userText } from "../../core/text/errors";
import { pageClock, type Clock } from "../../core/service/clock";
import { usePoll } from "../../core/service/query";
import { newUploadId, uploadCancel, uploadStream } from "../../core/service/transfers";
import { SAFE_CHAT_ID } from "../studioKit";
import type { PickedFile } from "../toolKit";
import { formatSize, isJobRunning, isVideoFile } from "../toolText";

export type VideoTool = "clips" | "dub";

export interface VideoJob {
  id: string;
  tool: VideoTool;
  name: string;
  duration: number;
  status: "draft" | "queued" | "running" | "cancelling" | "done" | "error";
  stage?: string;
  progress?: number;
  eta?: number | null;
  error?: string;
  opts?: Record<string, unknown> | null;
  quote?: { model?: string } | null;
  result?: Record<string, unknown> | null;
  created_at: number;
}

export interface UploadState {
  id: string;
  name: string;
  sent: number;
  total: number;
}

export const POLL_MS = 3000;
export const REQUOTE_MS = 200;
export const NOT_VIDEO_TEXT = "Нужно видео: mp4, mov, webm, mkv, avi или m4v";
export const CANCELLED_TEXT = "Отменено";

/** The service path of a job, or null for an id that must not go into a path. */
export function jobPath(id: string, tail = ""): string | null {
  return SAFE_CHAT_ID.test(id) ? "/api/tools/video/" + encodeURIComponent(id) + tail : null;
}

const BAD_JOB_TEXT = "Не получилось открыть";

function mustPath(id: string, tail = ""): string {
  const p = jobPath(id, tail);
  if (!p) throw new Error(BAD_JOB_TEXT);
  return p;
}

/** The refusal of a file before any upload, or null when it may go. */
export function refuseVideo(file: { name: string; size: number }, maxMb: number): string | null {
  if (!isVideoFile(file.name)) return NOT_VIDEO_TEXT;
  if (file.size > maxMb * 1024 * 1024) {
    return `Файл ${formatSize(file.size)} - больше лимита ${maxMb} МБ. Сожмите видео и попробуйте ещё раз`;
  }
  return null;
}

/** Whether removing a job asks first: only finished work is lost for good. */
export function removeAsks(job: VideoJob | undefined): boolean {
  return job?.status === "done";
}

// A job is keyed by its id and followed by its status; its other fields are read where they are shown.
const videoJob = checked<VideoJob>({ id: str, status: str });
const jobReply = shape({ job: videoJob });
const quoteOf = optional(checked<NonNullable<VideoJob["quote"]>>(), null);

/**
 * Polls a running job's path every 3 s after each reply and hands each reply's job to `onJob`. A
 * failed poll is skipped; a 403 or 404 (the job is gone or not the user's) ends the poll and goes to
 * `onGone`.
 */
export function useJobPoll<J>(
  path: string | null,
  onJob: (job: J) => void,
  onGone: (e: ApiError) => void,
  clock?: Clock,
) {
  const handlers = useRef({ onJob, onGone });
  handlers.current = { onJob, onGone };
  const reply = shape({ job: checked<J>({ id: str, status: str }) });
  const poll = usePoll(["job", path], ({ signal }) => apiRead(path!, reply, { signal }), {
    everyMs: POLL_MS,
    enabled: path !== null,
    clock,
    waitFirst: true,
  });
  // Only replies of this path's poll count, never one kept from an earlier round.
  const since = useMemo(() => (path ? Date.now() : 0), [path]);
  const { data, updatedAt, gone, error } = poll;
  useEffect(() => {
    if (path && data && updatedAt >= since) handlers.current.onJob(data.job);
  }, [path, data, updatedAt, since]);
  useEffect(() => {
    if (path && gone && error instanceof ApiError) handlers.current.onGone(error);
  }, [path, gone, error]);
}

/** A list of jobs with the row of `job` following it (its status, progress, result), however it ended. */
export function followJob<J extends { id: string; status: string }>(list: J[], job: J | null): J[] {
  if (!job || job.status === "draft") return list;
  const i = list.findIndex((r) => r.id === job.id);
  if (i < 0) return list;
  const row = list[i];
  const changed = (Object.keys(job) as (keyof J)[]).some((k) => row[k] !== job[k]);
  if (!changed) return list;
  const next = list.slice();
  next[i] = { ...row, ...job };
  return next;
}

/** Asks before finished work leaves the list of a tool; true when the user agrees. */
export function askRemoveDone(name: string): Promise<boolean> {
  return askConfirm(`Убрать «${name}» из списка? Готовый результат удалится насовсем.`, {
    danger: true,
    ok: "Убрать",
  });
}

export function useVideoJob(tool: VideoTool, jobId: string | null) {
  const [job, setJob] = useState<VideoJob | null>(null);
  const [opts, setOptsState] = useState<Record<string, unknown> | null>(null);
  const [quote, setQuote] = useState<VideoJob["quote"]>(null);
  const [upload, setUpload] = useState<UploadState | null>(null);
  const [err, setErr] = useState<{ text: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const [history, setHistory] = useState<VideoJob[]>([]);

  const uploadRef = useRef<{ id: string; abort: AbortController } | null>(null);
  const aborted = useRef(new Set<string>());
  const jobRef = useRef<VideoJob | null>(null);
  jobRef.current = job;
  const optsChanged = useRef(false);
  const optsRef = useRef(opts);
  optsRef.current = opts;
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const loadHistory = useCallback(async () => {
    try {
      const r = await apiRead(
        "/api/tools/video?tool=" + tool,
        shape({ jobs: optional(list(videoJob), null) }),
      );
      if (alive.current && r.jobs) setHistory(r.jobs);
    } catch {
      // The list stays as it was.
    }
  }, [tool]);

  // Only the last job asked for is shown, whichever reply comes last.
  const openSeq = useRef(0);
  const open = useCallback(async (id: string) => {
    const seq = ++openSeq.current;
    const latest = () => alive.current && openSeq.current === seq;
    try {
      const r = await apiRead(mustPath(id), jobReply);
      if (!latest()) return;
      const j = r.job;
      setJob(j);
      setOptsState(j.opts ?? null);
      setQuote(j.quote ?? null);
      setErr(null);
      optsChanged.current = false;
      if (j.status === "draft" && !j.opts) {
        try {
          const q = await apiRead(mustPath(id), shape({ opts: optional(obj, undefined), quote: quoteOf }), {
            body: { action: "quote", opts: {} },
          });
          if (latest() && q.opts && jobRef.current?.id === id && !optsChanged.current) {
            setOptsState(q.opts);
            setQuote(q.quote ?? null);
          }
        } catch {
          // Without a quote the form still shows.
        }
      }
    } catch (e) {
      if (latest()) setErr({ text: userText(e) });
    }
  }, []);

  useEffect(() => {
    if (jobId) void open(jobId);
    void loadHistory();
  }, [jobId, open, loadHistory]);

  // The list follows the open job however it ends (its poll, a cancel, a failure).
  useEffect(() => setHistory((h) => followJob(h, job)), [job]);

  // The poll of a running job; a 403 or 404 ends it with the reply's text.
  const runningId = isJobRunning(job) ? (job?.id ?? null) : null;
  useJobPoll<VideoJob>(
    runningId ? jobPath(runningId) : null,
    (j) => {
      if (!alive.current || jobRef.current?.id !== runningId) return;
      setJob(j);
      if (!isJobRunning(j)) void loadHistory();
    },
    (e) => {
      if (!alive.current) return;
      setErr({ text: userText(e) });
      setJob((j) => (j && j.id === runningId ? { ...j, status: "error", error: e.message } : j));
    },
  );

  // A draft's options are quoted again 200 ms after the last change.
  const draftId = job?.status === "draft" ? job.id : null;
  useEffect(() => {
    if (!draftId || !opts || !optsChanged.current) return;
    return pageClock.after(REQUOTE_MS, () => {
      const path = jobPath(draftId);
      if (!path) return;
      // The quote is of these options: a reply that comes after another change is not theirs.
      apiRead(path, shape({ quote: quoteOf }), { body: { action: "quote", opts } }).then(
        (r) =>
          alive.current &&
          jobRef.current?.id === draftId &&
          optsRef.current === opts &&
          setQuote(r.quote ?? null),
        () => {},
      );
    });
  }, [draftId, opts]);

  const dropDraft = (j: VideoJob | null) => {
    const path = j && j.status === "draft" ? jobPath(j.id) : null;
    if (path) api(path, { method: "DELETE" }).catch(() => {});
  };

  const send = async (file: PickedFile, maxMb: number): Promise<void> => {
    if (uploadRef.current) return;
    const refusal = refuseVideo(file, maxMb);
    if (refusal) {
      setErr({ text: refusal });
      return;
    }
    setErr(null);
    dropDraft(jobRef.current);
    setJob(null);
    setQuote(null);
    setOptsState(null);
    const id = newUploadId();
    const abort = new AbortController();
    uploadRef.current = { id, abort };
    setUpload({ id, name: file.name, sent: 0, total: file.size });
    const mine = () => uploadRef.current?.id === id;
    try {
      const r = await uploadStream(
        `/api/tools/video?tool=${tool}&name=${encodeURIComponent(file.name)}`,
        { path: file.path, file: file.file, type: "application/octet-stream" },
        id,
        (sent, total) => {
          if (mine() && alive.current)
            setUpload((u) => (u && u.id === id ? { ...u, sent, total: total || u.total } : u));
        },
        abort.signal,
      );
      const made = r.data as {
        job?: VideoJob;
        opts?: VideoJob["opts"];
        quote?: VideoJob["quote"];
        error?: unknown;
      };
      if (aborted.current.has(id) || !alive.current) {
        // The user gave this upload up; a draft its late reply made goes too.
        if (r.status === 200 && made.job) dropDraft(made.job);
        return;
      }
      if (r.status !== 200) {
        setErr({
          text: typeof made.error === "string" && made.error ? made.error : "Не удалось загрузить видео",
        });
        return;
      }
      if (made.job) {
        setJob(made.job);
        setOptsState(made.opts ?? made.job.opts ?? null);
        setQuote(made.quote ?? made.job.quote ?? null);
        optsChanged.current = false;
      }
      void loadHistory();
    } catch (e) {
      if (aborted.current.has(id) || e === "cancelled" || (e instanceof Error && e.message === "cancelled"))
        return;
      if (!alive.current) return;
      if (typeof e === "string") setErr({ text: e });
      else if (e instanceof Error && e.message && !(e.name === "NoConnectionError"))
        setErr({ text: e.message });
      else setErr({ text: "Нет связи с сервером - загрузка прервалась" });
    } finally {
      if (mine()) {
        uploadRef.current = null;
        if (alive.current) setUpload(null);
      }
    }
  };

  const abortUpload = () => {
    const u = uploadRef.current;
    if (!u) return;
    aborted.current.add(u.id);
    uploadRef.current = null;
    u.abort.abort();
    void uploadCancel(u.id).catch(() => {});
    setUpload(null);
  };

  const setOpts = (next: Record<string, unknown>) => {
    optsChanged.current = true;
    setOptsState(next);
  };

  const start = async () => {
    const j = jobRef.current;
    if (!j || busy) return;
    setBusy(true);
    try {
      const r = await apiRead(mustPath(j.id), jobReply, { body: { action: "start", opts } });
      if (!alive.current) return;
      setJob(r.job);
      setErr(null);
      void loadHistory();
    } catch (e) {
      if (alive.current) setErr({ text: userText(e) });
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  const cancel = async () => {
    const j = jobRef.current;
    if (!j) return;
    try {
      await api(mustPath(j.id), { body: { action: "cancel" } });
    } catch (e) {
      if (alive.current) setErr({ text: userText(e) });
    }
    await open(j.id);
  };

  const reset = () => {
    dropDraft(jobRef.current);
    setJob(null);
    setOptsState(null);
    setQuote(null);
    setErr(null);
  };

  const remove = async (id: string) => {
    const item = history.find((h) => h.id === id);
    if (removeAsks(item) && !(await askRemoveDone(item?.name ?? ""))) return;
    try {
      await api(mustPath(id), { method: "DELETE" });
    } catch (e) {
      if (alive.current) setErr({ text: userText(e) });
      return;
    }
    if (jobRef.current?.id === id) {
      setJob(null);
      setOptsState(null);
      setQuote(null);
      setErr(null);
    }
    void loadHistory();
  };

  return {
    job,
    opts,
    quote,
    upload,
    err,
    busy,
    history,
    send,
    abortUpload,
    setOpts,
    start,
    cancel,
    reset,
    remove,
    open,
  };
}

export type VideoJobState = ReturnType<typeof useVideoJob>;
