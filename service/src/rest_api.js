// The REST subset the pages use on the account tables: select lists, eq/neq/gt/gte/lt/lte/is
// filters, order, limit and offset, single-object answers, insert, upsert on a conflict key,
// delete with returned rows, and the Prefer headers. Table and column names are checked
// against the catalogue and quoted; every value goes in as a parameter. Each request runs
// under its caller's role, so row-level security decides which rows it sees.
import { HttpError, read_json_body, send } from './http.js';

export const exposed_tables = ['profiles', 'carbon_savings', 'daily_system_stats'];
const single_object_type = 'application/vnd.pgrst.object+json';
const comparison = { eq: '=', neq: '<>', gt: '>', gte: '>=', lt: '<', lte: '<=' };
const reserved_params = new Set(['select', 'order', 'limit', 'offset', 'on_conflict', 'columns']);
// No filter of the pages comes near these; a deeply nested value overflows the engine's
// parser stack (and stalls the embedded engine), so it never gets there.
const max_filter_chars = 1024;
const max_filter_depth = 32;

function rest_error(status, code, message, details = null, hint = null) {
  return new HttpError(status, { code, details, hint, message });
}

/** Columns and primary key of each exposed table, read once after the migration. */
export async function load_catalogue(db) {
  const { rows } = await db.query(
    `select c.table_name, c.column_name from information_schema.columns c
      where c.table_schema = 'public' and c.table_name = any($1::text[])
      order by c.table_name, c.ordinal_position`,
    [exposed_tables],
  );
  const { rows: keys } = await db.query(
    `select t.relname as table_name, a.attname as column_name
       from pg_index i
       join pg_class t on t.oid = i.indrelid
       join pg_namespace n on n.oid = t.relnamespace
       join pg_attribute a on a.attrelid = t.oid and a.attnum = any(i.indkey)
      where i.indisprimary and n.nspname = 'public' and t.relname = any($1::text[])
      order by array_position(i.indkey::int2[], a.attnum)`,
    [exposed_tables],
  );
  const catalogue = new Map(exposed_tables.map((t) => [t, { columns: [], primary_key: [] }]));
  for (const r of rows) catalogue.get(r.table_name).columns.push(r.column_name);
  for (const k of keys) catalogue.get(k.table_name).primary_key.push(k.column_name);
  return catalogue;
}

function quote(name) {
  return `"${name.replaceAll('"', '""')}"`;
}

function checked_column(table, info, name) {
  const clean = name.trim().replace(/^"(.*)"$/, '$1');
  if (!info.columns.includes(clean)) {
    throw rest_error(400, '42703', `column ${table}.${clean} does not exist`);
  }
  return clean;
}

function select_list(table, info, text) {
  if (text === null || text.trim() === '' || text.trim() === '*') return '*';
  return text
    .split(',')
    .map((c) => quote(checked_column(table, info, c)))
    .join(', ');
}

function order_clause(table, info, text) {
  if (!text) return '';
  const terms = text.split(',').map((term) => {
    const [column, ...mods] = term.split('.');
    let sql = quote(checked_column(table, info, column));
    for (const mod of mods) {
      if (mod === 'asc' || mod === 'desc') sql += ` ${mod}`;
      else if (mod === 'nullsfirst') sql += ' nulls first';
      else if (mod === 'nullslast') sql += ' nulls last';
      else throw rest_error(400, 'PGRST100', `failed to parse order (${term})`);
    }
    return sql;
  });
  return ` order by ${terms.join(', ')}`;
}

function nesting_depth(text) {
  let depth = 0;
  let deepest = 0;
  for (const c of text) {
    if (c === '[' || c === '{' || c === '(') deepest = Math.max(deepest, ++depth);
    else if ((c === ']' || c === '}' || c === ')') && depth > 0) depth -= 1;
  }
  return deepest;
}

