// Password hashing (scrypt), refresh-token digests and HS256 access tokens.
import {
  createCipheriv,
  createDecipheriv,
  createHash,
  createHmac,
  randomBytes,
  scrypt,
  timingSafeEqual,
} from 'node:crypto';
import { open } from 'node:fs/promises';
import { join } from 'node:path';
import { privacy_problem } from './private_files.js';

const scrypt_params = { N: 16384, r: 8, p: 1, maxmem: 64 * 1024 * 1024 };
const key_length = 64;

function scrypt_async(password, salt, params) {
  return new Promise((resolve, reject) => {
    scrypt(password, salt, key_length, params, (e, key) => (e ? reject(e) : resolve(key)));
  });
}

/** "scrypt$N$r$p$salt$hash", salt and hash in base64url. */
export async function hash_password(password) {
  const salt = randomBytes(16);
  const key = await scrypt_async(password, salt, scrypt_params);
  const { N, r, p } = scrypt_params;
  return `scrypt$${N}$${r}$${p}$${salt.toString('base64url')}$${key.toString('base64url')}`;
}

export async function verify_password(password, stored) {
  const parts = typeof stored === 'string' ? stored.split('$') : [];
  if (parts.length !== 6 || parts[0] !== 'scrypt') return false;
  const [N, r, p] = parts.slice(1, 4).map(Number);
  const salt = Buffer.from(parts[4], 'base64url');
  const expected = Buffer.from(parts[5], 'base64url');
  const key = await scrypt_async(password, salt, { N, r, p, maxmem: scrypt_params.maxmem });
  return key.length === expected.length && timingSafeEqual(key, expected);
}

// Spent on unknown addresses too, so a refusal takes as long either way.
let dummy_hash = null;
export async function burn_password_time(password) {
  dummy_hash ??= await hash_password('not a real password');
  await verify_password(password, dummy_hash);
}

export function random_token(bytes = 32) {
  return randomBytes(bytes).toString('base64url');
}

export function digest(token) {
  return createHash('sha256').update(token).digest('hex');
}

// The key of what is sealed for a token: neither the stored digest of the token nor the
// database alone gives it.
function sealing_key(secret, token) {
  return createHmac('sha256', secret).update(`sealed for refresh token\0${token}`).digest();
}

/** `value` as JSON, encrypted and authenticated (AES-256-GCM) for the holder of `token`. */
export function seal(secret, token, value) {
  const iv = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', sealing_key(secret, token), iv);
  const body = Buffer.concat([cipher.update(JSON.stringify(value), 'utf8'), cipher.final()]);
  return Buffer.concat([iv, cipher.getAuthTag(), body]).toString('base64url');
}

/** What `seal` sealed for `token`, or null when it does not open. */
export function open_sealed(secret, token, sealed) {
  try {
    const bytes = Buffer.from(sealed, 'base64url');
    const decipher = createDecipheriv('aes-256-gcm', sealing_key(secret, token), bytes.subarray(0, 12));
    decipher.setAuthTag(bytes.subarray(12, 28));
    return JSON.parse(Buffer.concat([decipher.update(bytes.subarray(28)), decipher.final()]).toString('utf8'));
  } catch {
    return null;
  }
}

/** A secret of the service from the data folder; null when there is none yet. */
export async function read_secret(data_dir, name) {
  const path = join(data_dir, name);
  let handle;
  try {
    handle = await open(path, 'r');
  } catch (e) {
    if (e.code === 'ENOENT') return null;
    throw e;
  }
  try {
    const problem = privacy_problem(await handle.stat(), path, 'the secret');
    if (problem) throw new Error(problem);
    const secret = (await handle.readFile('utf8')).trim();
    if (secret.length < 32) throw new Error(`the secret in ${path} is too short`);
    return secret;
  } finally {
    await handle.close();
  }
}

/**
 * A secret of the service (`name` in the data folder): made on first start, readable by its
 * owner only, and refused when anyone else could read or change it.
 */
export async function load_secret(data_dir, name) {
  try {
    const handle = await open(join(data_dir, name), 'wx', 0o600);
    try {
      await handle.writeFile(randomBytes(48).toString('base64url'));
      await handle.sync();
    } finally {
      await handle.close();
    }
  } catch (e) {
    if (e.code !== 'EEXIST') throw e;
  }
  return read_secret(data_dir, name);
}

/** The token-signing secret. */
export function load_signing_secret(data_dir) {
  return load_secret(data_dir, 'jwt_secret');
}

/** Where the proof secret is kept: whoever can read it is this service's owner. */
export const proof_secret_name = 'proof_secret';

/**
 * The service's answer to a challenge: only a process that read the proof secret can give it,
 * and it names the address it was given on, so a relay on another port cannot pass it on.
 */
export function service_proof(secret, address, challenge) {
  return createHmac('sha256', secret).update(`tovra account service\0${address}\0${challenge}`).digest('hex');
}

export function proofs_match(a, b) {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && timingSafeEqual(x, y);
}

/**
 * A device mark: handed out with each sign-in to an address and shown again by that device,
 * so its later attempts are not held up by strangers' guesses (see SignInThrottle).
 */
export function device_mark(secret, email, id = random_token(12)) {
  return `${id}.${createHmac('sha256', secret).update(`sign-in device\0${email}\0${id}`).digest('base64url')}`;
}

/** The id of `mark` when this service gave it out for `email`, else null. */
export function device_of(secret, email, mark) {
  if (typeof mark !== 'string' || mark.length > 128) return null;
  const id = mark.split('.')[0];
  return /^[\w-]{16}$/.test(id) && proofs_match(mark, device_mark(secret, email, id)) ? id : null;
}

function b64json(value) {
  return Buffer.from(JSON.stringify(value)).toString('base64url');
}

export function sign_jwt(claims, secret) {
  const head = b64json({ alg: 'HS256', typ: 'JWT' });
  const body = b64json(claims);
  const sig = createHmac('sha256', secret).update(`${head}.${body}`).digest('base64url');
  return `${head}.${body}.${sig}`;
}

/** The claims of a valid, unexpired HS256 token, or a reason it is not one. */
export function verify_jwt(token, secret, now_s = Math.floor(Date.now() / 1000)) {
  const parts = typeof token === 'string' ? token.split('.') : [];
  if (parts.length !== 3) return { error: 'invalid JWT: token is malformed' };
  let header;
  let claims;
  try {
    header = JSON.parse(Buffer.from(parts[0], 'base64url').toString('utf8'));
    claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
  } catch {
    return { error: 'invalid JWT: token is malformed' };
  }
  if (header?.alg !== 'HS256') return { error: 'invalid JWT: signing method is not HS256' };
  const expected = createHmac('sha256', secret).update(`${parts[0]}.${parts[1]}`).digest();
  const given = Buffer.from(parts[2], 'base64url');
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) {
    return { error: 'invalid JWT: signature is invalid' };
  }
  if (typeof claims !== 'object' || claims === null) return { error: 'invalid JWT: claims are not an object' };
  if (typeof claims.exp !== 'number' || claims.exp <= now_s) return { error: 'JWT expired', expired: true };
  return { claims };
}
