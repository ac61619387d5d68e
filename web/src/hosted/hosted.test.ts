/// <reference types="node" />
// The pages' client against the running local account service.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../test/fake_host";
import { LocalService, type TestAccount } from "../test/local_service";
import { window_events } from "../shell/window_events";
import {
  current_user,
  invalid_login_credentials,
  restore_session,
  sign_in_with_password,
  sign_out,
  sign_up_with_password,
} from "./auth";
import { hosted_client, reset_hosted_client } from "./client";
import { read_hosted_week, upload_todays_stats, type DailySnapshot } from "./daily_stats";
import { sync_profile } from "./profile_sync";
import { record_carbon_saving, reset_savings_history } from "./savings_records";
import { read_profile, read_savings_history, upsert_profile } from "./tables";

let service: LocalService;
let ann: TestAccount;
let bob: TestAccount;

beforeAll(async () => {
  service = await LocalService.start();
  ann = await service.account("ann");
  bob = await service.account("bob");
}, 120_000);

afterAll(async () => {
  reset_hosted_client();
  await service.stop();
}, 60_000);

beforeEach(() => {
  localStorage.clear();
  reset_hosted_client(service.settings, service.prove);
});

afterEach(() => {
  for (const l of listeners.splice(0)) window.removeEventListener(window_events.carbonSaved, l);
  vi.restoreAllMocks();
  globalThis.__TOVRA_HOST__ = undefined;
  process.env.TZ = "UTC";
});

async function signed_in(account: TestAccount): Promise<void> {
  const { error } = await sign_in_with_password(account.email, account.password);
  expect(error).toBeNull();
}

const listeners: ((e: Event) => void)[] = [];

function capture_saved_events(): { detail: unknown }[] {
  const seen: { detail: unknown }[] = [];
  const listener = (e: Event) => seen.push({ detail: (e as CustomEvent).detail });
  window.addEventListener(window_events.carbonSaved, listener);
  listeners.push(listener);
  return seen;
}

interface StoredSaving {
  user_id: string;
  date: string;
  source: string;
  co2_grams_saved: number;
  description: string;
  created_at: string;
}

describe("sign-in operations", () => {
  it("tells the service's refusal apart and keeps the session after a sign-in", async () => {
    const wrong = await sign_in_with_password(ann.email, "not the password");
    expect(wrong.error?.message).toBe(invalid_login_credentials);
    expect(await restore_session()).toBeNull();

    await signed_in(ann);
    expect((await restore_session())?.user.id).toBe(ann.id);
    // A new client of the same window restores the stored session.
    reset_hosted_client(service.settings, service.prove);
    const { user } = await current_user();
    expect(user?.id).toBe(ann.id);
    expect(user?.created_at).toBeTruthy();

    await sign_out();
    expect(await restore_session()).toBeNull();
    expect((await current_user()).user).toBeNull();
  });

  it.each([
    ["cannot be reached", () => Promise.reject(new TypeError("Failed to fetch"))],
    ["refuses", () => Promise.resolve(new Response('{"message":"down"}', { status: 500 }))],
    ["never answers", () => new Promise<Response>(() => undefined)],
  ])(
    "removes the stored session on sign-out when the service %s",
    async (_, answer) => {
      await signed_in(ann);
      const stored = () => Object.keys(localStorage).filter((k) => k.startsWith("sb-"));
      expect(stored()).toHaveLength(1);
      vi.spyOn(globalThis, "fetch").mockImplementation(answer);
      const { error } = await sign_out();
      expect(error).not.toBeNull();
      expect(stored()).toEqual([]);
      expect(await restore_session()).toBeNull();
    },
    15_000,
  );

  it("signs up without signing in, and answers the service's own messages", async () => {
    const email = `new-${Date.now()}@example.test`;
    expect((await sign_up_with_password(email, "a good password")).error).toBeNull();
    expect(await restore_session()).toBeNull();
    // The local service confirms new accounts at once.
    expect((await sign_in_with_password(email, "a good password")).error).toBeNull();
    await sign_out();
    // A taken address is said to be taken, and keeps its password.
    expect((await sign_up_with_password(ann.email, "whatever 123")).error?.message).toBe(
      "User already registered",
    );
    const taken = await sign_in_with_password(ann.email, "whatever 123");
    expect(taken.error?.message).toBe(invalid_login_credentials);
    const weak = await sign_up_with_password(`weak-${Date.now()}@example.test`, "12345");
    expect(weak.error?.message).toBe("Password should be at least 6 characters.");
  });

  it("throws when the service cannot be reached, so the page can say so", async () => {
    reset_hosted_client({ url: "http://127.0.0.1:9", publicKey: "k" });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    await expect(sign_in_with_password(ann.email, ann.password)).rejects.toThrow();
    await expect(sign_up_with_password("x@example.test", "abcdefgh")).rejects.toThrow();
  });

  it("creates the client only when first used, once per window", () => {
    reset_hosted_client(service.settings, service.prove);
    const first = hosted_client();
    expect(hosted_client()).toBe(first);
  });
});

