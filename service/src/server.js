// The local account service: auth under /auth/v1, the tables under /rest/v1, and the
// test endpoints under /test/v1 when enabled. `start_service` is what main.js runs.
import { mkdir, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { api_version_headers, auth_api } from './auth_api.js';
import { open_database } from './database.js';
import { HttpError, bearer_token, cors_headers, is_loopback, preflight_headers, send } from './http.js';
import { lock_data_dir } from './lock.js';
import { check_private_dir, make_private_inside } from './private_files.js';
import { load_catalogue, rest_api } from './rest_api.js';
import { load_secret, load_signing_secret, proof_secret_name, service_proof, verify_jwt } from './secrets.js';
import { test_api } from './test_api.js';

// What a launcher may send to have the service prove it is the owner's (see service_proof).
const challenge_pattern = /^[\w-]{16,128}$/;

function route_of(routes, method, path) {
  // Test routes may carry a table name after the route: /rows/<table>.
  const base = '/' + (path.split('/')[1] ?? '');
  return routes[`${method} ${path}`] ?? routes[`${method} ${base}`];
}

export async function start_service(config) {
  await mkdir(config.data_dir, { recursive: true, mode: 0o700 });
  await check_private_dir(config.data_dir);
  const unlock = await lock_data_dir(config.data_dir);
  let db;
  try {
    const secret = await load_signing_secret(config.data_dir);
    const proof_secret = await load_secret(config.data_dir, proof_secret_name);
    // After the secrets' own check: a secret others could read is refused, never quietly mended.
    await make_private_inside(config.data_dir);
    db = await open_database(config);
    const catalogue = await load_catalogue(db);

    let listening_url = '';
    let own_address = '';
    const public_url = () => config.public_url || listening_url;
    // The Host values that name this service, filled in once it listens. A page whose own
    // name was rebound to loopback still sends its name, and is refused.
    const own_hosts = new Set();
    const auth = auth_api({ db, config, secret, public_url });
    const rest = rest_api({ db, catalogue });
    const test_routes = config.test_endpoints ? test_api({ db, catalogue }) : null;

    // The caller of a table request: the public key alone is anonymous; a valid access
    // token is its user. Anything else is refused before the database sees it.
    async function rest_caller(req) {
      const token = bearer_token(req) ?? config.public_key;
      if (token === config.public_key) return { role: 'anon', claims: { role: 'anon' } };
      const checked = verify_jwt(token, secret);
      if (checked.error) {
        throw new HttpError(401, {
          code: checked.expired ? 'PGRST303' : 'PGRST301',
          details: null,
          hint: null,
          message: checked.error,
        });
      }
      if (checked.claims.role !== 'authenticated' || typeof checked.claims.sub !== 'string') {
        throw new HttpError(401, { code: 'PGRST301', details: null, hint: null, message: 'JWT is not a user token' });
      }
      if (!(await auth.session_is_live(checked.claims))) {
        throw new HttpError(401, { code: 'PGRST301', details: null, hint: null, message: 'JWT session has ended' });
      }
      return { role: 'authenticated', claims: checked.claims };
    }

    async function handle(req, res) {
      if (!own_hosts.has(String(req.headers.host).toLowerCase())) {
        throw new HttpError(421, { message: 'This service answers only to its own address' });
      }
      const url = new URL(req.url ?? '/', 'http://service.invalid');
      const path = url.pathname;
      if (req.method === 'OPTIONS') {
        send(res, 204, null, preflight_headers(req, config.allowed_origins));
        return;
      }
      const cors = cors_headers(req, config.allowed_origins);
      const original_write_head = res.writeHead.bind(res);
      res.writeHead = (status, headers) => original_write_head(status, { ...cors, ...headers });

      if (path === '/auth/v1/health') {
        const health = { name: 'tovra-account-service', status: 'ok' };
        const challenge = url.searchParams.get('challenge');
        if (challenge === null) {
          send(res, 200, health);
          return;
        }
        if (!challenge_pattern.test(challenge)) {
          throw new HttpError(400, { message: 'The challenge must be 16 to 128 letters, digits, "-" or "_"' });
        }
        send(res, 200, { ...health, proof: service_proof(proof_secret, own_address, challenge) });
        return;
      }
      if (path === '/auth/v1/verify' && req.method === 'GET') {
        await auth.routes['GET /verify'](req, res, url);
        return;
      }
      if (path.startsWith('/test/v1/')) {
        if (!test_routes || !is_loopback(req.socket.remoteAddress)) {
          throw new HttpError(404, { message: 'Not found' });
        }
        const route = route_of(test_routes, req.method, path.slice('/test/v1'.length));
        if (!route) throw new HttpError(404, { message: 'Not found' });
        await route(req, res, path.slice('/test/v1'.length), url);
        return;
      }
      if (req.headers.apikey !== config.public_key) {
        throw new HttpError(401, { message: 'Invalid API key' });
      }
      if (path.startsWith('/auth/v1/')) {
        const route = auth.routes[`${req.method} ${path.slice('/auth/v1'.length)}`];
        if (!route) throw new HttpError(404, { code: 'not_found', message: 'Not found' }, api_version_headers);
        await route(req, res, url);
        return;
      }
      if (path.startsWith('/rest/v1/')) {
        await rest(req, res, path.slice('/rest/v1'.length), url, await rest_caller(req));
        return;
      }
      throw new HttpError(404, { message: 'Not found' });
    }

    const server = createServer((req, res) => {
      handle(req, res).catch((e) => {
        if (res.headersSent) {
          res.destroy();
          return;
        }
        if (e instanceof HttpError) {
          send(res, e.status, e.body, e.headers);
        } else {
          console.error('[account-service] request failed:', e?.stack ?? e);
          send(res, 500, { message: 'Internal error' });
        }
      });
    });
    server.requestTimeout = 30_000;
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(config.port, config.host, resolve);
    });
    const port = server.address().port;
    const host = config.host.includes(':') ? `[${config.host}]` : config.host;
    listening_url = `http://${host}:${port}`;
    own_address = `${host}:${port}`;
    for (const address of [
      `${host}:${port}`,
      new URL(listening_url).host,
      config.public_url && new URL(config.public_url).host,
    ]) {
      if (address) own_hosts.add(address.toLowerCase());
    }
    await writeFile(join(config.data_dir, 'service.port'), `${port}\n`);

    return {
      url: listening_url,
      port,
      db,
      async close() {
        await new Promise((resolve) => {
          server.close(() => resolve());
          server.closeAllConnections();
        });
        await db.close();
        await unlock();
      },
    };
  } catch (e) {
    if (db) await db.close().catch(() => {});
    await unlock();
    throw e;
  }
}
