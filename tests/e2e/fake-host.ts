// The fake desktop shell of the browser tests, installed with addInitScript before any page script:
// web/core's fake host, on `window.__fakeHost`, with the service requests carried out by the page's
// own fetch so that they really reach the stand-in.
import {
  installFakeHost,
  type FakeHost,
} from "../../web/core/testing/fakeHost";

interface HostReply {
  status: number;
  statusText: string;
  headers: [string, string][];
  body: string;
}

declare global {
  interface Window {
    __fakeHost: FakeHost;
    /** The desktop-origin mode: the service's origin, and Node's HTTP for the host's service. */
    __qeltE2eService?: string;
    __qeltE2eFetch?: (request: {
      url: string;
      method: string;
      headers: Record<string, string>;
      body: string;
    }) => Promise<HostReply>;
  }
}

/** A fetch carried out as the native host does it: outside the page, so no CORS and no cookies. */
function hostFetch(send: NonNullable<Window["__qeltE2eFetch"]>): typeof fetch {
  return async (input, init = {}) => {
    const body = init.body
      ? new Uint8Array(await new Response(init.body).arrayBuffer())
      : null;
    const reply = await send({
      url: String(input),
      method: init.method ?? "GET",
      headers: Object.fromEntries(new Headers(init.headers).entries()),
      body: body
        ? btoa(Array.from(body, (b) => String.fromCharCode(b)).join(""))
        : "",
    });
    if (reply.status === 0) throw new TypeError(reply.statusText);
    const bytes = Uint8Array.from(atob(reply.body), (c) => c.charCodeAt(0));
    const empty = reply.status === 204 || reply.status === 304;
    return new Response(empty ? null : bytes, {
      status: reply.status,
      statusText: reply.statusText,
      headers: reply.headers,
    });
  };
}

const service = window.__qeltE2eService;
window.__fakeHost = installFakeHost({}, service ?? location.origin, {
  // The binding may be put on the window after this script: it is looked up at each request.
  pageFetch: service
    ? hostFetch((request) => window.__qeltE2eFetch!(request))
    : window.fetch.bind(window),
});
