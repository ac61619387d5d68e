import { readdirSync } from "node:fs";
import js from "@eslint/js";
import prettier from "eslint-config-prettier";
import reactHooks from "eslint-plugin-react-hooks";
import reactRefresh from "eslint-plugin-react-refresh";
import globals from "globals";
import tseslint from "typescript-eslint";

// Pages reach each other only through window events and local storage; what two pages share
// lives outside the page folders.
const pages = readdirSync(new URL("src/pages", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);
const no_page_imports_another = pages.map((page) => ({
  files: [`src/pages/${page}/**`],
  rules: {
    "no-restricted-imports": [
      "error",
      {
        patterns: [
          {
            group: pages.filter((other) => other !== page).map((other) => `**/pages/${other}/**`),
            message: "A page imports no other page; move what both use to a shared module.",
          },
          {
            regex: `^\\.\\./(?!${page}/)[^./][^/]*/`,
            message: "A page imports no other page; move what both use to a shared module.",
          },
        ],
      },
    ],
  },
}));

export default tseslint.config(
  { ignores: ["dist", "node_modules"] },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.strictTypeChecked, prettier],
    languageOptions: {
      ecmaVersion: 2022,
      globals: globals.browser,
      parserOptions: {
        projectService: true,
        tsconfigRootDir: import.meta.dirname,
      },
    },
    plugins: {
      "react-hooks": reactHooks,
      "react-refresh": reactRefresh,
    },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "react-refresh/only-export-components": ["warn", { allowConstantExport: true }],
      "@typescript-eslint/restrict-template-expressions": ["error", { allowNumber: true }],
    },
  },
  {
    // Fakes of the host reject with plain texts, as the real host does.
    files: ["**/*.test.ts", "**/*.test.tsx", "src/test/**", "tests/e2e/**"],
    rules: {
      "@typescript-eslint/only-throw-error": "off",
      "@typescript-eslint/prefer-promise-reject-errors": "off",
    },
  },
  {
    // The popup shares the main window's stored session; a client of its own would race
    // the main window's renewals, so nothing it loads may reach the hosted client.
    files: ["src/popup/**", "src/shared.ts"],
    rules: {
      "no-restricted-imports": [
        "error",
        { patterns: [{ group: ["**/hosted", "**/hosted/**"], message: "Main window only." }] },
      ],
    },
  },
  ...no_page_imports_another,
  {
    files: ["**/*.js"],
    extends: [js.configs.recommended, prettier],
    languageOptions: { globals: globals.node },
  },
);
