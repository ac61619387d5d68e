// The data folder holds the database, the signing secret and the proof secret: another
// local user who can read or change any of it can read every account's rows or sign in as
// anyone. The service makes everything it creates private (main.js sets the umask) and
// refuses to start on a folder or secret that others can reach, rather than trust it.
import { chmod, lstat, readdir, stat } from 'node:fs/promises';
import { join } from 'node:path';

const own_uid = typeof process.getuid === 'function' ? process.getuid() : null;

function octal(mode) {
  return (mode & 0o777).toString(8).padStart(4, '0');
}

/** Why `info` (a stat of `path`) is not private to this user, or null when it is. */
export function privacy_problem(info, path, what) {
  if (own_uid !== null && info.uid !== own_uid) {
    return `${what} ${path} belongs to another user (uid ${info.uid}); it must be this user's own`;
  }
  if ((info.mode & 0o077) !== 0) {
    const fix = info.isDirectory() ? 'chmod 700' : 'chmod 600';
    return `${what} ${path} can be read or changed by other users (mode ${octal(info.mode)}); make it private with: ${fix} ${path}`;
  }
  return null;
}

export async function check_private_dir(path) {
  const info = await stat(path);
  if (!info.isDirectory()) throw new Error(`the data folder ${path} is not a folder`);
  const problem = privacy_problem(info, path, 'the data folder');
  if (problem) throw new Error(problem);
}

/**
 * Takes others' access off everything of this user's inside the private folder `path`.
 * Versions before the service kept its files private left the database's files open to all;
 * the folder's own mode hid them, until someone loosened it.
 */
export async function make_private_inside(path) {
  for (const entry of await readdir(path, { withFileTypes: true })) {
    const inner = join(path, entry.name);
    if (entry.isSymbolicLink()) continue;
    const info = await lstat(inner);
    if (own_uid !== null && info.uid !== own_uid) continue;
    if ((info.mode & 0o077) !== 0) await chmod(inner, info.mode & 0o7700);
    if (info.isDirectory()) await make_private_inside(inner);
  }
}
