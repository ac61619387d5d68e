// Who listens on a loopback port, for the launcher's refusal: the socket from
// /proc/net/tcp{,6} (its owner's uid and inode), then the process holding that inode,
// when this user may look into it.
import { readFile, readdir, readlink } from 'node:fs/promises';

async function text_of(path) {
  try {
    return await readFile(path, 'utf8');
  } catch {
    return '';
  }
}

/** The listening sockets on `port`: [{ uid, inode }]. */
export async function listeners(port, proc = '/proc') {
  const out = [];
  for (const table of ['net/tcp', 'net/tcp6']) {
    for (const line of (await text_of(`${proc}/${table}`)).split('\n').slice(1)) {
      const f = line.trim().split(/\s+/);
      // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
      if (f.length < 10 || f[3] !== '0A') continue;
      if (Number.parseInt(f[1].split(':')[1], 16) !== port) continue;
      out.push({ uid: Number(f[7]), inode: f[9] });
    }
  }
  return out;
}

async function user_name(uid) {
  for (const line of (await text_of('/etc/passwd')).split('\n')) {
    const f = line.split(':');
    if (f.length > 2 && Number(f[2]) === uid) return f[0];
  }
  return null;
}

async function process_of(inode, proc) {
  const wanted = `socket:[${inode}]`;
  let pids = [];
  try {
    pids = (await readdir(proc)).filter((n) => /^\d+$/.test(n));
  } catch {
    return null;
  }
  for (const pid of pids) {
    let fds = [];
    try {
      fds = await readdir(`${proc}/${pid}/fd`);
    } catch {
      continue; // gone, or another user's
    }
    for (const fd of fds) {
      try {
        if ((await readlink(`${proc}/${pid}/fd/${fd}`)) === wanted) {
          return { pid: Number(pid), command: (await text_of(`${proc}/${pid}/comm`)).trim() || '?' };
        }
      } catch {
        // closed meanwhile
      }
    }
  }
  return null;
}

/** "process 123 (python3) of user nobody (uid 65534)", or as much of it as can be known. */
export async function describe_port_holder(port, proc = '/proc') {
  const found = await listeners(port, proc);
  if (found.length === 0) return 'a process this user cannot see';
  const { uid, inode } = found[0];
  const name = await user_name(uid);
  const user = `user ${name ?? '?'} (uid ${uid})`;
  const process = await process_of(inode, proc);
  return process ? `process ${process.pid} (${process.command}) of ${user}` : `a process of ${user}`;
}
