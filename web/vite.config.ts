import { resolve } from "node:path";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

const here = import.meta.dirname;

export default defineConfig({
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    rolldownOptions: {
      // One entry per window; what both import becomes one shared chunk.
      input: {
        main: resolve(here, "index.html"),
        popup: resolve(here, "popup.html"),
      },
      output: {
        // Everything both windows load (bridge, carbon model, React) goes into one
        // chunk named "index", which each document preloads.
        codeSplitting: { groups: [{ name: "index", minShareCount: 2 }] },
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
  },
});
