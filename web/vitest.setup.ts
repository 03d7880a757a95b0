// Shared set-up of the page tests: every test starts with empty page storage.
afterEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});
