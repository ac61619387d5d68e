#!/usr/bin/env node
// Writes the program's icon files into the folder given (the build's icons folder).
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { app_icons } from "./icons.mjs";

const out = process.argv[2];
if (!out) {
  console.error("usage: render-icons.mjs <output folder>");
  process.exit(2);
}
mkdirSync(out, { recursive: true });
for (const [name, bytes] of Object.entries(app_icons())) writeFileSync(join(out, name), bytes);
