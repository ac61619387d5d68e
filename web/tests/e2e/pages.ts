/// <reference types="node" />
// Serves a folder of built pages on loopback the way the host serves its embedded ones: a
// path without a file falls back to "<path>.html", "<path>/index.html", then "/index.html".
import { readFile, stat } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize, sep } from "node:path";

const types: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".svg": "image/svg+xml",
  ".json": "application/json",
};

async function is_file(path: string): Promise<boolean> {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

export interface PageServer {
  url: string;
  close(): Promise<void>;
}

export async function serve_pages(root: string): Promise<PageServer> {
  const find = async (request_path: string): Promise<string | null> => {
    const clean = normalize(decodeURIComponent(request_path)).replace(/\/+$/, "");
    const key = clean === "" || clean === "/" ? "/index.html" : clean;
    for (const candidate of [key, `${key}.html`, `${key}/index.html`, "/index.html"]) {
      const file = join(root, candidate);
      if (!file.startsWith(root + sep)) continue;
      if (await is_file(file)) return file;
    }
    return null;
  };
  const server: Server = createServer((req, res) => {
    const path = new URL(req.url ?? "/", "http://127.0.0.1").pathname;
    find(path)
      .then(async (file) => {
        if (file === null) {
          res.writeHead(404).end();
          return;
        }
        const body = await readFile(file);
        res.writeHead(200, {
          "Content-Type": types[extname(file)] ?? "application/octet-stream",
          "Cache-Control": "no-store",
        });
        res.end(body);
      })
      .catch(() => {
        res.writeHead(500).end();
      });
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () =>
      new Promise<void>((ok) => {
        server.closeAllConnections();
        server.close(() => {
          ok();
        });
      }),
  };
}
