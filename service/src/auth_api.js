// The auth endpoints the pages' client uses: sign-up, the password and refresh-token
// grants, the current user, logout, and the confirmation link of a new account.
import { randomUUID } from 'node:crypto';
import { HttpError, bearer_token, client_key, read_json_body, send } from './http.js';
import {
  burn_password_time,
  device_mark,
  device_of,
  digest,
  hash_password,
  open_sealed,
  random_token,
  seal,
  sign_jwt,
  verify_jwt,
  verify_password,
} from './secrets.js';
import { SignInThrottle, SignUpThrottle } from './throttle.js';

export const api_version_headers = { 'X-Supabase-Api-Version': '2024-01-01' };
const min_password_length = 6;
const confirmation_valid_hours = 24;
const email_pattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
// The longest address mail can carry; a longer one would not fit the address index either.
const max_email_length = 254;

function auth_error(status, code, message) {
  return new HttpError(status, { code, message }, api_version_headers);
}

function rate_limited(retry_after_s) {
  return new HttpError(
    429,
    { code: 'over_request_rate_limit', message: 'Request rate limit reached' },
    { ...api_version_headers, 'Retry-After': String(retry_after_s) },
  );
}

const invalid_credentials = () => auth_error(400, 'invalid_credentials', 'Invalid login credentials');
const token_not_found = () =>
  auth_error(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');

function iso(value) {
  if (value === null || value === undefined) return null;
  return (value instanceof Date ? value : new Date(value)).toISOString();
}

export function user_json(row) {
  const confirmed = iso(row.email_confirmed_at);
  return {
    id: row.id,
    aud: 'authenticated',
    role: 'authenticated',
    email: row.email,
    email_confirmed_at: confirmed,
    confirmed_at: confirmed,
    confirmation_sent_at: iso(row.confirmation_sent_at),
    last_sign_in_at: iso(row.last_sign_in_at),
    phone: '',
    app_metadata: { provider: 'email', providers: ['email'] },
    user_metadata: {},
    identities: [],
    created_at: iso(row.created_at),
    updated_at: iso(row.updated_at),
    is_anonymous: false,
  };
}

const user_columns =
  'id, email, password_hash, email_confirmed_at, confirmation_sent_at, last_sign_in_at, created_at, updated_at';

export function normalise_email(email) {
  return typeof email === 'string' ? email.trim().toLowerCase() : '';
}

// Sign-ups of one address waiting for confirmation keep this many links; older ones lapse.
const max_signup_links = 10;

/** Adds the confirmation link of one sign-up, carrying the password it asked for. */
async function add_signup_link(query, user_id, password_hash) {
  const token = random_token();
  await query('insert into local_auth.signup_links (token_hash, user_id, password_hash) values ($1, $2, $3)', [
    digest(token),
    user_id,
    password_hash,
  ]);
  await query(
    `delete from local_auth.signup_links where user_id = $1 and token_hash not in
       (select token_hash from local_auth.signup_links where user_id = $1 order by sent_at desc limit $2)`,
    [user_id, max_signup_links],
  );
  return token;
}

/**
 * Creates an account; the test endpoints use this too. Returns the row and, when
 * unconfirmed, its link token; the row is null when the address has an account already,
 * which keeps its password whatever this one asked for. `password_hash` is this sign-up's.
 */
export async function create_user(db, email, password, confirmed) {
  const password_hash = await hash_password(password);
  return db.transaction(async (query) => {
    const { rows } = await query(
      `insert into local_auth.users (email, password_hash, email_confirmed_at, confirmation_sent_at)
       values ($1, $2, case when $3 then now() end, case when $3 then null else now() end)
       on conflict (email) do nothing
       returning ${user_columns}`,
      [email, password_hash, confirmed],
    );
    const row = rows[0] ?? null;
    const token = row && !confirmed ? await add_signup_link(query, row.id, password_hash) : null;
    return { row, token, password_hash };
  });
}

/** Another link for an account not confirmed yet; null when the account is confirmed. */
async function renew_confirmation(db, email, password_hash) {
  return db.transaction(async (query) => {
    const { rows } = await query(
      `update local_auth.users set confirmation_sent_at = now()
        where email = $1 and email_confirmed_at is null returning id`,
      [email],
    );
    if (rows.length !== 1) return null;
    return { id: rows[0].id, token: await add_signup_link(query, rows[0].id, password_hash) };
  });
}

/** What a sign-up of a new account answers, for an address that has one already. */
function stand_in_user(email, confirmed) {
  const now = new Date();
  return {
    id: randomUUID(),
    email,
    email_confirmed_at: confirmed ? now : null,
    confirmation_sent_at: confirmed ? null : now,
    last_sign_in_at: null,
    created_at: now,
    updated_at: now,
  };
}

export function auth_api({
  db,
  config,
  secret,
  public_url,
  throttle = new SignInThrottle(),
  signup_throttle = new SignUpThrottle(),
}) {
  /** A new access and refresh token; `query` is a transaction's when inside one. */
  async function issue_session(user, session_id = null, query = db.query) {
    let sid = session_id;
    if (sid === null) {
      const { rows } = await query('insert into local_auth.sessions (user_id) values ($1) returning id', [user.id]);
      sid = rows[0].id;
    }
    const refresh_token = random_token(24);
    await query('insert into local_auth.refresh_tokens (token_hash, session_id) values ($1, $2)', [
      digest(refresh_token),
      sid,
    ]);
    const now = Math.floor(Date.now() / 1000);
    const expires_at = now + config.access_token_seconds;
    const access_token = sign_jwt(
      {
        iss: `${public_url()}/auth/v1`,
        sub: user.id,
        aud: 'authenticated',
        exp: expires_at,
        iat: now,
        email: user.email,
        phone: '',
        app_metadata: { provider: 'email', providers: ['email'] },
        user_metadata: {},
        role: 'authenticated',
        aal: 'aal1',
        amr: [{ method: 'password', timestamp: now }],
        session_id: sid,
        is_anonymous: false,
      },
      secret,
    );
    return {
      access_token,
      token_type: 'bearer',
      expires_in: config.access_token_seconds,
      expires_at,
      refresh_token,
      user: user_json(user),
    };
  }

  /** Whether the session a token was issued for still exists: a log-out ends its tokens. */
  async function session_is_live(claims) {
    const { session_id, sub } = claims;
    if (typeof session_id !== 'string' || typeof sub !== 'string') return false;
    const { rows } = await db.query('select user_id from local_auth.sessions where id = $1', [session_id]);
    return rows.length === 1 && rows[0].user_id === sub;
  }

  /** The user and session of a request's bearer token, as the /user endpoint checks them. */
  async function authenticated_user(req) {
    const token = bearer_token(req);
    if (!token || token === config.public_key) {
      throw auth_error(401, 'no_authorization', 'This endpoint requires a valid Bearer token');
    }
    const checked = verify_jwt(token, secret);
    if (checked.error) throw auth_error(403, 'bad_jwt', checked.error);
    const { sub, session_id } = checked.claims;
    if (!(await session_is_live(checked.claims))) {
      throw auth_error(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
    }
    const { rows } = await db.query(`select ${user_columns} from local_auth.users where id = $1`, [sub]);
    if (rows.length === 0) throw auth_error(403, 'user_not_found', 'User from sub claim in JWT does not exist');
    return { user: rows[0], session_id };
  }

  async function signup(req, res) {
    const body = (await read_json_body(req)) ?? {};
    const email = normalise_email(body.email);
    const password = typeof body.password === 'string' ? body.password : '';
    if (email.length > max_email_length || !email_pattern.test(email)) {
      throw auth_error(400, 'validation_failed', 'Unable to validate email address: invalid format');
    }
    if (password.length < min_password_length) {
      throw new HttpError(
        422,
        {
          code: 'weak_password',
          message: `Password should be at least ${min_password_length} characters.`,
          weak_password: { reasons: ['length'] },
        },
        api_version_headers,
      );
    }
    const paced = signup_throttle.attempt(client_key(req.socket.remoteAddress));
    if (paced.retry_after_s) throw rate_limited(paced.retry_after_s);
    const confirmed = !config.confirm_by_link;
    const { row, token, password_hash } = await create_user(db, email, password, confirmed);
    // Confirmed at once, a taken address is said to be taken, as the hosted service does: the
    // page can then tell a wrong password from a missing account.
    if (!row && confirmed) throw auth_error(422, 'user_already_exists', 'User already registered');
    // Sign-up never signs in. With links, an address that has an account gets the answer a
    // new one would, so the answer tells nobody which addresses have accounts.
    let link = row && token ? { id: row.id, token } : null;
    if (!row) link = await renew_confirmation(db, email, password_hash);
    if (link) {
      // The local stand-in for the verification e-mail.
      console.log(
        `[account-service] Confirm the new account ${link.id}: ${public_url()}/auth/v1/verify?type=signup&token=${link.token}`,
      );
    }
    send(res, 200, user_json(row ?? stand_in_user(email, confirmed)), api_version_headers);
  }

  async function password_grant(req, body, res) {
    const email = normalise_email(body.email);
    const password = typeof body.password === 'string' ? body.password : '';
    const device = device_of(secret, email, req.headers['x-tovra-device']);
    const attempt = throttle.attempt(email, client_key(req.socket.remoteAddress), device);
    if (attempt.retry_after_s) throw rate_limited(attempt.retry_after_s);
    const { rows } = await db.query(`select ${user_columns} from local_auth.users where email = $1`, [email]);
    const user = rows[0];
    if (!user) {
      await burn_password_time(password);
      throw invalid_credentials();
    }
    if (!(await verify_password(password, user.password_hash))) throw invalid_credentials();
    attempt.give_back();
    // Told only to someone who knows the password.
    if (!user.email_confirmed_at) throw auth_error(400, 'email_not_confirmed', 'Email not confirmed');
    const { rows: updated } = await db.query(
      `update local_auth.users set last_sign_in_at = now() where id = $1 returning ${user_columns}`,
      [user.id],
    );
    send(res, 200, await issue_session(updated[0]), {
      ...api_version_headers,
      'X-Tovra-Device': device_mark(secret, email, device ?? undefined),
    });
  }

  // Within the reuse window, a token renewed already answers the pair it was renewed into,
  // kept sealed with a key only the token itself opens.
  async function renewed_again(query, token, hash) {
    const { rows } = await query(
      `select session_id, successor, revoked_at > now() - make_interval(secs => $2) as recent
         from local_auth.refresh_tokens where token_hash = $1`,
      [hash, config.refresh_reuse_seconds],
    );
    if (rows.length === 0) {
      return { refusal: token_not_found() };
    }
    const again = rows[0].recent && rows[0].successor ? open_sealed(secret, token, rows[0].successor) : null;
    if (again) return { session: again };
    // A used token presented again may be a stolen copy: the whole session ends.
    await query('delete from local_auth.sessions where id = $1', [rows[0].session_id]);
    return { refusal: auth_error(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used') };
  }

  async function refresh_grant(body, res) {
    const token = typeof body.refresh_token === 'string' ? body.refresh_token : '';
    const hash = digest(token);
    // Taking the token is one statement, so of two racing renewals one wins; the other
    // waits for its commit and then finds the answer it sealed.
    const outcome = await db.transaction(async (query) => {
      const { rows } = await query(
        `update local_auth.refresh_tokens set revoked = true, revoked_at = now()
          where token_hash = $1 and not revoked returning session_id`,
        [hash],
      );
      if (rows.length === 0) return renewed_again(query, token, hash);
      const session_id = rows[0].session_id;
      const { rows: users } = await query(
        `select ${user_columns.replace(/(\w+)/g, 'u.$1')} from local_auth.sessions s
           join local_auth.users u on u.id = s.user_id where s.id = $1`,
        [session_id],
      );
      if (users.length === 0) {
        return { refusal: token_not_found() };
      }
      const session = await issue_session(users[0], session_id, query);
      await query('update local_auth.refresh_tokens set successor = $2 where token_hash = $1', [
        hash,
        seal(secret, token, session),
      ]);
      return { session };
    });
    if (outcome.refusal) throw outcome.refusal;
    send(res, 200, outcome.session, api_version_headers);
  }

  async function token(req, res, url) {
    const body = (await read_json_body(req)) ?? {};
    const grant = url.searchParams.get('grant_type');
    if (grant === 'password') return password_grant(req, body, res);
    if (grant === 'refresh_token') return refresh_grant(body, res);
    throw auth_error(400, 'validation_failed', 'unsupported_grant_type');
  }

  async function user(req, res) {
    const { user: row } = await authenticated_user(req);
    send(res, 200, user_json(row), api_version_headers);
  }

  async function logout(req, res, url) {
    const { user: row, session_id } = await authenticated_user(req);
    const scope = url.searchParams.get('scope') ?? 'global';
    if (scope === 'local') {
      await db.query('delete from local_auth.sessions where id = $1', [session_id]);
    } else if (scope === 'others') {
      await db.query('delete from local_auth.sessions where user_id = $1 and id <> $2', [row.id, session_id]);
    } else if (scope === 'global') {
      await db.query('delete from local_auth.sessions where user_id = $1', [row.id]);
    } else {
      throw auth_error(400, 'validation_failed', 'Unsupported logout scope');
    }
    send(res, 204, null, api_version_headers);
  }

  // A link confirms the address with the password of the sign-up that sent it, and ends the
  // other links. A link made before links carried a password confirms the stored one.
  async function confirm_link(token) {
    const hash = digest(token);
    return db.transaction(async (query) => {
      const { rows: links } = await query(
        `delete from local_auth.signup_links
          where token_hash = $1 and sent_at > now() - make_interval(hours => $2)
          returning user_id, password_hash`,
        [hash, confirmation_valid_hours],
      );
      const { rows } =
        links.length === 1
          ? await query(
              `update local_auth.users
                  set email_confirmed_at = now(), password_hash = $2, confirmation_token_hash = null,
                      updated_at = now()
                where id = $1 and email_confirmed_at is null
                returning id`,
              [links[0].user_id, links[0].password_hash],
            )
          : await query(
              `update local_auth.users
                  set email_confirmed_at = now(), confirmation_token_hash = null, updated_at = now()
                where confirmation_token_hash = $1
                  and confirmation_sent_at > now() - make_interval(hours => $2)
                returning id`,
              [hash, confirmation_valid_hours],
            );
      if (rows.length === 1) await query('delete from local_auth.signup_links where user_id = $1', [rows[0].id]);
      return rows;
    });
  }

  async function verify(req, res, url) {
    const rows = await confirm_link(url.searchParams.get('token') ?? '');
    const ok = rows.length === 1;
    const text = ok
      ? 'Your e-mail address is confirmed. You can sign in to Tovra now.'
      : 'This confirmation link is invalid or has expired.';
    send(res, ok ? 200 : 400, `<!doctype html><meta charset="utf-8"><title>Tovra</title><p>${text}</p>`, {
      'Content-Type': 'text/html; charset=utf-8',
    });
  }

  return {
    authenticated_user,
    session_is_live,
    routes: {
      'POST /signup': signup,
      'POST /token': token,
      'GET /user': user,
      'POST /logout': logout,
      'GET /verify': verify,
    },
  };
}
