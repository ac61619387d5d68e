import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { chmod, lstat, readdir, readFile, rename } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { database_mode, public_key, remove_dir, start_service, temp_dir } from './harness.js';

/** Runs `command` until `until` matches its output; resolves with the process. */
async function started(command, args, until) {
  const child = spawn(command, args, { stdio: ['pipe', 'pipe', 'pipe'] });
  let output = '';
  const exited = once(child, 'exit');
  await Promise.race([
    new Promise((resolve) => {
      for (const stream of [child.stdout, child.stderr]) {
        stream.on('data', (c) => {
          output += c;
          if (until.test(output)) resolve();
        });
      }
    }),
    exited.then(([code]) => assert.fail(`${command} ended (${code}): ${output}`)),
  ]);
  return { child, exited, output: () => output };
}

describe('service lifecycle', () => {
  let dir;
  before(async () => {
    dir = await temp_dir();
  });
  after(async () => {
    await remove_dir(dir);
  });

  test('a restart keeps accounts, sessions and rows', async () => {
    let service = await start_service({ data_dir: dir });
    const user = await service.account('restart');
    const put = await service.request('POST', '/rest/v1/carbon_savings', {
      token: user.access_token,
      body: {
        user_id: user.id,
        date: '2026-05-01',
        source: 'startup',
        co2_grams_saved: 10,
        description: 'x',
        created_at: '2026-05-01T09:00:00.000Z',
      },
    });
    assert.equal(put.status, 201, put.text);
    assert.deepEqual(await service.stop(), { code: 0, signal: null }, 'SIGTERM ends it cleanly');

    service = await start_service({ data_dir: dir });
    try {
      // The signing secret survived too: the old access token still works.
      const rows = await service.request(
        'GET',
        `/rest/v1/carbon_savings?select=source,co2_grams_saved&user_id=eq.${user.id}`,
        {
          token: user.access_token,
        },
      );
      assert.deepEqual(rows.body, [{ source: 'startup', co2_grams_saved: 10 }]);
      const again = await service.request('POST', '/auth/v1/token?grant_type=password', {
        body: { email: user.email, password: user.password },
      });
      assert.equal(again.status, 200);
      assert.equal(again.body.user.id, user.id);
    } finally {
      await service.stop();
    }
  });

  test(
    'a second service on the same data folder refuses to start',
    { skip: database_mode !== 'embedded' },
    async () => {
      const first = await start_service({ data_dir: dir });
      try {
        await assert.rejects(start_service({ data_dir: dir }), /already using/);
        assert.equal((await fetch(`${first.url}/auth/v1/health`)).status, 200, 'the first one keeps running');
      } finally {
        await first.stop();
      }
    },
  );

  test("CORS: the app's own origin, loopback pages only when asked for", async () => {
    const settings = [
      [{}, ['tovra://localhost', 'http://tovra.localhost']],
      [
        { TOVRA_SERVICE_DEVELOPMENT_ORIGINS: '1' },
        ['tovra://localhost', 'http://tovra.localhost', 'http://127.0.0.1:5173', 'http://localhost:4173'],
      ],
    ];
    const origins = [
      'tovra://localhost',
      'http://127.0.0.1:5173',
      'http://localhost:4173',
      'https://evil.example',
      'http://127.0.0.1.evil.example:80',
      'tovra://localhost.evil.example',
      'http://tovra.localhost.evil.example',
      'https://tovra.localhost',
      'null',
    ];
    for (const [env, allowed_origins] of settings) {
      const service = await start_service({ data_dir: dir, env });
      try {
        for (const origin of origins) {
          const allowed = allowed_origins.includes(origin);
          const pre = await fetch(`${service.url}/rest/v1/profiles?select=*`, {
            method: 'OPTIONS',
            headers: {
              Origin: origin,
              'Access-Control-Request-Method': 'POST',
              'Access-Control-Request-Headers': 'apikey, authorization, content-type, prefer',
            },
          });
          assert.equal(pre.status, 204);
          assert.equal(pre.headers.get('access-control-allow-origin'), allowed ? origin : null, `${origin} ${env}`);
          if (allowed) assert.match(pre.headers.get('access-control-allow-headers'), /apikey/);
          const real = await service.request('GET', '/rest/v1/profiles?select=*', { headers: { Origin: origin } });
          assert.equal(real.headers.get('access-control-allow-origin'), allowed ? origin : null);
        }
      } finally {
        await service.stop();
      }
    }
  });

  test('the test endpoints switched off', async () => {
    const service = await start_service({ data_dir: dir, env: { TOVRA_SERVICE_TEST_ENDPOINTS: '0' } });
    try {
      const res = await service.request('POST', '/test/v1/users', {
        body: { email: 'x@example.test', password: 'abcdefg' },
      });
      assert.equal(res.status, 404);
    } finally {
      await service.stop();
    }
  });

  test("only requests for the service's own address and port are answered", async () => {
    const service = await start_service({ data_dir: dir });
    try {
      const { host: own, port } = new URL(service.url);
      // The refusal's status; null: answered. Node itself refuses a request with no Host.
      const hosts = [
        ['attacker.example', 421],
        [`attacker.example:${port}`, 421],
        [`localhost.attacker.example:${port}`, 421],
        [`127.0.0.1:${Number(port) + 1}`, 421],
        ['127.0.0.1', 421],
        [undefined, 400],
        [own, null],
      ];
      for (const [i, [host, refusal]] of hosts.entries()) {
        const answered = refusal === null;
        const headers = host === undefined ? {} : { Host: host };
        const email = `rebound-${i}-${Date.now()}@example.test`;
        const signup = JSON.stringify({ email, password: 'a long secret 7' });
        const health = await service.raw('GET', '/auth/v1/health', headers);
        assert.equal(health.status, refusal ?? 200, `${host}: ${health.text}`);
        const pre = await service.raw('OPTIONS', '/auth/v1/signup', {
          ...headers,
          Origin: 'tovra://localhost',
          'Access-Control-Request-Method': 'POST',
        });
        assert.equal(pre.status, refusal ?? 204);
        assert.equal(pre.headers['access-control-allow-origin'], answered ? 'tovra://localhost' : undefined);
        const up = await service.raw(
          'POST',
          '/auth/v1/signup',
          { ...headers, apikey: public_key, 'Content-Type': 'application/json' },
          signup,
        );
        assert.equal(up.status, refusal ?? 200, `${host}: ${up.text}`);
        const made = await service.request('POST', '/test/v1/confirm', { body: { email } });
        assert.equal(made.status, answered ? 200 : 404, `${host}: an account was made`);
      }
    } finally {
      await service.stop();
    }
  });

  test('the data folder itself is locked', async () => {
    // Another process holding the lock, and a second service in its own network namespace.
    const holders = [
      () => started('flock', [dir, 'sh', '-c', 'echo locked && exec cat'], /locked/),
      () => start_service({ data_dir: dir }),
    ];
    for (const hold of holders) {
      const holder = await hold();
      try {
        await assert.rejects(start_service({ data_dir: dir, wrap: ['unshare', '--net'] }), /already using/);
      } finally {
        if (holder.stop) await holder.stop();
        else {
          holder.child.stdin.end();
          await holder.exited;
        }
      }
    }
    // A service killed outright leaves no stale lock.
    const killed = await start_service({ data_dir: dir });
    killed.child.kill('SIGKILL');
    await killed.exited;
    const next = await start_service({ data_dir: dir });
    assert.equal((await fetch(`${next.url}/auth/v1/health`)).status, 200);
    await next.stop();
  });

  test('renaming what is in the data folder does not let a second service in', async () => {
    const first = await start_service({ data_dir: dir });
    const files = (await readdir(dir, { withFileTypes: true })).filter((e) => e.isFile()).map((e) => e.name);
    try {
      for (const name of files) await rename(join(dir, name), join(dir, `${name}.moved`));
      const second = await start_service({ data_dir: dir }).catch((e) => e);
      if (!(second instanceof Error)) await second.stop();
      assert.ok(second instanceof Error, 'a second service started beside the first');
      assert.match(second.message, /already using/);
    } finally {
      for (const name of files) await rename(join(dir, `${name}.moved`), join(dir, name)).catch(() => {});
      await first.stop();
    }
  });

  test('everything in the data folder is private; a folder or secret others can reach is refused', async () => {
    const own = await temp_dir();
    try {
      const service = await start_service({ data_dir: own });
      await service.stop();
      const entries = await readdir(own, { recursive: true, withFileTypes: true });
      // The embedded database, or with a server only the secrets.
      assert.ok(entries.length > (database_mode === 'embedded' ? 10 : 1), 'the service wrote to the folder');
      const paths = [own, ...entries.map((e) => join(e.parentPath ?? e.path, e.name))];
      const all_private = async () => {
        for (const path of paths) {
          const mode = (await lstat(path)).mode & 0o777;
          assert.equal(mode & 0o077, 0, `${path} has mode ${mode.toString(8)}`);
        }
      };
      await all_private();
      // What older versions left behind: the database's files open to all inside the folder.
      for (const path of paths.slice(1).filter((p) => !/_secret$/.test(p))) {
        const info = await lstat(path);
        if (!info.isSymbolicLink()) await chmod(path, info.isDirectory() ? 0o777 : 0o666);
      }
      await (await start_service({ data_dir: own })).stop();
      await all_private();
      const cases = [
        ['', 0o755, /the data folder .* can be read or changed by other users \(mode 0755\).*chmod 700/],
        ['', 0o711, /the data folder .*mode 0711/],
        ['jwt_secret', 0o644, /the secret .*jwt_secret can be read or changed by other users.*chmod 600/],
        ['proof_secret', 0o660, /the secret .*proof_secret can be read or changed/],
      ];
      for (const [name, mode, refusal] of cases) {
        const path = join(own, name);
        const before = (await lstat(path)).mode & 0o777;
        await chmod(path, mode);
        try {
          const started = await start_service({ data_dir: own }).catch((e) => e);
          if (!(started instanceof Error)) await started.stop();
          assert.ok(started instanceof Error, `started with ${name || 'the folder'} at ${mode.toString(8)}`);
          assert.match(started.output, refusal);
        } finally {
          await chmod(path, before);
        }
      }
    } finally {
      await remove_dir(own);
    }
  });

  test(
    'a committed sign-up is synced to disk before it is answered',
    { skip: database_mode !== 'embedded' },
    async () => {
      const service = await start_service({ data_dir: dir });
      const trace_file = join(dir, 'sync.trace');
      try {
        const strace = await started(
          'strace',
          [
            '-f',
            '-y',
            '-e',
            'trace=fsync,fdatasync,sync_file_range',
            '-o',
            trace_file,
            '-p',
            String(service.child.pid),
          ],
          /attached/,
        );
        const up = await service.request('POST', '/auth/v1/signup', {
          body: { email: `durable-${Date.now()}@example.test`, password: 'a long secret 7' },
        });
        assert.equal(up.status, 200, up.text);
        strace.child.kill('SIGINT');
        await strace.exited;
        const trace = await readFile(trace_file, 'utf8');
        assert.match(trace, /(fsync|fdatasync)\(\d+<[^>]*\/pg_wal\/[^>]*>\) = 0/, trace);
      } finally {
        await service.stop();
      }
    },
  );
});
