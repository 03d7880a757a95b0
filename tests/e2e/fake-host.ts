// The fake desktop shell of the browser tests, installed with addInitScript before any page script:
// web/core's fake host, on `window.__fakeHost`, with the service requests carried out by the page's
// own fetch so that they really reach the stand-in.
import {
  installFakeHost,
  type FakeHost,
} from "../../web/core/testing/fakeHost";

declare global {
  interface Window {
    __fakeHost: FakeHost;
  }
}

window.__fakeHost = installFakeHost({}, location.origin, {
  pageFetch: window.fetch.bind(window),
});
