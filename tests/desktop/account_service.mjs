// Runs the local account service for a desktop test: on the given port (0: a free one), with a
// temporary data folder and its test endpoints on; seeds one confirmed account and prints it with
// the service's address as one JSON line. Stops the service when its standard input closes (the
// test ended or died).
import { spawn } from "node:child_process";

const [service_main, port, data_dir] = process.argv.slice(2);
const service = spawn(process.execPath, [service_main], {
  env: {
    ...process.env,
    TOVRA_SERVICE_HOST: "127.0.0.1",
    TOVRA_SERVICE_PORT: port,
    TOVRA_SERVICE_DATA_DIR: data_dir,
    TOVRA_SERVICE_TEST_ENDPOINTS: "1",
    TOVRA_SERVICE_DATABASE: "embedded",
  },
  stdio: ["ignore", "pipe", "inherit"],
});

let stopping = false;

function stop(code) {
  stopping = true;
  if (service.exitCode === null && service.signalCode === null) service.kill("SIGTERM");
  const hard = setTimeout(() => service.kill("SIGKILL"), 20_000);
  service.once("exit", () => {
    clearTimeout(hard);
    process.exit(code);
  });
  if (service.exitCode !== null || service.signalCode !== null) process.exit(code);
}

process.stdin.resume();
process.stdin.on("close", () => stop(0));
process.on("SIGTERM", () => stop(0));
service.once("exit", () => {
  if (stopping) return;
  console.log(JSON.stringify({ error: "the account service ended" }));
  process.exit(1);
});

let output = "";
service.stdout.on("data", async (chunk) => {
  const before = output;
  output += chunk.toString();
  const listening = /Listening on (http:\/\/\S+)/;
  if (listening.test(before) || !listening.test(output)) return;
  const url = listening.exec(output)[1];
  const email = `desktop-${Date.now()}@example.test`;
  const password = "desktop passphrase 5";
  try {
    const res = await fetch(`${url}/test/v1/users`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email, password }),
    });
    if (res.status !== 201) throw new Error(await res.text());
    console.log(JSON.stringify({ url, email, password }));
  } catch (e) {
    console.log(JSON.stringify({ error: String(e) }));
    stop(1);
  }
});
