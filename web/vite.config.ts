import { defineConfig } from "vitest/config";
import { resolve } from "node:path";

// Two pages; every script and style sheet lands under /assets/ with a content hash.
export default defineConfig({
  root: __dirname,
  base: "/",
  esbuild: { jsx: "automatic" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    rollupOptions: {
      input: {
        main: resolve(__dirname, "index.html"),
        quick: resolve(__dirname, "quick.html"),
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**"],
    setupFiles: ["./vitest.setup.ts"],
    // Component tests drive whole screens through user input; under a fully parallel run on a busy
    // machine a few of them need more than the default five seconds.
    testTimeout: 15000,
  },
});
