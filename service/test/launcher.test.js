import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { remove_dir, start_service, temp_dir } from './harness.js';

const root = new URL('../../', import.meta.url).pathname;
const check_script = join(root, 'service/src/check_service.js');

/** Runs a command to its end: { code, output }. */
async function run(command, args, env) {
  const child = spawn(command, args, { cwd: root, env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (c) => (output += c));
  child.stderr.on('data', (c) => (output += c));
  const [code] = await once(child, 'exit');
  return { code, output };
}

// Squatters on a free loopback port, each in a process of its own: one answers every
// request as the service's plain health check does, one accepts and never answers.
const squatter_scripts = {
  'a look-alike health check': `require('http').createServer((q, s) => {
      s.setHeader('Content-Type', 'application/json');
      s.end(JSON.stringify({ name: 'tovra-account-service', status: 'ok', proof: 'a'.repeat(64) }));
    }).listen(0, '127.0.0.1', function () { console.log(this.address().port); });`,
  'a silent listener': `require('net').createServer(() => {}).listen(0, '127.0.0.1', function () {
      console.log(this.address().port);
    });`,
};

async function squat(script) {
  const child = spawn(process.execPath, ['-e', script], { stdio: ['ignore', 'pipe', 'inherit'] });
  const [line] = await once(child.stdout, 'data');
  return { child, port: Number(String(line).trim()) };
}

describe('the launcher uses only its own account service', () => {
  let dir;
  before(async () => {
    dir = await temp_dir();
  });
  after(async () => {
    await remove_dir(dir);
  });

  test('tools/run refuses a squatted port, naming the port and its holder', async () => {
    for (const [what, script] of Object.entries(squatter_scripts)) {
      const { child, port } = await squat(script);
      try {
        const { code, output } = await run('tools/run', [], {
          TOVRA_RUN_SKIP_BUILD: '1',
          TOVRA_SERVICE_PORT: String(port),
          TOVRA_SERVICE_DATA_DIR: join(dir, 'service'),
          XDG_STATE_HOME: join(dir, 'state'),
        });
        assert.equal(code, 1, `${what}: ${output}`);
        assert.match(output, new RegExp(`Port ${port} on 127\\.0\\.0\\.1 is held by process ${child.pid} \\(node\\)`));
        assert.match(output, /not this user's account service/);
        assert.match(output, /Tovra is not started/);
      } finally {
        child.kill();
        await once(child, 'exit');
      }
    }
  });

  test("the check passes this user's service only, and tells when nothing listens", async () => {
    const own = join(dir, 'own');
    const other = join(dir, 'other');
    await mkdir(own, { mode: 0o700 });
    await mkdir(other, { mode: 0o700 });
    await writeFile(join(other, 'proof_secret'), 'another service of the same user, not this one', { mode: 0o600 });
    const service = await start_service({ data_dir: own });
    const port = new URL(service.url).port;
    try {
      const cases = [
        [own, 0, null],
        [other, 1, /its proof is wrong/],
        [join(dir, 'never-used'), 1, /no service has run on/],
      ];
      for (const [data_dir, status, says] of cases) {
        const { code, output } = await run(process.execPath, [check_script], {
          TOVRA_SERVICE_PORT: port,
          TOVRA_SERVICE_DATA_DIR: data_dir,
        });
        assert.equal(code, status, output);
        if (says) assert.match(output, says);
      }
      const bad = await fetch(`${service.url}/auth/v1/health?challenge=short`);
      assert.equal(bad.status, 400);
    } finally {
      await service.stop();
    }
    const gone = await run(process.execPath, [check_script], { TOVRA_SERVICE_PORT: port, TOVRA_SERVICE_DATA_DIR: own });
    assert.equal(gone.code, 3, gone.output);
  });
});
