// Shared set-up of the page tests: every test starts with empty page storage.
import { serviceQueryClient } from "./core/service/queryClient";
afterEach(() => {
  if (typeof localStorage === "undefined") return; // a test in the Node environment
  localStorage.clear();
  sessionStorage.clear();
});

// Every test starts with an empty cache of service data.
afterEach(() => serviceQueryClient.clear());
