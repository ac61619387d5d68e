import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { readdir, readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { database_mode, public_key, remove_dir, start_service, temp_dir } from './harness.js';

describe('auth endpoints over HTTP', () => {
  let dir;
  let service;
  before(async () => {
    dir = await temp_dir();
    service = await start_service({ data_dir: dir });
  });
  after(async () => {
    await service?.stop();
    await remove_dir(dir);
  });

  const sign_in = (email, password) =>
    service.request('POST', '/auth/v1/token?grant_type=password', { body: { email, password } });

  const sign_up = (email, password) => service.request('POST', '/auth/v1/signup', { body: { email, password } });
  const refresh = (refresh_token) =>
    service.request('POST', '/auth/v1/token?grant_type=refresh_token', { body: { refresh_token } });

  test('sign-up confirms the account at once without signing in; sign-in, user, refresh and logout', async () => {
    const email = `New.User-${Date.now()}@Example.test`;
    const password = 'a long secret 7';
    const up = await sign_up(email, password);
    assert.equal(up.status, 200, up.text);
    assert.equal(up.body.email, email.toLowerCase());
    assert.ok(up.body.email_confirmed_at, 'confirmed at once');
    assert.equal(up.body.access_token, undefined, 'sign-up gives no session');
    assert.ok(!service.output().includes('Confirm the new account'), 'no link to follow');

    const session = await sign_in(email, password);
    assert.equal(session.status, 200, session.text);
    assert.equal(session.body.token_type, 'bearer');
    assert.equal(session.body.user.id, up.body.id);
    assert.ok(session.body.expires_at > Date.now() / 1000);

    const me = await service.request('GET', '/auth/v1/user', { token: session.body.access_token });
    assert.equal(me.status, 200);
    assert.equal(me.body.id, up.body.id);
    assert.equal(me.body.email, email.toLowerCase());
    assert.ok(me.body.created_at);

    const renewed = await refresh(session.body.refresh_token);
    assert.equal(renewed.status, 200, renewed.text);
    assert.notEqual(renewed.body.refresh_token, session.body.refresh_token);
    assert.equal((await service.request('GET', '/auth/v1/user', { token: renewed.body.access_token })).status, 200);

    const out = await service.request('POST', '/auth/v1/logout?scope=global', { token: renewed.body.access_token });
    assert.equal(out.status, 204);
    const gone = await service.request('GET', '/auth/v1/user', { token: renewed.body.access_token });
    assert.equal(gone.status, 403);
    assert.equal(gone.body.code, 'session_not_found');
    assert.equal((await refresh(renewed.body.refresh_token)).status, 400);
    assert.equal((await refresh(session.body.refresh_token)).status, 400, 'nor its predecessor');
  });

  test('a repeat sign-up is told the address is taken and changes no password', async () => {
    const seeded = await service.account('taken');
    const made = await sign_up(`made-${Date.now()}@example.test`, 'first one 1');
    for (const user of [seeded, { email: made.body.email, password: 'first one 1' }]) {
      for (const password of ['another one 1', user.password]) {
        const repeat = await sign_up(user.email.toUpperCase(), password);
        assert.equal(repeat.status, 422, repeat.text);
        assert.deepEqual(repeat.body, { code: 'user_already_exists', message: 'User already registered' });
      }
      assert.deepEqual((await sign_in(user.email, 'another one 1')).body, {
        code: 'invalid_credentials',
        message: 'Invalid login credentials',
      });
      assert.equal((await sign_in(user.email, user.password)).status, 200, 'the account keeps its password');
    }
  });

  test('after log-out its access token reads and writes no rows', async () => {
    const user = await service.account('ended');
    const other = await sign_in(user.email, user.password);
    const row = (token) =>
      service.request('POST', '/rest/v1/profiles', { token, body: { id: user.id, first_name: 'Ada' } });
    const read = (token) => service.request('GET', `/rest/v1/profiles?select=*&id=eq.${user.id}`, { token });
    assert.equal((await row(user.access_token)).status, 201);
    assert.equal((await read(user.access_token)).body.length, 1);

    const out = await service.request('POST', '/auth/v1/logout?scope=local', { token: user.access_token });
    assert.equal(out.status, 204);
    for (const res of [await read(user.access_token), await row(user.access_token)]) {
      assert.equal(res.status, 401, res.text);
      assert.deepEqual(Object.keys(res.body).sort(), ['code', 'details', 'hint', 'message']);
    }
    // The session that did not log out goes on, until a global log-out ends it too.
    assert.equal((await read(other.body.access_token)).body.length, 1);
    await service.request('POST', '/auth/v1/logout?scope=global', { token: other.body.access_token });
    assert.equal((await read(other.body.access_token)).status, 401);
  });

  test('over-long and over-deep input is refused with the usual error', async () => {
    const user = await service.account('bulky');
    const deep = '['.repeat(5000) + ']'.repeat(5000);
    const post = (path, text, token) =>
      fetch(service.url + path, {
        method: 'POST',
        headers: {
          apikey: public_key,
          Authorization: `Bearer ${token ?? public_key}`,
          'Content-Type': 'application/json',
        },
        body: text,
      });
    const row = (fields) =>
      JSON.stringify({ user_id: user.id, date: '2026-05-02', device_name: 'PC', top_apps: [], ...fields });
    const cases = [
      ['/rest/v1/daily_system_stats', row({}).replace('"top_apps":[]', `"top_apps":${deep}`), 400, 'PGRST102'],
      // Text that does not compress, too long for the key's index.
      ['/rest/v1/daily_system_stats', row({ device_name: randomBytes(2400).toString('base64') }), 400, '54000'],
      [
        '/auth/v1/signup',
        JSON.stringify({ email: `${'a'.repeat(3000)}@example.test`, password: 'long enough 1' }),
        400,
        'validation_failed',
      ],
      ['/auth/v1/signup', `{"email":"deep@example.test","password":"long enough 1","data":${deep}}`, 400, 'PGRST102'],
      // Brackets inside a text are no nesting.
      ['/rest/v1/daily_system_stats', row({ device_name: deep }), 201, null],
    ];
    for (const [path, text, status, code] of cases) {
      const res = await post(path, text, user.access_token);
      const body = await res.text();
      assert.equal(res.status, status, `${path}: ${body.slice(0, 200)}`);
      if (code !== null) {
        const error = JSON.parse(body);
        assert.equal(error.code, code);
        assert.equal(typeof error.message, 'string');
      }
    }
  });

  test('a refresh token renewed twice at once, or retried, answers the same new pair', async () => {
    const user = await service.account('racing');
    const [a, b] = await Promise.all([refresh(user.refresh_token), refresh(user.refresh_token)]);
    assert.equal(a.status, 200, a.text);
    assert.equal(b.status, 200, b.text);
    assert.equal(b.body.refresh_token, a.body.refresh_token);
    assert.equal(b.body.access_token, a.body.access_token);
    const retry = await refresh(user.refresh_token);
    assert.equal(retry.status, 200, retry.text);
    assert.equal(retry.body.refresh_token, a.body.refresh_token);
    assert.equal(retry.body.access_token, a.body.access_token);
    // The session lives on and keeps renewing.
    assert.equal((await service.request('GET', '/auth/v1/user', { token: a.body.access_token })).status, 200);
    const next = await refresh(a.body.refresh_token);
    assert.equal(next.status, 200, next.text);
    assert.notEqual(next.body.refresh_token, a.body.refresh_token);
    assert.equal((await service.request('GET', '/auth/v1/user', { token: next.body.access_token })).status, 200);
  });

  test('a wrong password and an unknown address give the same exact refusal', async () => {
    const user = await service.account('refused');
    for (const [email, password] of [
      [user.email, 'wrong password'],
      ['nobody-here@example.test', user.password],
      ['   ', 'whatever'],
    ]) {
      const res = await sign_in(email, password);
      assert.equal(res.status, 400);
      assert.deepEqual(res.body, { code: 'invalid_credentials', message: 'Invalid login credentials' });
      assert.equal(res.headers.get('x-supabase-api-version'), '2024-01-01');
    }
  });

  test('sign-up refusals', async () => {
    const user = await service.account('taken');
    const cases = [
      [{ email: 'not-an-address', password: 'long enough' }, 400, 'validation_failed'],
      [{ email: `${'a'.repeat(250)}@example.test`, password: 'long enough' }, 400, 'validation_failed'],
      [{ email: 'short@example.test', password: '12345' }, 422, 'weak_password'],
      [{ email: user.email, password: '12345' }, 422, 'weak_password'],
    ];
    for (const [body, status, code] of cases) {
      const res = await service.request('POST', '/auth/v1/signup', { body });
      assert.equal(res.status, status, JSON.stringify(body));
      assert.equal(res.body.code, code);
    }
    // The taken address keeps its password.
    assert.equal((await sign_in(user.email, user.password)).status, 200);
  });

  test('tokens the service did not sign are refused', async () => {
    const user = await service.account('forged');
    const [head, body] = user.access_token.split('.');
    const claims = JSON.parse(Buffer.from(body, 'base64url').toString());
    const other = Buffer.from(JSON.stringify({ ...claims, sub: '00000000-0000-0000-0000-000000000001' })).toString(
      'base64url',
    );
    const forged = `${head}.${other}.${user.access_token.split('.')[2]}`;
    const unsigned = `${Buffer.from('{"alg":"none","typ":"JWT"}').toString('base64url')}.${body}.`;
    for (const token of [forged, unsigned, 'garbage']) {
      assert.equal((await service.request('GET', '/auth/v1/user', { token })).status, 403);
      assert.equal((await service.request('GET', '/rest/v1/profiles?select=*', { token })).status, 401);
    }
  });

  test('requests without the public key are refused', async () => {
    for (const path of ['/auth/v1/user', '/rest/v1/profiles?select=*']) {
      const res = await fetch(service.url + path);
      assert.equal(res.status, 401);
      assert.equal((await res.json()).message, 'Invalid API key');
    }
  });

  test('the signing secret is private to its owner and no password is stored in the clear', async () => {
    const info = await stat(join(dir, 'jwt_secret'));
    assert.equal(info.mode & 0o777, 0o600);
    assert.ok((await readFile(join(dir, 'jwt_secret'), 'utf8')).length >= 32);
    if (database_mode !== 'embedded') return;
    const password = `clear-text-marker-${Date.now()}`;
    const email = `stored-${Date.now()}@example.test`;
    await service.request('POST', '/test/v1/users', { body: { email, password } });
    await service.stop();
    const files = await readdir(join(dir, 'pgdata'), { recursive: true, withFileTypes: true });
    let saw_email = false;
    for (const f of files.filter((e) => e.isFile())) {
      const bytes = await readFile(join(f.parentPath ?? f.path, f.name));
      assert.ok(!bytes.includes(password), `password found in ${f.name}`);
      saw_email ||= bytes.includes(email);
    }
    assert.ok(saw_email, 'the account was written to disk at all');
    service = await start_service({ data_dir: dir });
  });
});

describe('auth with confirmation by link and a short reuse window', () => {
  let dir;
  let service;
  before(async () => {
    dir = await temp_dir();
    service = await start_service({
      data_dir: dir,
      env: { TOVRA_SERVICE_CONFIRM_BY_LINK: '1', TOVRA_SERVICE_REFRESH_REUSE_SECONDS: '1' },
    });
  });
  after(async () => {
    await service?.stop();
    await remove_dir(dir);
  });

  const sign_in = (email, password) =>
    service.request('POST', '/auth/v1/token?grant_type=password', { body: { email, password } });
  const sign_up = (email, password) => service.request('POST', '/auth/v1/signup', { body: { email, password } });
  const refresh = (refresh_token) =>
    service.request('POST', '/auth/v1/token?grant_type=refresh_token', { body: { refresh_token } });
  const links = () => [...service.output().matchAll(/Confirm the new account \S+: (http:\/\/\S+)/g)].map((m) => m[1]);

  test('sign-up, confirmation link, sign-in', async () => {
    const email = `New.User-${Date.now()}@Example.test`;
    const password = 'a long secret 7';
    const up = await service.request('POST', '/auth/v1/signup', { body: { email, password, data: {} } });
    assert.equal(up.status, 200, up.text);
    assert.equal(up.body.email, email.toLowerCase());
    assert.equal(up.body.email_confirmed_at, null);
    assert.equal(up.body.access_token, undefined, 'an unconfirmed account gets no session');

    const early = await sign_in(email, password);
    assert.equal(early.status, 400);
    assert.deepEqual(early.body, { code: 'email_not_confirmed', message: 'Email not confirmed' });

    // The console carries the link in place of an e-mail.
    const link = /Confirm the new account \S+: (http:\/\/\S+)/.exec(service.output())?.[1];
    assert.ok(link, 'confirmation link logged');
    assert.ok(!service.output().includes(email.toLowerCase()), 'the address is not logged');
    assert.equal((await fetch(link)).status, 200);
    assert.equal((await fetch(link)).status, 400, 'a link works once');

    const session = await sign_in(email, password);
    assert.equal(session.status, 200, session.text);
    assert.equal(session.body.token_type, 'bearer');
    assert.equal(session.body.user.id, up.body.id);
    assert.ok(session.body.expires_at > Date.now() / 1000);
  });

  test('a repeat sign-up of an unconfirmed address cannot take it over', async () => {
    const email = `owner-${Date.now()}@example.test`;
    const first = await sign_up(email, 'the owner 1');
    assert.equal(first.status, 200, first.text);
    const owners_link = links().at(-1);
    const repeat = await sign_up(email, 'the intruder 2');
    assert.equal(repeat.status, 200, repeat.text);
    assert.deepEqual(Object.keys(repeat.body).sort(), Object.keys(first.body).sort());
    assert.equal(repeat.body.email_confirmed_at, null);
    assert.notEqual(repeat.body.id, first.body.id);
    const intruders_link = links().at(-1);
    assert.notEqual(intruders_link, owners_link);
    assert.equal((await fetch(owners_link)).status, 200);
    assert.equal((await fetch(intruders_link)).status, 400, 'the other links end with the confirmation');
    assert.equal((await sign_in(email, 'the intruder 2')).body.code, 'invalid_credentials');
    const owner = await sign_in(email, 'the owner 1');
    assert.equal(owner.status, 200, owner.text);
    assert.equal(owner.body.user.id, first.body.id);
  });

  test("the link of the owner's sign-up confirms the owner's password, after a stranger's sign-up", async () => {
    const email = `victim-${Date.now()}@example.test`;
    assert.equal((await sign_up(email, 'the stranger 1')).status, 200);
    assert.equal((await sign_up(email, 'the owner 2')).status, 200);
    assert.equal((await fetch(links().at(-1))).status, 200);
    assert.equal((await sign_in(email, 'the stranger 1')).body.code, 'invalid_credentials');
    assert.equal((await sign_in(email, 'the owner 2')).status, 200);
  });

  test('a repeat sign-up of a confirmed address answers as a new one and changes nothing', async () => {
    const user = await service.account('confirmed');
    const fresh = await sign_up(`fresh-${Date.now()}@example.test`, 'another one 1');
    const repeat = await sign_up(user.email, 'another one 1');
    assert.equal(repeat.status, fresh.status, repeat.text);
    assert.deepEqual(Object.keys(repeat.body).sort(), Object.keys(fresh.body).sort());
    assert.notEqual(repeat.body.id, user.id);
    assert.equal(repeat.body.email_confirmed_at, null);
    assert.equal((await sign_in(user.email, 'another one 1')).body.code, 'invalid_credentials');
    assert.equal((await sign_in(user.email, user.password)).status, 200);
  });

  test('a refresh token used again after the reuse window ends its session', async () => {
    const user = await service.account('reuse');
    const first = await refresh(user.refresh_token);
    assert.equal(first.status, 200);
    assert.equal((await refresh(user.refresh_token)).body.refresh_token, first.body.refresh_token, 'within it');
    await new Promise((r) => setTimeout(r, 1500));
    const again = await refresh(user.refresh_token);
    assert.equal(again.status, 400);
    assert.equal(again.body.code, 'refresh_token_already_used');
    const me = await service.request('GET', '/auth/v1/user', { token: first.body.access_token });
    assert.equal(me.body.code, 'session_not_found');
    assert.equal((await refresh(first.body.refresh_token)).status, 400, 'its successor ended too');
    const unknown = await refresh('made-up');
    assert.equal(unknown.body.code, 'refresh_token_not_found');
  });
});

describe('failed sign-ins are slowed', () => {
  let dir;
  let service;
  before(async () => {
    dir = await temp_dir();
    service = await start_service({ data_dir: dir });
  });
  after(async () => {
    await service?.stop();
    await remove_dir(dir);
  });

  const sign_in = (email, password) =>
    service.request('POST', '/auth/v1/token?grant_type=password', { body: { email, password } });
  const throttled = (res) =>
    res.status === 429 &&
    res.body?.code === 'over_request_rate_limit' &&
    res.body?.message === 'Request rate limit reached' &&
    Number(res.headers.get('retry-after')) > 0;

  test('per address: guesses at once or in a row, then even the right password waits', async () => {
    const target = await service.account('target');
    const other = await service.account('other');
    const guesses = await Promise.all(Array.from({ length: 12 }, (_, i) => sign_in(target.email, `guess ${i}`)));
    const refused = guesses.filter((r) => r.body?.code === 'invalid_credentials');
    assert.equal(refused.length, 5, 'five guesses are checked');
    assert.equal(guesses.filter(throttled).length, 7, guesses.map((r) => r.text).join('\n'));
    assert.ok(throttled(await sign_in(target.email, 'one more')));
    assert.ok(throttled(await sign_in(target.email, target.password)), 'a guess that would be right is not checked');
    // Another address from the same client is not held up.
    assert.equal((await sign_in(other.email, other.password)).status, 200);
  });

  test('per client: guesses spread over many addresses and loopback sources', async () => {
    const user = await service.account('spread');
    let checked = 0;
    let first_throttled = null;
    for (let i = 0; i < 40 && first_throttled === null; i++) {
      // Any local program can pick its source address in 127.0.0.0/8.
      const res = await service.from(`127.0.0.${2 + i}`, 'POST', '/auth/v1/token?grant_type=password', {
        email: `nobody-${i}@example.test`,
        password: 'guess',
      });
      if (throttled(res)) first_throttled = i;
      else if (res.body?.code === 'invalid_credentials') checked += 1;
    }
    // The first test's five refusals count for this client too.
    assert.ok(first_throttled !== null, 'the client was slowed');
    assert.ok(checked >= 20 && checked <= 27, `checked ${checked}`);
    assert.ok(throttled(await sign_in(user.email, user.password)));
  });

  test('sign-ups are paced, whatever loopback source they come from', async () => {
    const answers = await Promise.all(
      Array.from({ length: 30 }, (_, i) =>
        service.from(`127.0.1.${2 + i}`, 'POST', '/auth/v1/signup', {
          email: `storm-${i}-${Date.now()}@example.test`,
          password: 'long enough 1',
        }),
      ),
    );
    const made = answers.filter((r) => r.status === 200).length;
    assert.ok(made >= 20 && made <= 22, `made ${made}`);
    assert.equal(answers.filter(throttled).length, 30 - made, answers.map((r) => r.text).join('\n'));
  });
});

describe('a device the owner signed in from', () => {
  let dir;
  let service;
  before(async () => {
    dir = await temp_dir();
    service = await start_service({ data_dir: dir });
  });
  after(async () => {
    await service?.stop();
    await remove_dir(dir);
  });

  const throttled = (res) => res.status === 429 && res.body?.code === 'over_request_rate_limit';
  const sign_in = (email, password, device) =>
    service.request('POST', '/auth/v1/token?grant_type=password', {
      body: { email, password },
      headers: device === undefined ? {} : { 'X-Tovra-Device': device },
    });

  test("is not locked out by strangers' guesses, on its address or any other", async () => {
    const owner = await service.account('owner');
    const other = await service.account('other');
    const mark = (await sign_in(owner.email, owner.password)).headers.get('x-tovra-device');
    const other_mark = (await sign_in(other.email, other.password)).headers.get('x-tovra-device');
    assert.match(mark ?? '', /^[\w-]{16}\.[\w-]{43}$/);
    // Strangers empty both the owner's address bucket and the one every local caller shares.
    await Promise.all(Array.from({ length: 8 }, (_, i) => sign_in(owner.email, `stranger ${i}`)));
    await Promise.all(Array.from({ length: 30 }, (_, i) => sign_in(`nobody-${i}@example.test`, 'guess')));
    assert.ok(throttled(await sign_in(owner.email, owner.password)), 'without the mark the owner waits');
    for (const forged of [other_mark, `${mark.split('.')[0]}.${'A'.repeat(43)}`, 'x'.repeat(500)]) {
      assert.ok(throttled(await sign_in(owner.email, owner.password, forged)), `refused mark: ${forged}`);
    }
    const signed_in = await sign_in(owner.email, owner.password, mark);
    assert.equal(signed_in.status, 200, signed_in.text);
    assert.equal(signed_in.headers.get('x-tovra-device'), mark, 'the device keeps its mark');
    // Guesses made with the mark are slowed as any others.
    const guesses = await Promise.all(Array.from({ length: 7 }, (_, i) => sign_in(owner.email, `guess ${i}`, mark)));
    assert.equal(guesses.filter((r) => r.body?.code === 'invalid_credentials').length, 5);
    assert.ok(throttled(await sign_in(owner.email, owner.password, mark)));
  });
});
