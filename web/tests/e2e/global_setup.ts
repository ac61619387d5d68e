/// <reference types="node" />
// Without the build's own page output, builds the pages once for the browser tests.
import { resolve } from "node:path";
import { build } from "vite";
import { pages_dir } from "./harness.ts";

export default async function setup(): Promise<void> {
  if (process.env.TOVRA_WEBUI_DIR !== undefined) return;
  const root = resolve(import.meta.dirname, "../..");
  await build({ root, logLevel: "warn", build: { outDir: pages_dir(), emptyOutDir: true } });
}
