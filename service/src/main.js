#!/usr/bin/env node
// Starts the local account service and runs it until SIGTERM or SIGINT.
import { load_config } from './config.js';
import { start_service } from './server.js';

// Everything the service and its embedded database create is its owner's alone: the
// engine asks for world-writable files, and only this keeps other local users out of them.
process.umask(0o077);

let service;
try {
  const config = load_config();
  service = await start_service(config);
  console.log(`[account-service] Listening on ${service.url} (${config.database} database)`);
} catch (e) {
  console.error(`[account-service] Cannot start: ${e.message}`);
  process.exit(1);
}

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  try {
    await service.close();
    process.exit(0);
  } catch (e) {
    console.error(`[account-service] Stopping failed: ${e.message}`);
    process.exit(1);
  }
}
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