describe("record_carbon_saving", () => {
  const now = new Date("2026-06-30T23:30:00.125Z");

  it("stores the row and then announces it", async () => {
    await signed_in(ann);
    const events = capture_saved_events();
    await record_carbon_saving(
      {
        source: "clean",
        co2GramsSaved: 60.0812,
        description: "Deleted 1 files (512.0 MB)",
        gridIntensity: 0.254,
        mbFreed: 512,
      },
      now,
    );
    await record_carbon_saving(
      { source: "startup", co2GramsSaved: 10, description: "Disabled startup program: Foo" },
      now,
    );
    expect(events).toEqual([
      { detail: { co2Grams: 60.0812, mbFreed: 512, source: "clean" } },
      { detail: { co2Grams: 10, source: "startup" } },
    ]);
    const rows = (await service.rows<StoredSaving>("carbon_savings")).filter(
      (r) => r.user_id === ann.id,
    );
    expect(rows.map((r) => [r.date, r.source, r.co2_grams_saved, r.description]).sort()).toEqual([
      ["2026-06-30", "clean", 60.0812, "Deleted 1 files (512.0 MB) | gi=0.254"],
      ["2026-06-30", "startup", 10, "Disabled startup program: Foo"],
    ]);
    expect(new Date(rows[0]?.created_at ?? "").toISOString()).toBe("2026-06-30T23:30:00.125Z");
  });

  it("sends no event when the service refuses the row", async () => {
    await signed_in(bob);
    const events = capture_saved_events();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    // A non-finite amount goes out as null, which the table refuses.
    await record_carbon_saving({ source: "process", co2GramsSaved: NaN, description: "x" }, now);
    expect(events).toEqual([]);
    expect(warn).toHaveBeenCalled();
    expect(
      (await service.rows<StoredSaving>("carbon_savings")).some((r) => r.user_id === bob.id),
    ).toBe(false);
  });

  it("does nothing at all when signed out", async () => {
    const events = capture_saved_events();
    const before = (await service.rows("carbon_savings")).length;
    await record_carbon_saving({ source: "clean", co2GramsSaved: 5, description: "y" }, now);
    expect(events).toEqual([]);
    expect((await service.rows("carbon_savings")).length).toBe(before);
  });
});

describe("reset_savings_history", () => {
  it("fails with Not authenticated when signed out, and sends nothing", async () => {
    const events = capture_saved_events();
    await expect(reset_savings_history()).rejects.toThrow("Not authenticated");
    expect(events).toEqual([]);
  });

  it("deletes only the user's rows, returns their number and announces it", async () => {
    const other = await service.account("keeper");
    const carol = await service.account("carol");
    const row = (user_id: string) => ({
      user_id,
      date: "2026-01-02",
      source: "clean",
      co2_grams_saved: 1,
      description: "d",
      created_at: "2026-01-02T10:00:00Z",
    });
    await service.seed("carbon_savings", [
      row(carol.id),
      row(carol.id),
      row(carol.id),
      row(other.id),
    ]);
    await signed_in(carol);
    const events = capture_saved_events();
    expect(await reset_savings_history()).toBe(3);
    expect(await reset_savings_history()).toBe(0);
    expect(events).toEqual([{ detail: null }, { detail: null }]);
    const left = await service.rows<StoredSaving>("carbon_savings");
    expect(left.filter((r) => r.user_id === carol.id)).toEqual([]);
    expect(left.filter((r) => r.user_id === other.id)).toHaveLength(1);
  });
});