function checked_operand(key, op, operand) {
  if (operand.length > max_filter_chars) {
    throw rest_error(
      400,
      'PGRST100',
      `failed to parse filter (${key}=${op}.…): the value is over ${max_filter_chars} characters`,
    );
  }
  if (nesting_depth(operand) > max_filter_depth) {
    throw rest_error(
      400,
      'PGRST100',
      `failed to parse filter (${key}=${op}.…): the value is nested over ${max_filter_depth} levels`,
    );
  }
  return operand;
}

function where_clause(table, info, params, values) {
  const conditions = [];
  for (const [key, value] of params) {
    if (reserved_params.has(key)) continue;
    const column = quote(checked_column(table, info, key));
    const dot = value.indexOf('.');
    const op = dot < 0 ? value : value.slice(0, dot);
    const operand = dot < 0 ? '' : value.slice(dot + 1);
    if (op in comparison) {
      values.push(checked_operand(key, op, operand));
      conditions.push(`${column} ${comparison[op]} $${values.length}`);
    } else if (op === 'is' && ['null', 'true', 'false'].includes(operand.toLowerCase())) {
      conditions.push(`${column} is ${operand.toLowerCase()}`);
    } else {
      throw rest_error(400, 'PGRST100', `failed to parse filter (${value})`);
    }
  }
  return conditions.length ? ` where ${conditions.join(' and ')}` : '';
}

function whole_number(text, name) {
  if (text === null) return null;
  if (!/^\d+$/.test(text)) throw rest_error(400, 'PGRST100', `failed to parse ${name} (${text})`);
  return Number(text);
}

function prefer(req) {
  const out = {};
  const raw = req.headers.prefer;
  const items = (Array.isArray(raw) ? raw.join(',') : (raw ?? '')).split(',');
  for (const item of items) {
    const [k, v] = item.trim().split('=');
    if (k) out[k.trim()] = (v ?? '').trim();
  }
  return out;
}

function wants_single(req) {
  return (req.headers.accept ?? '').split(',').some((a) => a.trim().startsWith(single_object_type));
}

const status_of_sql_state = {
  23505: 409,
  23503: 409,
  '42P01': 404,
  42883: 404,
};

/** PostgreSQL errors as the REST answer carries them. */
function database_error(e, role) {
  const code = typeof e.code === 'string' ? e.code : '';
  // Class 54: a value over one of the engine's limits (an index row, nesting), the caller's fault.
  let status = status_of_sql_state[code] ?? (/^(22|23|42|54)/.test(code) ? 400 : 500);
  if (code === '42501') status = role === 'anon' ? 401 : 403;
  if (status === 500) console.error('[account-service] database error:', e.message);
  return new HttpError(status, {
    code,
    details: e.detail ?? null,
    hint: e.hint ?? null,
    message: status === 500 && !code ? 'Internal error' : e.message,
  });
}

function content_range(count) {
  return count === 0 ? '*/*' : `0-${count - 1}/*`;
}

