// Shared set-up of the page tests: every test starts with empty page storage.
afterEach(() => {
  if (typeof localStorage === "undefined") return; // a test in the Node environment
  localStorage.clear();
  sessionStorage.clear();
});
