// The PostgreSQL engine behind the service: PGlite embedded in this process (the
// default), or a PostgreSQL server through node-postgres. Both offer the same three
// calls; `as_request` runs a request's statements in one transaction under the request's
// role and claims, so row-level security applies to every statement.
import { fsyncSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';

const sql_dir = new URL('../sql/', import.meta.url);
const request_roles = new Set(['anon', 'authenticated']);

async function request_setup(query, role, claims) {
  if (!request_roles.has(role)) throw new Error(`not a request role: ${role}`);
  // The role is one of two fixed names; the claims go in as a parameter.
  await query(`set local role ${role}`);
  await query("select set_config('request.jwt.claims', $1, true), set_config('TimeZone', 'UTC', true)", [
    JSON.stringify(claims),
  ]);
}

/** Adds `as_request`: a transaction under the request's role and claims. */
function with_requests(db) {
  db.as_request = (role, claims, fn) =>
    db.transaction(async (query) => {
      await request_setup(query, role, claims);
      return fn(query);
    });
  return db;
}

/**
 * PGlite as it comes never reaches the disk's platter: it starts PostgreSQL with fsync
 * off, and its Node file system makes fsync a no-op. With fsync on, the WAL flushed with
 * fsync() and that call passed to the real file, a commit is on disk before it is answered.
 */
async function durable_pglite(dir) {
  const { PGlite } = await import('@electric-sql/pglite');
  const { NodeFS } = await import('@electric-sql/pglite/nodefs');
  class SyncedNodeFS extends NodeFS {
    async init(pg, opts) {
      const out = await super.init(pg, opts);
      const sync_files = (mod) => {
        const nodefs = mod.NODEFS;
        if (!nodefs?.stream_ops || typeof nodefs.tryFSOperation !== 'function') {
          throw new Error('the embedded engine has no file system to sync: commits would not be durable');
        }
        nodefs.stream_ops.fsync = (stream) =>
          nodefs.tryFSOperation(() => {
            fsyncSync(stream.nfd);
            return 0;
          });
        // The engine unpacks its first database with chmod 0666, past the umask: its files
        // stay the owner's alone whatever mode it asks for.
        if (typeof nodefs.doSetAttr !== 'function') {
          throw new Error('the embedded engine has no file system to keep private');
        }
        const set_attributes = nodefs.doSetAttr.bind(nodefs);
        nodefs.doSetAttr = (target, node, attr, ...rest) =>
          set_attributes(target, node, attr.mode === undefined ? attr : { ...attr, mode: attr.mode & ~0o077 }, ...rest);
      };
      out.emscriptenOpts.preRun = [...(out.emscriptenOpts.preRun ?? []), sync_files];
      return out;
    }
  }
  // fdatasync() stays a no-op in the engine's system layer; fsync() is the one that syncs.
  const params = [...PGlite.defaultStartParams.filter((p) => p !== '-F'), '-c', 'wal_sync_method=fsync'];
  const db = new PGlite({ fs: new SyncedNodeFS(dir), startParams: params });
  await db.waitReady;
  return db;
}

async function open_embedded(data_dir) {
  const db = await durable_pglite(join(data_dir, 'pgdata'));
  // One PGlite instance is one connection: transactions are serialised by PGlite, and
  // every statement of a transaction must go through its own handle.
  return with_requests({
    kind: 'embedded',
    async query(sql, params = []) {
      return { rows: (await db.query(sql, params)).rows };
    },
    async exec(script) {
      await db.exec(script);
    },
    async transaction(fn) {
      return db.transaction(async (tx) =>
        fn(async (sql, params = []) => ({ rows: (await tx.query(sql, params)).rows })),
      );
    },
    async close() {
      await db.close();
    },
  });
}

async function open_server(database_url) {
  const pg = (await import('pg')).default;
  // Without a URL node-postgres takes the standard PG* environment variables.
  const pool = new pg.Pool(database_url ? { connectionString: database_url, max: 8 } : { max: 8 });
  pool.on('error', (e) => console.error('[account-service] database connection error:', e.message));
  const db = with_requests({
    kind: 'server',
    async query(sql, params = []) {
      return { rows: (await pool.query(sql, params)).rows };
    },
    async exec(script) {
      await pool.query(script);
    },
    async transaction(fn) {
      const client = await pool.connect();
      try {
        await client.query('begin');
        const result = await fn(async (sql, params = []) => ({ rows: (await client.query(sql, params)).rows }));
        await client.query('commit');
        return result;
      } catch (e) {
        await client.query('rollback').catch(() => {});
        throw e;
      } finally {
        client.release();
      }
    },
    async close() {
      await pool.end();
    },
  });
  await db.query('select 1');
  return db;
}

/** Applies the account tables and the service's own tables; both scripts are idempotent. */
async function migrate(db) {
  for (const name of ['001_account_tables.sql', 'local_accounts.sql']) {
    const script = await readFile(new URL(name, sql_dir), 'utf8');
    if (db.kind === 'server') {
      // Two services starting on one server must not interleave the scripts. Without
      // parameters node-postgres sends the script as one simple query.
      await db.transaction(async (query) => {
        await query("select pg_advisory_xact_lock(hashtext('tovra-account-service-migration'))");
        await query(script);
      });
    } else {
      await db.exec(script);
    }
  }
}

export async function open_database(config) {
  const db =
    config.database === 'server' ? await open_server(config.database_url) : await open_embedded(config.data_dir);
  try {
    await migrate(db);
  } catch (e) {
    await db.close().catch(() => {});
    throw e;
  }
  return db;
}
