// Set-up shared by the studio's page tests that send files: a signed-in stand-in whose client sends
// a raw upload as its bytes, the file input fed a file, and the requests the page sent.
import { act, fireEvent, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";
import { configureClient } from "../core/service/api";
import { signedInSuite } from "../core/testing/signedIn";

function blobBytes(blob: Blob): Promise<ArrayBuffer> {
  return new Promise((ok, fail) => {
    const reader = new FileReader();
    reader.onload = () => ok(reader.result as ArrayBuffer);
    reader.onerror = () => fail(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

/** The hooks of a test file that uploads, and the requests sent; `t`'s fields are set by the hooks. */
export function uploadSuite() {
  const t = signedInSuite();
  beforeEach(() => {
    // jsdom's Blob is no body for Node's fetch: the page's raw uploads go as their bytes.
    configureClient({
      transport: async (url, init) =>
        t.s.transport(url, init?.body instanceof Blob ? { ...init, body: await blobBytes(init.body) } : init),
    });
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  const posts = async (prefix: string, method = "POST") =>
    (await t.s.log()).filter((r) => r.method === method && r.path.startsWith(prefix));
  return { t, posts };
}

/** Hands a file to the page's file input once it shows. */
export async function chooseFile(file: File) {
  const input = await waitFor(() => {
    const found = document.querySelector<HTMLInputElement>("input[type=file]");
    if (!found) throw new Error("no file input yet");
    return found;
  });
  Object.defineProperty(input, "files", { value: [file] });
  await act(async () => void fireEvent.change(input));
}
