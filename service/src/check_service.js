#!/usr/bin/env node
// Tells the launcher whether the account service on the configured port is this user's own:
// it must answer a fresh challenge with the proof only the proof secret in the private data
// folder gives. The pages send passwords there, so anything else is refused, naming who holds
// the port. Exit status: 0 ours; 3 nothing listens there; 1 something else does, or the
// secret cannot be trusted (said on standard error); 2 bad settings.
import { randomBytes } from 'node:crypto';
import { load_config } from './config.js';
import { describe_port_holder } from './port_holder.js';
import { proof_secret_name, proofs_match, read_secret, service_proof } from './secrets.js';

const ours = 0;
const refused = 1;
const nothing = 3;

async function answer_of(url) {
  try {
    const res = await fetch(url, { signal: AbortSignal.timeout(3000) });
    if (!res.ok) return { problem: `it answered HTTP ${res.status}` };
    const body = await res.json().catch(() => null);
    return typeof body?.proof === 'string' ? { proof: body.proof } : { problem: 'it gave no proof' };
  } catch (e) {
    if (e?.cause?.code === 'ECONNREFUSED') return { nothing: true };
    return { problem: `it did not answer as the service does (${e?.cause?.code ?? e?.name ?? e})` };
  }
}

async function check(config) {
  const host = config.host.includes(':') ? `[${config.host}]` : config.host;
  const address = `${host}:${config.port}`;
  const challenge = randomBytes(24).toString('base64url');
  const answer = await answer_of(`http://${address}/auth/v1/health?challenge=${challenge}`);
  if (answer.nothing) return nothing;
  let problem = answer.problem;
  if (!problem) {
    const secret = await read_secret(config.data_dir, proof_secret_name);
    if (secret === null) problem = `no service has run on ${config.data_dir}`;
    else if (!proofs_match(answer.proof, service_proof(secret, address, challenge))) problem = 'its proof is wrong';
  }
  if (!problem) return ours;
  const holder = await describe_port_holder(config.port);
  console.error(
    `Port ${config.port} on ${config.host} is held by ${holder}, which is not this user's account service ` +
      `(${problem}). Passwords are not sent there: stop that process, or choose another port with TOVRA_SERVICE_PORT.`,
  );
  return refused;
}

let config;
try {
  config = load_config();
} catch (e) {
  console.error(e.message);
  process.exit(2);
}
try {
  process.exit(await check(config));
} catch (e) {
  console.error(`Cannot check the account service on port ${config.port}: ${e.message}`);
  process.exit(refused);
}
