// Detects the language of code blocks off the main thread: each message is a block, each answer its
// highlighted HTML (null for plain text, which the page escapes itself). The first message says that
// the worker runs.
import hljs from "highlight.js/lib/common";
import { Detection } from "./autoHighlight";

interface Ask {
  id: string;
  code: string;
}

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<Ask>) => void) | null;
  postMessage(answer: { ready: true } | { id: string; html: string | null }): void;
};

scope.postMessage({ ready: true });

scope.onmessage = ({ data }) => {
  let html: string | null = null;
  try {
    const detection = new Detection(hljs, data.code);
    detection.step(Infinity);
    html = detection.html();
  } catch {
    html = null;
  }
  scope.postMessage({ id: data.id, html });
};