describe("daily statistics", () => {
  function snapshot(date: string, uptime_hours: number, apps: number): DailySnapshot {
    return {
      date,
      uptime_hours,
      total_memory_gb: 16,
      used_memory_gb: 6,
      top_apps: Array.from({ length: apps }, (_, i) => ({
        name: `app${i}`,
        memory_mb: 100,
        cpu_seconds: 1,
        co2_mg_per_day: 2,
        instances: 1,
      })),
      top_background: [],
      total_co2_grams: 12,
      snapshot_time: `${date}T21:00:00+14:00`,
    };
  }

  it("uploads the local date's snapshot, once per device, and reads the week back", async () => {
    process.env.TZ = "Pacific/Kiritimati";
    const dave = await service.account("dave");
    await signed_in(dave);
    // 11:00 UTC is 01:00 of the next day in UTC+14: the host's file is named after that.
    const now = new Date("2026-03-10T11:00:00Z");
    const week = [snapshot("2026-03-10", 10, 0), snapshot("2026-03-11", 1, 3)];
    globalThis.__TOVRA_HOST__ = new FakeHost().reply("get_system_info", () =>
      JSON.stringify({ os: { Caption: "Microsoft Windows 11 Pro" } }),
    );
    const sleep = { fast_startup_detected: true, estimated_sleep_energy_kwh: 0.07 };
    await upload_todays_stats(week, sleep, now);
    await upload_todays_stats([snapshot("2026-03-11", 1.5, 3)], sleep, now);
    // Another device of the same user, and one day the host does not have.
    globalThis.__TOVRA_HOST__ = new FakeHost().reply("get_system_info", () => {
      throw "WMI failed";
    });
    await upload_todays_stats([snapshot("2026-03-11", 4, 1)], null, now);
    await service.seed("daily_system_stats", [
      { ...snapshot("2026-03-06", 7, 2), user_id: dave.id, device_name: "Laptop" },
      { ...snapshot("2026-03-04", 9, 2), user_id: dave.id, device_name: "Laptop" },
    ]);

    const rows = (
      await service.rows<{
        user_id: string;
        date: string;
        device_name: string;
        uptime_hours: number;
        sleep_energy_wh: number;
      }>("daily_system_stats")
    ).filter((r) => r.user_id === dave.id && r.date === "2026-03-11");
    expect(rows.map((r) => [r.device_name, r.uptime_hours]).sort()).toEqual([
      ["Microsoft Windows 11 Pro", 1.5],
      ["Unknown Device", 4],
    ]);
    expect(rows.find((r) => r.device_name === "Unknown Device")?.sleep_energy_wh).toBe(0);

    // The week's bound is the local date six days back: 2026-03-05.
    const hosted = await read_hosted_week(now);
    expect(hosted.map((s) => s.date)).toEqual(["2026-03-06", "2026-03-11", "2026-03-11"]);
    expect(hosted[0]?.top_apps).toHaveLength(2);
  });

  it("uploads nothing without a snapshot for today or without a user", async () => {
    process.env.TZ = "UTC";
    const erin = await service.account("erin");
    const host = new FakeHost();
    globalThis.__TOVRA_HOST__ = host;
    const now = new Date("2026-03-10T11:00:00Z");
    await upload_todays_stats([snapshot("2026-03-10", 3, 1)], null, now);
    await signed_in(erin);
    await upload_todays_stats([snapshot("2026-03-09", 3, 1)], null, now);
    expect(host.commands()).toEqual([]);
    expect(
      (await service.rows<{ user_id: string }>("daily_system_stats")).some(
        (r) => r.user_id === erin.id,
      ),
    ).toBe(false);
    expect(await read_hosted_week(now)).toEqual([]);
  });
});

describe("profiles", () => {
  const fields = {
    accountId: "",
    firstName: "Ann",
    lastName: "Marie Lee",
    fullName: "Ann Marie Lee",
    country: "DE",
  };

  it("syncs the row with the user's address, and logs neither address nor row", async () => {
    await signed_in(ann);
    const logs: unknown[][] = [];
    for (const level of ["info", "warn", "error", "log"] as const) {
      vi.spyOn(console, level).mockImplementation((...args: unknown[]) => logs.push(args));
    }
    expect(await sync_profile({ ...fields, accountId: ann.id })).toEqual({ ok: true });
    // Names of another account on this machine never reach the row; the country does.
    expect(
      await sync_profile({
        accountId: bob.id,
        firstName: "Bob",
        lastName: "Other",
        fullName: "Bob Other",
        country: "NL",
      }),
    ).toEqual({ ok: true });
    const { data } = await read_profile(ann.id);
    expect(data).toEqual({
      id: ann.id,
      email: ann.email,
      first_name: "Ann",
      last_name: "Marie Lee",
      full_name: "Ann Marie Lee",
      country: "NL",
    });
    expect(JSON.stringify(logs)).not.toContain(ann.email);
    expect(JSON.stringify(logs)).not.toContain("Marie Lee");
  });

  it("reports the skipped sync when signed out", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(await sync_profile(fields)).toEqual({ ok: false, detail: "no authenticated email" });
  });

  it("reports a refusal with the service's code and message", async () => {
    await signed_in(bob);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    // Writing another user's row is refused by the service.
    const { error } = await upsert_profile({ id: ann.id, first_name: "Mallory" });
    expect(error?.code).toBe("42501");
    expect(error?.message).toMatch(/row-level security/);
    expect((await read_profile(ann.id)).data).toBeNull();
  });

  it("reads no rows of another user", async () => {
    await service.seed("carbon_savings", [
      {
        user_id: ann.id,
        date: "2026-02-02",
        source: "clean",
        co2_grams_saved: 3,
        description: "a",
        created_at: "2026-02-02T00:00:00Z",
      },
    ]);
    await signed_in(bob);
    expect((await read_savings_history(ann.id)).data).toEqual([]);
  });
});
