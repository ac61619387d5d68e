import { resolve } from "node:path";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { loadEnv } from "vite";
import { defineConfig } from "vitest/config";
import { logo_images, security_policy } from "./scripts/page_build.ts";
import { local_service_url } from "./src/hosted/settings.ts";

const here = import.meta.dirname;

export default defineConfig(({ mode }) => {
  const env = loadEnv(mode, here, "VITE_");
  const configured = (env.VITE_HOSTED_SERVICE_URL as string | undefined)?.trim();
  const service_url = configured || local_service_url;
  return {
    plugins: [react(), tailwindcss(), logo_images(), security_policy(service_url)],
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
          // Everything both windows load at start (bridge, carbon model, React) goes into one
          // chunk named "index", which each document preloads; what only the tabs share is left
          // to the chunks they load when first opened.
          // The hosted-service client is one chunk, fetched by the first account call.
          codeSplitting: {
            groups: [
              { name: "index", minShareCount: 2, tags: ["$initial"] },
              { name: "hosted", test: /[\\/](@supabase|iceberg-js|src[\\/]hosted)[\\/]/ },
            ],
          },
        },
      },
    },
    test: {
      environment: "jsdom",
      // Rendering tests share the machine with the rest of the suite; a loaded machine is slow.
      testTimeout: 30_000,
      include: ["src/**/*.test.ts", "src/**/*.test.tsx", "scripts/**/*.test.ts"],
    },
  };
});
