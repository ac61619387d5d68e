// One service per data folder. PGlite does not lock its folder, and a second process on
// it silently loses writes, so the service holds an exclusive lock on the data folder
// itself for as long as it runs: a file inside it could be renamed away from under a
// running service, and the next one would lock the new file and start. A lock reaches every
// process that sees the folder, whatever its network or process namespace. Node cannot take
// one itself: a small `flock` child holds it, and it ends, releasing the lock, when our end
// of its input closes, which also happens when this process dies however it dies.
import { spawn } from 'node:child_process';

const held_elsewhere = 75;

// Opens the folder on descriptor 9, locks it, says so, and leaves `cat` holding the
// descriptor until its input ends. It waits two seconds at most: long enough for the
// holder of a service that has just died to end, not for a running service to stop.
const holder_script = 'exec 9<"$1" || exit 1; flock -w 2 9 || exit 75; echo locked; exec cat >/dev/null';

export async function lock_data_dir(data_dir) {
  const child = spawn('/bin/sh', ['-c', holder_script, 'lock', data_dir], { stdio: ['pipe', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => child.once('close', (code) => resolve(code)));
  let errors = '';
  child.stderr.on('data', (c) => (errors += c));
  const locked = await new Promise((resolve, reject) => {
    child.once('error', reject);
    child.stdout.once('data', () => resolve(true));
    exited.then(() => resolve(false));
  });
  if (!locked) {
    const code = await exited;
    if (code === held_elsewhere) throw new Error(`another account service is already using ${data_dir}`);
    throw new Error(`cannot lock ${data_dir}: ${errors.trim() || `exit code ${code}`}`);
  }
  return async () => {
    child.stdin.end();
    await exited;
  };
}
