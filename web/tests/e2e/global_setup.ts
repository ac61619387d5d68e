/// <reference types="node" />
// Without the build's own page output, builds the pages once for the browser tests.
import { resolve } from "node:path";
import { build } from "vite";
import { pages_dir } from "./harness.ts";

export default async function setup(): Promise<void> {
  if (process.env.TOVRA_WEBUI_DIR !== undefined) return;
  const root = resolve(import.meta.dirname, "../..");
  // The test runner sets NODE_ENV to "test", which would give React's development build with
  // its doubled effects; the tests must see the pages as they ship.
  const node_env = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    await build({ root, logLevel: "warn", build: { outDir: pages_dir(), emptyOutDir: true } });
  } finally {
    process.env.NODE_ENV = node_env;
  }
}
