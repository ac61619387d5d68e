// Build steps of the pages beyond bundling: the logo images and the documents' security policy.
import type { Plugin } from "vite";
import { page_images } from "./icons.mjs";

/** The policy both documents carry: own origin, inline styles, data: images, the service. */
export function content_security_policy(hosted_service_url: string): string {
  const service = new URL(hosted_service_url).origin;
  return [
    "default-src 'self'",
    "script-src 'self'",
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data:",
    "font-src 'self'",
    `connect-src 'self' ${service}`,
    "object-src 'none'",
    "base-uri 'self'",
  ].join("; ");
}

/** Puts the policy into every built document (not in development, whose server injects scripts). */
export function security_policy(hosted_service_url: string): Plugin {
  const policy = content_security_policy(hosted_service_url);
  return {
    name: "tovra-security-policy",
    apply: "build",
    transformIndexHtml: () => [
      {
        tag: "meta",
        attrs: { "http-equiv": "Content-Security-Policy", content: policy },
        injectTo: "head-prepend",
      },
    ],
  };
}

/** Renders the logo images from their SVG at build time and serves them in development. */
export function logo_images(): Plugin {
  let images: Record<string, Buffer> | null = null;
  const rendered = () => (images ??= page_images());
  return {
    name: "tovra-logo-images",
    generateBundle() {
      for (const [fileName, source] of Object.entries(rendered())) {
        this.emitFile({ type: "asset", fileName, source });
      }
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const name = (req.url ?? "").split("?")[0].replace(/^\//, "");
        const bytes = rendered()[name] as Buffer | undefined;
        if (bytes === undefined) {
          next();
          return;
        }
        res.setHeader("Content-Type", "image/png");
        res.end(bytes);
      });
    },
  };
}
