// One service per data folder. PGlite does not lock its folder, and a second process on
// it silently loses writes, so the service holds a lock for as long as it runs: an
// abstract-namespace Unix socket named after the folder, which the kernel releases when
// the process ends however it ends (no stale lock after a crash).
import { createHash } from 'node:crypto';
import { realpath } from 'node:fs/promises';
import { createServer } from 'node:net';

export async function lock_data_dir(data_dir) {
  const real = await realpath(data_dir);
  const name = '\0tovra-account-service-' + createHash('sha256').update(real).digest('hex').slice(0, 32);
  const server = createServer();
  await new Promise((resolve, reject) => {
    server.once('error', (e) => {
      if (e.code === 'EADDRINUSE') {
        reject(new Error(`another account service is already using ${real}`));
      } else {
        reject(e);
      }
    });
    server.listen(name, resolve);
  });
  server.unref();
  return () => new Promise((resolve) => server.close(() => resolve()));
}
