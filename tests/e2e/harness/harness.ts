// The page-side modules of web/core, bundled for the browser tests and put on the window, so that
// a spec can drive them in a real page against the stand-in.
import * as host from "../../../web/core/host/transport";
import * as desktop from "../../../web/core/desktop";
import * as api from "../../../web/core/service/api";
import * as transfers from "../../../web/core/service/transfers";
import * as files from "../../../web/core/files";
import * as stream from "../../../web/core/service/stream";
import * as reducer from "../../../web/core/state/messageReducer";

declare global {
  interface Window {
    qelt: {
      host: typeof host;
      desktop: typeof desktop;
      api: typeof api;
      transfers: typeof transfers;
      files: typeof files;
      stream: typeof stream;
      reducer: typeof reducer;
    };
  }
}

window.qelt = { host, desktop, api, transfers, files, stream, reducer };
document.title = "harness ready";
