// Small HTTP helpers: bodies, JSON answers, CORS for the app's origin.

export const max_body_bytes = 1024 * 1024;

// No body of the pages nests more than a few levels; a deeply nested one would overflow the
// stack of whatever walks it next (our JSON writer, the engine's JSON parser).
export const max_body_depth = 64;

/** The deepest nesting of arrays and objects in JSON text, brackets inside strings aside. */
export function json_depth(text) {
  let depth = 0;
  let deepest = 0;
  let in_string = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (in_string) {
      if (c === 0x5c)
        i += 1; // backslash: the next character is escaped
      else if (c === 0x22) in_string = false;
    } else if (c === 0x22) {
      in_string = true;
    } else if (c === 0x5b || c === 0x7b) {
      deepest = Math.max(deepest, ++depth);
    } else if (c === 0x5d || c === 0x7d) {
      depth -= 1;
    }
  }
  return deepest;
}

export class HttpError extends Error {
  constructor(status, body, headers = {}) {
    super(typeof body?.message === 'string' ? body.message : `HTTP ${status}`);
    this.status = status;
    this.body = body;
    this.headers = headers;
  }
}

export async function read_json_body(req) {
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > max_body_bytes) {
      throw new HttpError(413, { code: 'PGRST413', message: 'Request body is too large' });
    }
    chunks.push(chunk);
  }
  const text = Buffer.concat(chunks).toString('utf8');
  if (text.trim() === '') return null;
  if (json_depth(text) > max_body_depth) {
    throw new HttpError(400, {
      code: 'PGRST102',
      message: `JSON is nested over ${max_body_depth} levels`,
      details: null,
      hint: null,
    });
  }
  try {
    return JSON.parse(text);
  } catch {
    throw new HttpError(400, { code: 'PGRST102', message: 'Empty or invalid json', details: null, hint: null });
  }
}

export function send(res, status, body, headers = {}) {
  const out = { ...headers };
  let payload = '';
  if (body !== undefined && body !== null) {
    payload = typeof body === 'string' ? body : JSON.stringify(body);
    out['Content-Type'] ??= 'application/json; charset=utf-8';
  }
  out['Content-Length'] = Buffer.byteLength(payload);
  res.writeHead(status, out);
  res.end(payload);
}

function origin_allowed(origin, allowed) {
  for (const pattern of allowed) {
    if (pattern === origin) return true;
    if (pattern.endsWith(':*')) {
      const base = pattern.slice(0, -2);
      if (origin.startsWith(base + ':') && /^\d{1,5}$/.test(origin.slice(base.length + 1))) return true;
    }
  }
  return false;
}

const allowed_headers =
  'authorization, apikey, content-type, prefer, accept, accept-profile, content-profile, range, ' +
  'x-client-info, x-supabase-api-version, x-retry-count, x-tovra-device';

/** CORS headers for an allowed origin; none for another (the browser then refuses). */
export function cors_headers(req, allowed) {
  const origin = req.headers.origin;
  if (typeof origin !== 'string' || !origin_allowed(origin, allowed)) return { Vary: 'Origin' };
  return {
    'Access-Control-Allow-Origin': origin,
    'Access-Control-Allow-Credentials': 'true',
    'Access-Control-Expose-Headers': 'Content-Range, X-Supabase-Api-Version, X-Tovra-Device',
    Vary: 'Origin',
  };
}

export function preflight_headers(req, allowed) {
  const headers = cors_headers(req, allowed);
  if (!headers['Access-Control-Allow-Origin']) return headers;
  // Echo the asked-for header names when they are plain tokens: the client library adds
  // headers of its own between releases.
  const asked = req.headers['access-control-request-headers'];
  const allow =
    typeof asked === 'string' && /^[\w-]+(\s*,\s*[\w-]+)*$/.test(asked.trim()) ? asked.trim() : allowed_headers;
  return {
    ...headers,
    'Access-Control-Allow-Methods': 'GET, POST, DELETE, OPTIONS',
    'Access-Control-Allow-Headers': allow,
    'Access-Control-Max-Age': '600',
  };
}

export function bearer_token(req) {
  const value = req.headers.authorization;
  if (typeof value !== 'string') return null;
  const m = /^Bearer\s+(\S+)$/i.exec(value.trim());
  return m ? m[1] : null;
}

export function is_loopback(address) {
  return address === '127.0.0.1' || address === '::1' || address === '::ffff:127.0.0.1';
}

/**
 * Who a request comes from, for rate limits: its address, except that every loopback
 * address is one client, since any local program can pick its source in 127.0.0.0/8.
 */
export function client_key(address) {
  const plain = typeof address === 'string' ? address.replace(/^::ffff:/i, '') : '';
  return plain === '::1' || plain.startsWith('127.') ? 'loopback' : plain;
}
