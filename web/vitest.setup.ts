// Shared set-up of the page tests: every test starts with empty page storage.
import { configure } from "@testing-library/react";
import { serviceQueryClient } from "./core/service/queryClient";

// Screen tests wait for whole screens to settle against the stand-in; on a busy machine running every
// file in parallel that can take longer than the library's default second, so waits give up after five.
configure({ asyncUtilTimeout: 5000 });
afterEach(() => {
  if (typeof localStorage === "undefined") return; // a test in the Node environment
  localStorage.clear();
  sessionStorage.clear();
});

// Every test starts with an empty cache of service data.
afterEach(() => serviceQueryClient.clear());
