// Test-only endpoints: confirm an account, create one, seed and read rows. Mounted only
// when TOVRA_SERVICE_TEST_ENDPOINTS is set, and answered only to loopback callers. They
// run as the service's own role, past row-level security, which is what seeding needs.
import { create_user, normalise_email, user_json } from './auth_api.js';
import { HttpError, read_json_body, send } from './http.js';
import { exposed_tables } from './rest_api.js';

export function test_api({ db, catalogue }) {
  function table_of(path) {
    const table = path.split('/')[2] ?? '';
    if (!exposed_tables.includes(table)) throw new HttpError(404, { message: `unknown table ${table}` });
    return table;
  }

  return {
    'POST /confirm': async (req, res) => {
      const body = (await read_json_body(req)) ?? {};
      const { rows } = await db.query(
        `update local_auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()),
                confirmation_token_hash = null, updated_at = now()
          where email = $1 returning id`,
        [normalise_email(body.email)],
      );
      if (rows.length === 0) throw new HttpError(404, { message: 'no such account' });
      await db.query('delete from local_auth.signup_links where user_id = $1', [rows[0].id]);
      send(res, 200, { id: rows[0].id });
    },
    'POST /users': async (req, res) => {
      const body = (await read_json_body(req)) ?? {};
      if (typeof body.password !== 'string' || body.password === '') {
        throw new HttpError(400, { message: 'password is required' });
      }
      const { row } = await create_user(db, normalise_email(body.email), body.password, body.confirmed !== false);
      if (!row) throw new HttpError(409, { message: 'account exists' });
      send(res, 201, user_json(row));
    },
    'POST /rows': async (req, res, path) => {
      const table = table_of(path);
      const body = await read_json_body(req);
      const records = Array.isArray(body) ? body : [body];
      const columns = [...new Set(records.flatMap((r) => Object.keys(r ?? {})))];
      const info = catalogue.get(table);
      for (const c of columns) {
        if (!info.columns.includes(c)) throw new HttpError(400, { message: `unknown column ${c}` });
      }
      const list = columns.map((c) => `"${c}"`).join(', ');
      const { rows } = await db.query(
        `with r as (insert into public."${table}" (${list})
           select ${list} from json_populate_recordset(null::public."${table}", $1::json) returning *)
         select coalesce(json_agg(r), '[]'::json)::text as body from r`,
        [JSON.stringify(records)],
      );
      send(res, 201, rows[0].body);
    },
    'GET /rows': async (req, res, path) => {
      const table = table_of(path);
      const { rows } = await db.query(
        `select coalesce(json_agg(t), '[]'::json)::text as body from public."${table}" t`,
      );
      send(res, 200, rows[0].body);
    },
  };
}
