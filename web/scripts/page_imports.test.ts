// @vitest-environment node
/// <reference types="node" />
// The lint rule that keeps each page folder to itself.
import { resolve } from "node:path";
import { ESLint } from "eslint";
import { describe, expect, it } from "vitest";

const web = resolve(import.meta.dirname, "..");

// Type-aware linting starts the project service once, which takes seconds.
const eslint = new ESLint({ cwd: web });

describe("imports between page folders", { timeout: 120_000 }, () => {
  // Each import is linted as the text of a file the page folder has.
  it.each([
    { file: "profile/profile_names.ts", source: "../onboarding/OnboardingWizard", refused: true },
    { file: "battery/battery_figures.ts", source: "../system/widgets", refused: true },
    {
      file: "settings/settings_model.ts",
      source: "../../pages/dashboard/dashboard_model",
      refused: true,
    },
    { file: "battery/battery_figures.ts", source: "./battery_figures", refused: false },
    {
      file: "profile/profile_names.ts",
      source: "../../household/onboarding_model",
      refused: false,
    },
    { file: "battery/battery_figures.ts", source: "../../shell/host_records", refused: false },
  ])("$source in $file: refused $refused", async ({ file, source, refused }) => {
    const results = await eslint.lintText(`export * from "${source}";\n`, {
      filePath: resolve(web, "src/pages", file),
    });
    const messages = results.flatMap((r) => r.messages);
    expect(messages.filter((m) => m.fatal === true)).toEqual([]);
    expect(messages.some((m) => m.ruleId === "no-restricted-imports")).toBe(refused);
  });
});
