// The page-side modules of web/core, bundled for the browser tests and put on the window, so that
// a spec can drive them in a real page against the stand-in.
import * as bridge from "../../../web/core/bridge";
import * as api from "../../../web/core/api";
import * as files from "../../../web/core/files";
import * as stream from "../../../web/core/stream";

declare global {
  interface Window {
    qelt: {
      bridge: typeof bridge;
      api: typeof api;
      files: typeof files;
      stream: typeof stream;
    };
  }
}

window.qelt = { bridge, api, files, stream };
document.title = "harness ready";
