import { defineConfig } from "vitest/config";

// The browser tests: Debian's chromium driven by playwright-core against the built pages.
export default defineConfig({
  test: {
    environment: "node",
    include: ["tests/e2e/**/*.e2e.ts"],
    globalSetup: ["tests/e2e/global_setup.ts"],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 120_000,
    // A loaded machine may take seconds to render or to answer from the account service.
    expect: { poll: { timeout: 15_000 } },
  },
});
