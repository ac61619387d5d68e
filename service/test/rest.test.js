import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { remove_dir, start_service, temp_dir } from './harness.js';

const single = { Accept: 'application/vnd.pgrst.object+json' };
const upsert = (extra = '') => ({ Prefer: `resolution=merge-duplicates${extra}` });
const returning = { Prefer: 'return=representation' };

function stats_row(user_id, date, device_name, uptime_hours) {
  return {
    user_id,
    date,
    device_name,
    uptime_hours,
    total_memory_gb: 16,
    used_memory_gb: 7.5,
    top_apps: [{ name: 'editor', memory_mb: 512.5, cpu_seconds: 3, co2_mg_per_day: 1.5, instances: 2 }],
    top_background: [],
    total_co2_grams: 41.2,
    fast_startup_detected: true,
    sleep_energy_wh: 17.6,
    snapshot_time: `${date}T10:00:00+00:00`,
  };
}

function saving(user_id, date, grams, created_at = `${date}T08:00:00.000Z`) {
  return {
    user_id,
    date,
    source: 'clean',
    co2_grams_saved: grams,
    description: 'Deleted 2 files (1.0 MB)',
    created_at,
  };
}

describe('table requests', () => {
  let dir;
  let service;
  let ann;
  let bob;
  before(async () => {
    dir = await temp_dir();
    service = await start_service({ data_dir: dir });
    ann = await service.account('ann');
    bob = await service.account('bob');
  });
  after(async () => {
    await service?.stop();
    await remove_dir(dir);
  });

  test('a single-object read of no rows answers 406 with PGRST116', async () => {
    const res = await service.request('GET', `/rest/v1/profiles?select=first_name,full_name&id=eq.${ann.id}`, {
      token: ann.access_token,
      headers: single,
    });
    assert.equal(res.status, 406);
    assert.equal(res.body.code, 'PGRST116');
    assert.equal(res.body.message, 'JSON object requested, multiple (or no) rows returned');
  });

  test('profiles: upsert on id keeps one row and the single read finds it', async () => {
    for (const first_name of ['Ann', 'Anna']) {
      const res = await service.request('POST', '/rest/v1/profiles?on_conflict=id', {
        token: ann.access_token,
        headers: upsert(),
        body: {
          id: ann.id,
          email: ann.email,
          first_name,
          last_name: 'Lee',
          full_name: `${first_name} Lee`,
          country: 'NL',
        },
      });
      assert.equal(res.status, 201, res.text);
    }
    const res = await service.request('GET', `/rest/v1/profiles?select=*&id=eq.${ann.id}`, {
      token: ann.access_token,
      headers: single,
    });
    assert.equal(res.status, 200, res.text);
    assert.deepEqual(res.body, {
      id: ann.id,
      email: ann.email,
      first_name: 'Anna',
      last_name: 'Lee',
      full_name: 'Anna Lee',
      country: 'NL',
    });
    assert.equal((await service.all_rows('profiles')).filter((r) => r.id === ann.id).length, 1);
  });

  test('daily stats: one row per user, date and device', async () => {
    const key = '/rest/v1/daily_system_stats?on_conflict=user_id,date,device_name';
    const writes = [
      stats_row(ann.id, '2026-03-01', 'Windows 11 Pro', 3),
      stats_row(ann.id, '2026-03-01', 'Windows 11 Pro', 5.25),
      stats_row(ann.id, '2026-03-01', 'Windows 10 Home', 2),
      stats_row(ann.id, '2026-03-02', 'Windows 11 Pro', 1),
    ];
    for (const row of writes) {
      const res = await service.request('POST', key, { token: ann.access_token, headers: upsert(), body: row });
      assert.equal(res.status, 201, res.text);
    }
    const res = await service.request(
      'GET',
      `/rest/v1/daily_system_stats?select=*&user_id=eq.${ann.id}&date=gte.2026-03-01&order=date.asc,device_name.asc`,
      { token: ann.access_token },
    );
    assert.equal(res.status, 200, res.text);
    assert.deepEqual(
      res.body.map((r) => [r.date, r.device_name, r.uptime_hours]),
      [
        ['2026-03-01', 'Windows 10 Home', 2],
        ['2026-03-01', 'Windows 11 Pro', 5.25],
        ['2026-03-02', 'Windows 11 Pro', 1],
      ],
    );
    assert.deepEqual(res.body[1], stats_row(ann.id, '2026-03-01', 'Windows 11 Pro', 5.25), 'values come back as sent');
  });

  test('carbon savings: insert, filtered and ordered reads, delete returning ids', async () => {
    const rows = [
      saving(bob.id, '2026-02-03', 12.5),
      saving(bob.id, '2026-01-10', 0.25),
      saving(bob.id, '2024-12-31', 99),
    ];
    const put = await service.request('POST', '/rest/v1/carbon_savings', { token: bob.access_token, body: rows });
    assert.equal(put.status, 201, put.text);
    assert.equal(put.text, '', 'no representation unless asked');

    const read = await service.request(
      'GET',
      `/rest/v1/carbon_savings?select=date,co2_grams_saved,source&user_id=eq.${bob.id}&date=gte.2025-01-01&order=date.asc`,
      { token: bob.access_token },
    );
    assert.deepEqual(read.body, [
      { date: '2026-01-10', co2_grams_saved: 0.25, source: 'clean' },
      { date: '2026-02-03', co2_grams_saved: 12.5, source: 'clean' },
    ]);
    const month = await service.request(
      'GET',
      `/rest/v1/carbon_savings?select=created_at&user_id=eq.${bob.id}&created_at=gte.2026-02-01T00:00:00.000Z`,
      { token: bob.access_token },
    );
    assert.equal(month.body.length, 1);
    assert.equal(new Date(month.body[0].created_at).toISOString(), '2026-02-03T08:00:00.000Z');

    const gone = await service.request('DELETE', `/rest/v1/carbon_savings?user_id=eq.${bob.id}&select=id`, {
      token: bob.access_token,
      headers: returning,
    });
    assert.equal(gone.status, 200, gone.text);
    assert.equal(gone.body.length, 3);
    assert.ok(gone.body.every((r) => Object.keys(r).join() === 'id'));
    const again = await service.request('DELETE', `/rest/v1/carbon_savings?user_id=eq.${bob.id}&select=id`, {
      token: bob.access_token,
      headers: returning,
    });
    assert.deepEqual(again.body, []);
  });

  test('row-level security: another user cannot read, change or delete rows', async () => {
    const seeded = await service.request('POST', '/rest/v1/carbon_savings', {
      token: ann.access_token,
      body: saving(ann.id, '2026-04-01', 5),
      headers: returning,
    });
    assert.equal(seeded.status, 201, seeded.text);
    const ann_saving = seeded.body[0].id;

    // Reads: even asking by Ann's id, Bob sees nothing of hers.
    for (const path of [
      `/rest/v1/carbon_savings?select=*&user_id=eq.${ann.id}`,
      '/rest/v1/carbon_savings?select=*',
      `/rest/v1/profiles?select=*&id=eq.${ann.id}`,
      `/rest/v1/daily_system_stats?select=*&user_id=eq.${ann.id}`,
    ]) {
      const res = await service.request('GET', path, { token: bob.access_token });
      assert.equal(res.status, 200);
      assert.deepEqual(
        res.body.filter((r) => r.user_id === ann.id || r.id === ann.id),
        [],
        path,
      );
    }

    // Writes in Ann's name are refused.
    const refusals = [
      ['/rest/v1/carbon_savings', {}, saving(ann.id, '2026-04-02', 1)],
      ['/rest/v1/profiles?on_conflict=id', upsert(), { id: ann.id, first_name: 'Mallory' }],
      [
        '/rest/v1/daily_system_stats?on_conflict=user_id,date,device_name',
        upsert(),
        stats_row(ann.id, '2026-03-01', 'Windows 11 Pro', 24),
      ],
    ];
    for (const [path, headers, body] of refusals) {
      const res = await service.request('POST', path, { token: bob.access_token, headers, body });
      assert.equal(res.status, 403, `${path}: ${res.text}`);
      assert.equal(res.body.code, '42501');
    }

    // Deletes reach none of her rows.
    const del = await service.request('DELETE', `/rest/v1/carbon_savings?id=eq.${ann_saving}&select=id`, {
      token: bob.access_token,
      headers: returning,
    });
    assert.deepEqual(del.body, []);
    const all = await service.all_rows('carbon_savings');
    assert.ok(
      all.some((r) => r.id === ann_saving),
      'her saving is still there',
    );
    const profile = (await service.all_rows('profiles')).find((r) => r.id === ann.id);
    assert.notEqual(profile?.first_name, 'Mallory');
    const stats = (await service.all_rows('daily_system_stats')).find(
      (r) => r.user_id === ann.id && r.device_name === 'Windows 11 Pro' && r.date === '2026-03-01',
    );
    assert.equal(stats.uptime_hours, 5.25);
  });

  test('an anonymous request sees no rows and writes none', async () => {
    assert.ok((await service.all_rows('carbon_savings')).length > 0);
    for (const table of ['profiles', 'carbon_savings', 'daily_system_stats']) {
      const res = await service.request('GET', `/rest/v1/${table}?select=*`);
      assert.equal(res.status, 200);
      assert.deepEqual(res.body, [], table);
    }
    const res = await service.request('POST', '/rest/v1/carbon_savings', { body: saving(ann.id, '2026-04-03', 1) });
    assert.equal(res.status, 401);
    const del = await service.request('DELETE', `/rest/v1/carbon_savings?user_id=eq.${ann.id}`);
    assert.ok([204, 401].includes(del.status));
    assert.ok((await service.all_rows('carbon_savings')).some((r) => r.user_id === ann.id));
  });

  test('a single-object write that does not touch exactly one row is rolled back', async () => {
    const day = '2026-05-20';
    const mine = () =>
      service
        .all_rows('carbon_savings')
        .then((rows) => rows.filter((r) => r.user_id === bob.id && r.date === day).length);
    const cases = [
      ['POST', '/rest/v1/carbon_savings', [saving(bob.id, day, 1), saving(bob.id, day, 2)], 406, 0],
      ['POST', '/rest/v1/carbon_savings', saving(bob.id, day, 3), 201, 1],
      ['POST', '/rest/v1/carbon_savings', [saving(bob.id, day, 4)], 201, 2],
      ['DELETE', `/rest/v1/carbon_savings?user_id=eq.${bob.id}&date=eq.${day}`, undefined, 406, 2],
      ['DELETE', `/rest/v1/carbon_savings?user_id=eq.${bob.id}&date=eq.${day}&co2_grams_saved=eq.3`, undefined, 200, 1],
      ['DELETE', `/rest/v1/carbon_savings?user_id=eq.${bob.id}&date=eq.${day}&co2_grams_saved=eq.3`, undefined, 406, 1],
    ];
    for (const [method, path, body, status, left] of cases) {
      for (const prefer of [returning, {}]) {
        if (status !== 406 && Object.keys(prefer).length === 0) continue;
        const res = await service.request(method, path, {
          token: bob.access_token,
          body,
          headers: { ...single, ...prefer },
        });
        assert.equal(res.status, status, `${method} ${path}: ${res.text}`);
        if (status === 406) assert.equal(res.body.code, 'PGRST116');
        else assert.equal(res.body.user_id, bob.id, 'the one row comes back as an object');
        assert.equal(await mine(), left, `${method} ${path} ${JSON.stringify(prefer)}`);
      }
    }
  });

  test('over-deep or over-long filter values are refused before the database', async () => {
    const read = (query) =>
      service.request('GET', `/rest/v1/daily_system_stats?select=date&user_id=eq.${ann.id}&${query}`, {
        token: ann.access_token,
      });
    const cases = [
      ['top_apps=eq.' + '['.repeat(7000) + ']'.repeat(7000), 400],
      ['top_apps=neq.' + '['.repeat(400) + ']'.repeat(400), 400],
      ['top_apps=eq.' + '{"a":'.repeat(100) + '1' + '}'.repeat(100), 400],
      ['device_name=eq.' + 'x'.repeat(1025), 400],
      ['device_name=eq.' + 'x'.repeat(1024), 200],
      ['top_apps=eq.' + '['.repeat(32) + ']'.repeat(32), 200],
    ];
    for (const [query, status] of cases) {
      const started = Date.now();
      const res = await read(query);
      assert.equal(res.status, status, `${query.slice(0, 40)}…: ${res.text.slice(0, 200)}`);
      if (status === 400) assert.equal(res.body.code, 'PGRST100');
      assert.ok(Date.now() - started < 5000, 'answered at once');
    }
    // The engine is still there.
    assert.equal((await read('date=gte.2026-01-01')).status, 200);
  });

  test('names from the request cannot change the statement', async () => {
    const cases = [
      ['GET', '/rest/v1/profiles?select=id,(select 1)'],
      ['GET', '/rest/v1/profiles?select=*&order=id;drop table profiles'],
      ['GET', '/rest/v1/profiles?select=*&"id" or 1=1=eq.x'],
      ['GET', '/rest/v1/profiles?select=*&id=like.x'],
      ['GET', '/rest/v1/pg_user?select=*'],
      ['GET', '/rest/v1/profiles?select=*&limit=1;drop'],
      ['POST', '/rest/v1/profiles?on_conflict=id) do nothing; --'],
    ];
    for (const [method, path] of cases) {
      const res = await service.request(method, path, {
        token: ann.access_token,
        body: method === 'POST' ? { id: ann.id } : undefined,
        headers: method === 'POST' ? upsert() : {},
      });
      assert.ok(res.status === 400 || res.status === 404, `${path}: ${res.status} ${res.text}`);
    }
    // Values are data: a quote in a filter value is just an unmatched name.
    const res = await service.request('GET', `/rest/v1/profiles?select=*&first_name=eq.x' or '1'='1`, {
      token: ann.access_token,
    });
    assert.deepEqual(res.body, []);
    assert.equal((await service.all_rows('profiles')).length > 0, true, 'the table is still there');
  });
});
