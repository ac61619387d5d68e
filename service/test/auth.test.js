import assert from 'node:assert/strict';
import { readdir, readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { database_mode, remove_dir, start_service, temp_dir } from './harness.js';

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

  test('sign-up, confirmation link, sign-in, user, refresh and logout', async () => {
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

    const me = await service.request('GET', '/auth/v1/user', { token: session.body.access_token });
    assert.equal(me.status, 200);
    assert.equal(me.body.id, up.body.id);
    assert.equal(me.body.email, email.toLowerCase());
    assert.ok(me.body.created_at);

    const renewed = await service.request('POST', '/auth/v1/token?grant_type=refresh_token', {
      body: { refresh_token: session.body.refresh_token },
    });
    assert.equal(renewed.status, 200, renewed.text);
    assert.notEqual(renewed.body.refresh_token, session.body.refresh_token);
    assert.equal((await service.request('GET', '/auth/v1/user', { token: renewed.body.access_token })).status, 200);

    const out = await service.request('POST', '/auth/v1/logout?scope=global', { token: renewed.body.access_token });
    assert.equal(out.status, 204);
    const gone = await service.request('GET', '/auth/v1/user', { token: renewed.body.access_token });
    assert.equal(gone.status, 403);
    assert.equal(gone.body.code, 'session_not_found');
    const dead = await service.request('POST', '/auth/v1/token?grant_type=refresh_token', {
      body: { refresh_token: renewed.body.refresh_token },
    });
    assert.equal(dead.status, 400);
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
      [{ email: 'short@example.test', password: '12345' }, 422, 'weak_password'],
      [{ email: user.email, password: 'another one 1' }, 422, 'user_already_exists'],
    ];
    for (const [body, status, code] of cases) {
      const res = await service.request('POST', '/auth/v1/signup', { body });
      assert.equal(res.status, status, JSON.stringify(body));
      assert.equal(res.body.code, code);
    }
    // The taken address keeps its password.
    assert.equal((await sign_in(user.email, user.password)).status, 200);
  });

  test('a refresh token used twice ends its session', async () => {
    const user = await service.account('reuse');
    const first = await service.request('POST', '/auth/v1/token?grant_type=refresh_token', {
      body: { refresh_token: user.refresh_token },
    });
    assert.equal(first.status, 200);
    const again = await service.request('POST', '/auth/v1/token?grant_type=refresh_token', {
      body: { refresh_token: user.refresh_token },
    });
    assert.equal(again.status, 400);
    assert.equal(again.body.code, 'refresh_token_already_used');
    const me = await service.request('GET', '/auth/v1/user', { token: first.body.access_token });
    assert.equal(me.body.code, 'session_not_found');
    const unknown = await service.request('POST', '/auth/v1/token?grant_type=refresh_token', {
      body: { refresh_token: 'made-up' },
    });
    assert.equal(unknown.body.code, 'refresh_token_not_found');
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
