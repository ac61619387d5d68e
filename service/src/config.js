// The service's settings, all from the environment. Nothing secret has a built-in value:
// the token-signing secret is generated in the data folder on first start.
import { homedir } from 'node:os';
import { join } from 'node:path';

// Below Linux's range of ports for outgoing connections (32768-60999), where a client socket
// left in TIME-WAIT can keep the service from starting, and not a well-known port.
export const default_port = 27630;
// The public key only identifies the project to the service; it grants nothing an
// anonymous caller could not do without it.
export const default_public_key = 'tovra-local-public-key';

// The origins the app's webview serves its pages from: its own scheme on Linux, and on Windows
// the name the webview intercepts (it never reaches the network).
const app_origins = ['tovra://localhost', 'http://tovra.localhost'];
// Pages served from loopback by a development server or a test's browser; allowed only
// when asked for, since any local program can serve a page there.
const development_origins = ['http://127.0.0.1:*', 'http://localhost:*'];

function flag(value) {
  return value === '1' || value === 'true' || value === 'yes';
}

function port_setting(value) {
  if (value === undefined || value === '') return default_port;
  const port = Number(value);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    throw new Error(`TOVRA_SERVICE_PORT is not a port number: ${value}`);
  }
  return port;
}

function whole_number(value, fallback, name, least) {
  if (value === undefined || value === '') return fallback;
  const n = Number(value);
  if (!Number.isInteger(n) || n < least) {
    throw new Error(`${name} is not a ${least > 0 ? 'positive' : 'non-negative'} whole number`);
  }
  return n;
}

function origin_list(env) {
  const listed = env.TOVRA_SERVICE_ALLOWED_ORIGINS
    ? env.TOVRA_SERVICE_ALLOWED_ORIGINS.split(',')
        .map((o) => o.trim())
        .filter(Boolean)
    : app_origins;
  return flag(env.TOVRA_SERVICE_DEVELOPMENT_ORIGINS) ? [...listed, ...development_origins] : listed;
}

export function default_data_dir(env = process.env) {
  const data_home = env.XDG_DATA_HOME || join(env.HOME || homedir(), '.local', 'share');
  return join(data_home, 'tovra', 'account-service');
}

export function load_config(env = process.env) {
  const database = env.TOVRA_SERVICE_DATABASE || 'embedded';
  if (database !== 'embedded' && database !== 'server') {
    throw new Error('TOVRA_SERVICE_DATABASE must be "embedded" or "server"');
  }
  return {
    host: env.TOVRA_SERVICE_HOST || '127.0.0.1',
    port: port_setting(env.TOVRA_SERVICE_PORT),
    data_dir: env.TOVRA_SERVICE_DATA_DIR || default_data_dir(env),
    // "server": a PostgreSQL server given by TOVRA_SERVICE_DATABASE_URL, or by the
    // standard PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE variables.
    database,
    database_url: env.TOVRA_SERVICE_DATABASE_URL || '',
    public_key: env.TOVRA_SERVICE_PUBLIC_KEY || default_public_key,
    // The address put into confirmation links; the listening address when unset.
    public_url: env.TOVRA_SERVICE_PUBLIC_URL || '',
    // The service cannot send e-mail: new accounts are confirmed at once unless a
    // confirmation link (printed in the log) is asked for.
    confirm_by_link: flag(env.TOVRA_SERVICE_CONFIRM_BY_LINK),
    test_endpoints: flag(env.TOVRA_SERVICE_TEST_ENDPOINTS),
    allowed_origins: origin_list(env),
    access_token_seconds: whole_number(env.TOVRA_SERVICE_TOKEN_SECONDS, 3600, 'TOVRA_SERVICE_TOKEN_SECONDS', 1),
    // How long a rotated refresh token still answers with the pair it was renewed into:
    // two renewals racing, or a retry after a lost answer, is not a theft.
    refresh_reuse_seconds: whole_number(
      env.TOVRA_SERVICE_REFRESH_REUSE_SECONDS,
      10,
      'TOVRA_SERVICE_REFRESH_REUSE_SECONDS',
      0,
    ),
  };
}
