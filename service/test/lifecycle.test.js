import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { database_mode, remove_dir, start_service, temp_dir } from './harness.js';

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

  test('CORS, the development settings and the test endpoints switched off', async () => {
    const service = await start_service({
      data_dir: dir,
      env: { TOVRA_SERVICE_TEST_ENDPOINTS: '0', TOVRA_SERVICE_AUTO_CONFIRM: '1' },
    });
    try {
      const cases = [
        ['tovra://localhost', true],
        ['http://127.0.0.1:5173', true],
        ['http://localhost:4173', true],
        ['https://evil.example', false],
        ['http://127.0.0.1.evil.example:80', false],
        ['null', false],
      ];
      for (const [origin, allowed] of cases) {
        const pre = await fetch(`${service.url}/rest/v1/profiles?select=*`, {
          method: 'OPTIONS',
          headers: {
            Origin: origin,
            'Access-Control-Request-Method': 'POST',
            'Access-Control-Request-Headers': 'apikey, authorization, content-type, prefer',
          },
        });
        assert.equal(pre.status, 204);
        assert.equal(pre.headers.get('access-control-allow-origin'), allowed ? origin : null, origin);
        if (allowed) assert.match(pre.headers.get('access-control-allow-headers'), /apikey/);
        const real = await service.request('GET', '/rest/v1/profiles?select=*', { headers: { Origin: origin } });
        assert.equal(real.headers.get('access-control-allow-origin'), allowed ? origin : null);
      }
      // Confirming automatically: sign-up gives a session at once.
      const up = await service.request('POST', '/auth/v1/signup', {
        body: { email: `auto-${Date.now()}@example.test`, password: 'abcdefgh' },
      });
      assert.equal(up.status, 200, up.text);
      assert.ok(up.body.access_token);
      assert.ok(up.body.user.email_confirmed_at);
      // Test endpoints exist only when enabled.
      const res = await service.request('POST', '/test/v1/users', {
        body: { email: 'x@example.test', password: 'abcdefg' },
      });
      assert.equal(res.status, 404);
    } finally {
      await service.stop();
    }
  });
});