export function rest_api({ db, catalogue }) {
  // A request that asks for one object and does not get exactly one row is refused inside
  // its transaction, so a write that would answer 406 is rolled back.
  async function run(req, caller, sql, values) {
    try {
      return await db.as_request(caller.role, caller.claims, async (query) => {
        const { rows } = await query(sql, values);
        const result = JSON.parse(rows[0].body);
        if (wants_single(req) && result.length !== 1) {
          throw rest_error(
            406,
            'PGRST116',
            'JSON object requested, multiple (or no) rows returned',
            `The result contains ${result.length} rows`,
          );
        }
        return result;
      });
    } catch (e) {
      if (e instanceof HttpError) throw e;
      throw database_error(e, caller.role);
    }
  }

  function answer(req, res, status, rows, return_rows) {
    if (wants_single(req)) {
      send(res, status, rows[0], { 'Content-Range': content_range(1) });
      return;
    }
    if (!return_rows) {
      send(res, status === 200 ? 204 : status, null, { 'Content-Range': content_range(rows.length) });
      return;
    }
    send(res, status, rows, { 'Content-Range': content_range(rows.length) });
  }

  async function read(req, res, table, info, url, caller) {
    const values = [];
    const params = url.searchParams;
    const cols = select_list(table, info, params.get('select'));
    const limit = whole_number(params.get('limit'), 'limit');
    const offset = whole_number(params.get('offset'), 'offset');
    let sql = `select ${cols} from public.${quote(table)}${where_clause(table, info, params, values)}`;
    sql += order_clause(table, info, params.get('order'));
    if (limit !== null) sql += ` limit ${limit}`;
    if (offset !== null) sql += ` offset ${offset}`;
    const rows = await run(
      req,
      caller,
      `select coalesce(json_agg(t), '[]'::json)::text as body from (${sql}) t`,
      values,
    );
    answer(req, res, 200, rows, true);
  }

  async function insert(req, res, table, info, url, caller) {
    const body = await read_json_body(req);
    const records = Array.isArray(body) ? body : [body];
    if (records.length === 0 || records.some((r) => typeof r !== 'object' || r === null || Array.isArray(r))) {
      throw rest_error(400, 'PGRST102', 'All object keys must match');
    }
    const params = url.searchParams;
    const named = params.get('columns');
    const names = named ? named.split(',') : [...new Set(records.flatMap((r) => Object.keys(r)))];
    const columns = names.map((c) => checked_column(table, info, c));
    if (columns.length === 0) throw rest_error(400, 'PGRST102', 'Empty or invalid json');
    const prefs = prefer(req);
    const list = columns.map(quote).join(', ');
    let sql = `insert into public.${quote(table)} (${list})
      select ${list} from json_populate_recordset(null::public.${quote(table)}, $1::json)`;
    const resolution = prefs.resolution;
    if (resolution === 'merge-duplicates' || resolution === 'ignore-duplicates') {
      const on_conflict = params.get('on_conflict');
      const keys = on_conflict ? on_conflict.split(',').map((c) => checked_column(table, info, c)) : info.primary_key;
      const updates = columns.filter((c) => !keys.includes(c));
      sql += ` on conflict (${keys.map(quote).join(', ')})`;
      sql +=
        resolution === 'ignore-duplicates' || updates.length === 0
          ? ' do nothing'
          : ` do update set ${updates.map((c) => `${quote(c)} = excluded.${quote(c)}`).join(', ')}`;
    }
    const return_rows = prefs.return === 'representation';
    const returning = return_rows ? select_list(table, info, params.get('select')) : '1 as one';
    const rows = await run(
      req,
      caller,
      `with r as (${sql} returning ${returning}) select coalesce(json_agg(r), '[]'::json)::text as body from r`,
      [JSON.stringify(records)],
    );
    answer(req, res, 201, rows, return_rows);
  }

  async function remove(req, res, table, info, url, caller) {
    const values = [];
    const params = url.searchParams;
    const prefs = prefer(req);
    const return_rows = prefs.return === 'representation';
    const returning = return_rows ? select_list(table, info, params.get('select')) : '1 as one';
    const sql = `delete from public.${quote(table)}${where_clause(table, info, params, values)} returning ${returning}`;
    const rows = await run(
      req,
      caller,
      `with r as (${sql}) select coalesce(json_agg(r), '[]'::json)::text as body from r`,
      values,
    );
    answer(req, res, 200, rows, return_rows);
  }

  const handlers = { GET: read, POST: insert, DELETE: remove };

  return async function handle(req, res, path, url, caller) {
    const table = path.replace(/^\//, '');
    const info = catalogue.get(table);
    if (!info) {
      throw rest_error(404, 'PGRST205', `Could not find the table 'public.${table}' in the schema cache`);
    }
    const handler = handlers[req.method];
    if (!handler) throw rest_error(405, 'PGRST117', `Unsupported HTTP method: ${req.method}`);
    await handler(req, res, table, info, url, caller);
  };
}
