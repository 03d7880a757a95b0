// The service's origins and the addresses built on them. Pure: a screen turns a media path into
// an address here without touching the service client.
import { hostServiceOrigin, inDesktop } from "../host/transport";

/** The service's web-app origin of this build (a build setting; the shell may report the running one). */
const builtWebOrigin: string =
  (import.meta.env?.VITE_QELT_WEB_ORIGIN as string | undefined) || "https://app.localhost";

const stripSlash = (s: string) => s.replace(/\/+$/, "");

/** Request URLs are apiOrigin + "/api/...": the service's origin in the shell, "" (the page's own) in a browser. */
export const apiOrigin: string = inDesktop ? stripSlash(hostServiceOrigin() ?? builtWebOrigin) : "";

/** The service's web-app origin in both settings. */
export const WEB: string = inDesktop
  ? apiOrigin
  : typeof location !== "undefined" && /^https?:$/.test(location.protocol)
    ? location.origin
    : stripSlash(builtWebOrigin);

function hostOf(origin: string): string {
  try {
    return new URL(origin).hostname;
  } catch {
    return "";
  }
}

/** The service's app host and its bare domain. */
const appHost = hostOf(WEB);
const bareHost = appHost.startsWith("app.") ? appHost.slice(4) : appHost;

/** Whether an address is one of the service's (the only ones handed to the native downloads). */
export function isServiceUrl(url: string): boolean {
  if (apiOrigin && url.startsWith(apiOrigin + "/")) return true;
  let u: URL;
  try {
    u = new URL(url);
  } catch {
    return false;
  }
  if (u.protocol !== "https:") return false;
  if (u.hostname !== appHost && u.hostname !== bareHost) return false;
  // The host must be followed directly by "/": no user part, no other port (the configured origin,
  // port included, is matched by the prefix test above).
  return url.slice(u.protocol.length + 2 + u.hostname.length).startsWith("/");
}

/**
 * The one way a media address from the service reaches a `src`, `poster` or `href`: a service path
 * becomes an address on the web-app origin (the desktop pages live on the page scheme, where a path
 * answers nothing); an address with a scheme (`https:`, `blob:`, `data:`) stays as it is.
 */
export function absoluteUrl(pathOrUrl: string): string {
  if (/^[a-z][a-z0-9+.-]*:/i.test(pathOrUrl)) return pathOrUrl;
  return apiOrigin + pathOrUrl;
}
