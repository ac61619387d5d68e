/// <reference types="node" />
// Runs the local account service for a test file: a child process on a free loopback
// port with a temporary data folder and its test endpoints on, stopped by `stop()`. The
// browser tests serve the pages from loopback, so it allows loopback origins.
import { spawn, type ChildProcess } from "node:child_process";
import { createHmac } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const service_main = resolve(import.meta.dirname, "../../../service/src/main.js");
export const test_public_key = "web-test-public-key";

export interface TestAccount {
  id: string;
  email: string;
  password: string;
}

export class LocalService {
  private constructor(
    private readonly child: ChildProcess,
    readonly url: string,
    private readonly data_dir: string,
    private readonly exited: Promise<void>,
  ) {}

  static start(env: Record<string, string> = {}): Promise<LocalService> {
    const data_dir = mkdtempSync(join(tmpdir(), "tovra-web-service-"));
    const child = spawn(process.execPath, [service_main], {
      env: {
        ...process.env,
        TOVRA_SERVICE_DATA_DIR: data_dir,
        TOVRA_SERVICE_HOST: "127.0.0.1",
        TOVRA_SERVICE_PORT: "0",
        TOVRA_SERVICE_PUBLIC_KEY: test_public_key,
        TOVRA_SERVICE_TEST_ENDPOINTS: "1",
        TOVRA_SERVICE_DEVELOPMENT_ORIGINS: "1",
        TOVRA_SERVICE_DATABASE: "embedded",
        ...env,
      },
      stdio: ["ignore", "pipe", "pipe"],
    });
    const exited = new Promise<void>((done) => {
      child.once("exit", () => {
        done();
      });
    });
    let output = "";
    return new Promise((ok, fail) => {
      const timer = setTimeout(() => {
        child.kill("SIGKILL");
        fail(new Error(`account service did not start:\n${output}`));
      }, 90_000);
      child.stderr.on("data", (c: Buffer) => (output += c.toString()));
      child.stdout.on("data", (c: Buffer) => {
        output += c.toString();
        const m = /Listening on (http:\/\/\S+)/.exec(output);
        if (m?.[1]) {
          clearTimeout(timer);
          ok(new LocalService(child, m[1], data_dir, exited));
        }
      });
      void exited.then(() => {
        clearTimeout(timer);
        fail(new Error(`account service exited:\n${output}`));
      });
    });
  }

  /** The proof this service gives for `challenge` on `address`, worked out as the host does. */
  readonly prove = (address: string, challenge: string): Promise<string> => {
    const secret = readFileSync(join(this.data_dir, "proof_secret"), "utf8").trim();
    const message = `tovra account service\0${address}\0${challenge}`;
    return Promise.resolve(createHmac("sha256", secret).update(message).digest("hex"));
  };

  get settings(): { url: string; publicKey: string } {
    return { url: this.url, publicKey: test_public_key };
  }

  /** A confirmed account with a fresh address. */
  async account(label: string): Promise<TestAccount> {
    const email = `${label}-${Math.random().toString(36).slice(2, 10)}@example.test`;
    const password = "correct horse 1";
    const res = await fetch(`${this.url}/test/v1/users`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email, password }),
    });
    if (res.status !== 201) throw new Error(`seeding an account failed: ${await res.text()}`);
    const user = (await res.json()) as { id: string };
    return { id: user.id, email, password };
  }

  /** Every row of a table, past row-level security. */
  async rows<T = Record<string, unknown>>(table: string): Promise<T[]> {
    const res = await fetch(`${this.url}/test/v1/rows/${table}`);
    return (await res.json()) as T[];
  }

  async seed(table: string, rows: unknown[]): Promise<void> {
    const res = await fetch(`${this.url}/test/v1/rows/${table}`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(rows),
    });
    if (res.status !== 201) throw new Error(`seeding ${table} failed: ${await res.text()}`);
  }

  async stop(): Promise<void> {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill("SIGTERM");
    const timer = setTimeout(() => this.child.kill("SIGKILL"), 20_000);
    await this.exited;
    clearTimeout(timer);
    rmSync(this.data_dir, { recursive: true, force: true });
  }
}
