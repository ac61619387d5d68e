/// <reference types="node" />
// The pages' guard around the local account service: nothing reaches a program that holds the
// service's port without proving it is the user's own service, and a device that signed in
// before keeps signing in while strangers guess.
import { createServer, type IncomingMessage, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { LocalService, test_public_key, type TestAccount } from "../test/local_service";
import { sign_in_with_password, sign_up_with_password } from "./auth";
import { reset_hosted_client } from "./client";
import { proving_fetch } from "./local_service_fetch";

let service: LocalService;
let owner: TestAccount;

beforeAll(async () => {
  service = await LocalService.start();
  owner = await service.account("owner");
}, 120_000);

afterAll(async () => {
  reset_hosted_client();
  await service.stop();
}, 60_000);

beforeEach(() => {
  localStorage.clear();
});

// A program on a loopback port that answers the health check its own way and records what
// else it is sent.
async function squatter(health: (challenge: string) => unknown): Promise<{
  url: string;
  received: string[];
  server: Server;
}> {
  const received: string[] = [];
  const server = createServer((req: IncomingMessage, res) => {
    let body = "";
    req.on("data", (c: Buffer) => (body += c.toString()));
    req.on("end", () => {
      const url = new URL(req.url ?? "/", "http://x");
      if (url.pathname === "/auth/v1/health") {
        void Promise.resolve(health(url.searchParams.get("challenge") ?? "")).then((answer) => {
          res.writeHead(200, { "Content-Type": "application/json" });
          res.end(JSON.stringify(answer));
        });
        return;
      }
      received.push(`${req.method} ${req.url} ${body}`);
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end("{}");
    });
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address() as AddressInfo;
  return { url: `http://127.0.0.1:${port}`, received, server };
}

describe("the local service's proof", () => {
  it("signs in and up only where the proof is right", async () => {
    reset_hosted_client(service.settings, service.prove);
    expect((await sign_in_with_password(owner.email, owner.password)).error).toBeNull();

    const port_of = (url: string) => new URL(url).port;
    const cases: { what: string; health: (challenge: string) => unknown }[] = [
      { what: "no proof", health: () => ({ name: "tovra-account-service", status: "ok" }) },
      { what: "a made-up proof", health: () => ({ proof: "0".repeat(64) }) },
      // The real service's answer, passed on by a relay on another port: it names its own address.
      {
        what: "a relayed proof",
        health: async (challenge) =>
          (
            await fetch(`${service.url}/auth/v1/health?challenge=${challenge}`)
          ).json() as Promise<unknown>,
      },
    ];
    for (const c of cases) {
      const taken = await squatter(c.health);
      try {
        reset_hosted_client({ url: taken.url, publicKey: test_public_key }, service.prove);
        const refusal = `Nothing was sent to the account service: port ${port_of(taken.url)} on this computer is held by another program. Close that program, or restart Tovra.`;
        expect(
          (await sign_in_with_password(owner.email, owner.password)).error?.message,
          c.what,
        ).toBe(refusal);
        expect(
          (await sign_up_with_password("new@example.test", "long enough 1")).error?.message,
        ).toBe(refusal);
        expect(taken.received, c.what).toEqual([]);
      } finally {
        taken.server.close();
      }
    }
  });

  it("says so when the host cannot tell what the proof must be", async () => {
    reset_hosted_client(service.settings, () =>
      Promise.reject(new Error("the local account service has never run for this user")),
    );
    expect((await sign_in_with_password(owner.email, owner.password)).error?.message).toBe(
      "Nothing was sent to the account service: it could not be checked (the local account service has never run for this user).",
    );
  });

  it("asks once for a burst of requests, and leaves a service on the network alone", async () => {
    const url_of = (input: RequestInfo | URL) =>
      input instanceof Request ? input.url : input.toString();
    const base = vi.fn((input: RequestInfo | URL) =>
      Promise.resolve(
        new Response(
          url_of(input).includes("/health") ? JSON.stringify({ proof: "expected" }) : "{}",
        ),
      ),
    );
    const prove = vi.fn(() => Promise.resolve("expected"));
    const local = proving_fetch("http://127.0.0.1:27630", prove, base);
    await Promise.all([local("http://127.0.0.1:27630/a"), local("http://127.0.0.1:27630/b")]);
    await local("http://127.0.0.1:27630/c");
    expect(prove).toHaveBeenCalledTimes(1);
    expect(prove).toHaveBeenCalledWith("127.0.0.1:27630", expect.stringMatching(/^[\w-]{32}$/));
    expect(base.mock.calls.map(([input]) => url_of(input).replace(/=.*/, "="))).toEqual([
      "http://127.0.0.1:27630/auth/v1/health?challenge=",
      "http://127.0.0.1:27630/a",
      "http://127.0.0.1:27630/b",
      "http://127.0.0.1:27630/c",
    ]);
    expect(proving_fetch("https://project.example.co", prove, base)).toBe(base);
  });
});

describe("a device that signed in before", () => {
  it("still signs in after strangers' wrong guesses", async () => {
    reset_hosted_client(service.settings, service.prove);
    const user = await service.account("guessed");
    expect((await sign_in_with_password(user.email, user.password)).error).toBeNull();
    const stranger = (email: string) =>
      fetch(`${service.url}/auth/v1/token?grant_type=password`, {
        method: "POST",
        headers: { apikey: test_public_key, "Content-Type": "application/json" },
        body: JSON.stringify({ email, password: "a guess" }),
      });
    await Promise.all(Array.from({ length: 8 }, () => stranger(user.email)));
    await Promise.all(Array.from({ length: 30 }, (_, i) => stranger(`nobody-${i}@example.test`)));
    expect((await stranger(user.email)).status).toBe(429);
    expect((await sign_in_with_password(user.email, user.password)).error).toBeNull();
    // Another window without the mark waits like anyone else.
    localStorage.clear();
    expect((await sign_in_with_password(user.email, user.password)).error?.message).toBe(
      "Request rate limit reached",
    );
  });
});
