// Starts the service as a child process on a free loopback port with its own temporary
// data folder, and talks to it over HTTP. TOVRA_TEST_DATABASE=server runs it on the
// PostgreSQL server named by the PG* variables (pg_virtualenv sets them).
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { request as http_request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const database_mode = process.env.TOVRA_TEST_DATABASE === 'server' ? 'server' : 'embedded';
export const public_key = 'test-public-key';
const main = new URL('../src/main.js', import.meta.url).pathname;

export async function temp_dir() {
  return mkdtemp(join(tmpdir(), 'tovra-service-test-'));
}

export async function remove_dir(dir) {
  await rm(dir, { recursive: true, force: true });
}

/**
 * Starts a service; resolves once it listens, or rejects with its output. `wrap` is a
 * command the service runs under (its arguments follow).
 */
export function start_service({ data_dir, env = {}, wrap = [] }) {
  const [command, ...args] = [...wrap, process.execPath, main];
  const child = spawn(command, args, {
    env: {
      ...process.env,
      TOVRA_SERVICE_DATA_DIR: data_dir,
      TOVRA_SERVICE_PORT: '0',
      TOVRA_SERVICE_HOST: '127.0.0.1',
      TOVRA_SERVICE_PUBLIC_KEY: public_key,
      TOVRA_SERVICE_TEST_ENDPOINTS: '1',
      TOVRA_SERVICE_DATABASE: database_mode,
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`service did not start:\n${output}`));
    }, 90_000);
    const on_data = (chunk) => {
      output += chunk;
      const m = /Listening on (http:\/\/\S+)/.exec(output);
      if (m) {
        clearTimeout(timer);
        resolve(new Service(child, m[1], exited, () => output));
      }
    };
    child.stdout.on('data', on_data);
    child.stderr.on('data', (chunk) => {
      output += chunk;
    });
    exited.then(({ code }) => {
      clearTimeout(timer);
      reject(Object.assign(new Error(`service exited with ${code}:\n${output}`), { code, output }));
    });
  });
}

class Service {
  constructor(child, url, exited, output) {
    this.child = child;
    this.url = url;
    this.exited = exited;
    this.output = output;
  }

  /** A request with the public key; `token` is a user's access token. */
  async request(method, path, { token, body, headers = {} } = {}) {
    const res = await fetch(this.url + path, {
      method,
      headers: {
        apikey: public_key,
        Authorization: `Bearer ${token ?? public_key}`,
        ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}),
        ...headers,
      },
      body: body !== undefined ? JSON.stringify(body) : undefined,
    });
    const text = await res.text();
    let json = null;
    try {
      json = text ? JSON.parse(text) : null;
    } catch {
      json = null;
    }
    return { status: res.status, body: json, text, headers: res.headers };
  }

  /** A request with exactly the given headers (Host included), past what fetch would add. */
  raw(method, path, headers = {}, body = undefined) {
    const url = new URL(this.url);
    return new Promise((resolve, reject) => {
      const req = http_request({ host: url.hostname, port: url.port, method, path, headers, setHost: false }, (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (c) => (text += c));
        res.on('end', () => resolve({ status: res.statusCode, text, headers: res.headers }));
      });
      req.on('error', reject);
      req.end(body);
    });
  }

  /** A JSON request with the public key, sent from the loopback address `source`. */
  from(source, method, path, body) {
    const url = new URL(this.url);
    const text = JSON.stringify(body);
    return new Promise((resolve, reject) => {
      const req = http_request(
        {
          host: url.hostname,
          port: url.port,
          localAddress: source,
          method,
          path,
          headers: { apikey: public_key, 'Content-Type': 'application/json' },
        },
        (res) => {
          let answer = '';
          res.setEncoding('utf8');
          res.on('data', (c) => (answer += c));
          res.on('end', () => {
            let json = null;
            try {
              json = JSON.parse(answer);
            } catch {
              json = null;
            }
            const headers = new Headers(Object.entries(res.headers).map(([k, v]) => [k, String(v)]));
            resolve({ status: res.statusCode, body: json, text: answer, headers });
          });
        },
      );
      req.on('error', reject);
      req.end(text);
    });
  }

  /** A confirmed account, signed in: { id, email, password, access_token, refresh_token }. */
  async account(label = 'user') {
    const email = `${label}-${Math.random().toString(36).slice(2, 10)}@example.test`;
    const password = 'correct horse 1';
    const made = await this.request('POST', '/test/v1/users', { body: { email, password } });
    if (made.status !== 201) throw new Error(`seeding an account failed: ${made.text}`);
    const session = await this.request('POST', '/auth/v1/token?grant_type=password', { body: { email, password } });
    if (session.status !== 200) throw new Error(`signing in failed: ${session.text}`);
    return { id: session.body.user.id, email, password, ...session.body };
  }

  /** Every row of a table, past row-level security. */
  async all_rows(table) {
    return (await this.request('GET', `/test/v1/rows/${table}`)).body;
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGTERM');
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 20_000);
    const result = await this.exited;
    clearTimeout(timer);
    return result;
  }
}
