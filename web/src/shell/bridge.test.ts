import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../test/fake_host";
import {
  current_window,
  host_call,
  host_listen,
  install_drag_regions,
  install_external_links,
  openExternal,
} from "./bridge";

let host: FakeHost;

beforeEach(() => {
  host = new FakeHost();
  globalThis.__TOVRA_HOST__ = host;
});

afterEach(() => {
  globalThis.__TOVRA_HOST__ = undefined;
  document.body.innerHTML = "";
  vi.restoreAllMocks();
});

async function rejection(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (reason) {
    return reason;
  }
  throw new Error("expected a rejection");
}

describe("host_call", () => {
  it("sends the name and the arguments and resolves with the value", async () => {
    host.reply("get_cpu_realtime_watts", () => ({ watts: 12.5 }));
    await expect(host_call("get_cpu_realtime_watts", { gPerKwh: 386 })).resolves.toEqual({
      watts: 12.5,
    });
    expect(host.calls).toEqual([{ command: "get_cpu_realtime_watts", args: { gPerKwh: 386 } }]);
  });

  it("sends an empty object when the command takes no arguments", async () => {
    await host_call("is_autostart");
    expect(host.calls[0]?.args).toEqual({});
  });

  it.each([
    [
      "a text",
      "Failed to get startup programs: access denied",
      "Failed to get startup programs: access denied",
    ],
    [
      "an Error",
      new Error("Command plugin:window|set_title not allowed by ACL"),
      "Command plugin:window|set_title not allowed by ACL",
    ],
    ["an object", { code: 5 }, '{"code":5}'],
  ])("rejects with the host's text when the host rejects with %s", async (_label, reason, text) => {
    host.reply("get_startup_programs", () => {
      throw reason;
    });
    expect(await rejection(host_call("get_startup_programs"))).toBe(text);
  });

  it("rejects with a text when no host is present", async () => {
    globalThis.__TOVRA_HOST__ = undefined;
    expect(await rejection(host_call("is_autostart"))).toBe("Tovra host is not available");
  });
});

describe("host_listen", () => {
  it("delivers each event's message to the handler until unsubscribed", async () => {
    const seen: unknown[] = [];
    const unlisten = await host_listen("scan-progress", (m) => seen.push(m.payload));
    host.emit("scan-progress", { progress: 10 });
    host.emit("popup-payload", { other: true });
    host.emit("scan-progress", { progress: 20 });
    await unlisten();
    host.emit("scan-progress", { progress: 30 });
    expect(seen).toEqual([{ progress: 10 }, { progress: 20 }]);
    expect(host.calls.at(-1)).toEqual({
      command: "plugin:event|unlisten",
      args: { event: "scan-progress", eventId: 100 },
    });
  });

  it("gives the handler the event name, id and payload", async () => {
    const handler = vi.fn();
    await host_listen("tovra:focusAgent", handler);
    host.emit("tovra:focusAgent", null);
    expect(handler).toHaveBeenCalledWith({ event: "tovra:focusAgent", id: 100, payload: null });
  });

  it("receives an event the host sends before it answers the listen request", async () => {
    const seen: unknown[] = [];
    host.on_listen = (listener) => {
      host.deliver(listener, "early");
    };
    await host_listen("scan-progress", (m) => seen.push(m.payload));
    expect(seen).toEqual(["early"]);
  });

  it("drops events at once when unsubscribed, even if the host is slow to confirm", async () => {
    const seen: unknown[] = [];
    const unlisten = await host_listen("scan-progress", (m) => seen.push(m.payload));
    const listener = host.listeners[0];
    const pending = unlisten();
    if (listener) host.deliver(listener, "late");
    await pending;
    expect(seen).toEqual([]);
  });

  it("calls the host's unlisten only once", async () => {
    const unlisten = await host_listen("scan-progress", () => undefined);
    await unlisten();
    await unlisten();
    expect(host.commands().filter((c) => c === "plugin:event|unlisten")).toHaveLength(1);
  });

  it("keeps separate subscriptions to one event apart", async () => {
    const a: unknown[] = [];
    const b: unknown[] = [];
    const stop_a = await host_listen("scan-progress", (m) => a.push(m.payload));
    await host_listen("scan-progress", (m) => b.push(m.payload));
    host.emit("scan-progress", 1);
    await stop_a();
    host.emit("scan-progress", 2);
    expect(a).toEqual([1]);
    expect(b).toEqual([1, 2]);
  });

  it("keeps delivering to other handlers when one throws", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const seen: unknown[] = [];
    await host_listen("scan-progress", () => {
      throw new Error("boom");
    });
    await host_listen("scan-progress", (m) => seen.push(m.payload));
    host.emit("scan-progress", 1);
    expect(seen).toEqual([1]);
  });

  it("rejects with the host's text when the subscription is refused", async () => {
    host.reply("plugin:event|listen", () => {
      throw "Command plugin:event|listen not allowed by ACL";
    });
    const handler = vi.fn();
    expect(await rejection(host_listen("scan-progress", handler))).toBe(
      "Command plugin:event|listen not allowed by ACL",
    );
    globalThis.__TOVRA_EVENT_SINK__?.(1, { event: "scan-progress", id: 1, payload: null });
    expect(handler).not.toHaveBeenCalled();
  });
});

describe("window operations", () => {
  it.each([
    ["set_size", () => current_window.set_size(1050, 700), { width: 1050, height: 700 }],
    ["set_min_size", () => current_window.set_min_size(800, 550), { width: 800, height: 550 }],
    ["center", () => current_window.center(), {}],
    ["minimize", () => current_window.minimize(), {}],
    ["maximize", () => current_window.maximize(), {}],
    ["unmaximize", () => current_window.unmaximize(), {}],
    ["toggle_maximize", () => current_window.toggle_maximize(), {}],
    ["close", () => current_window.close(), {}],
    ["start_dragging", () => current_window.start_dragging(), {}],
    ["internal_toggle_maximize", () => current_window.internal_toggle_maximize(), {}],
  ])("%s asks the framework for plugin:window|%s", async (name, call, args) => {
    await call();
    expect(host.calls).toEqual([{ command: `plugin:window|${name}`, args }]);
  });

  it.each([
    [true, true],
    [false, false],
    ["true", false],
    [null, false],
  ])("is_maximized answers %j as %j", async (answer, expected) => {
    host.reply("plugin:window|is_maximized", () => answer);
    await expect(current_window.is_maximized()).resolves.toBe(expected);
  });

  it.each([
    [0, 600],
    [-400, 600],
    [Number.NaN, 600],
    [400, Number.POSITIVE_INFINITY],
  ])("refuses a size of %d x %d without asking the host", async (w, h) => {
    expect(typeof (await rejection(current_window.set_size(w, h)))).toBe("string");
    expect(typeof (await rejection(current_window.set_min_size(w, h)))).toBe("string");
    expect(host.calls).toEqual([]);
  });

  it("rejects with the framework's text", async () => {
    host.reply("plugin:window|close", () => {
      throw "window not found";
    });
    expect(await rejection(current_window.close())).toBe("window not found");
  });
});

describe("openExternal", () => {
  it("hands the address to the shell's open command", async () => {
    await openExternal("https://example.org/sources");
    expect(host.calls).toEqual([
      { command: "plugin:shell|open", args: { path: "https://example.org/sources" } },
    ]);
  });
});

function mouse(type: string, target: Element, init: MouseEventInit = {}) {
  target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, ...init }));
}

describe("install_drag_regions", () => {
  let uninstall: () => void;
  beforeEach(() => {
    document.body.innerHTML = `
      <header id="bar" data-tovra-drag-region>
        <span id="title">Tovra</span>
        <button id="close">x</button>
        <div id="opt-out" data-tovra-drag-region="false"></div>
      </header>
      <main id="content"></main>`;
    uninstall = install_drag_regions(document);
  });
  afterEach(() => {
    uninstall();
  });

  const el = (id: string) => {
    const found = document.getElementById(id);
    if (found === null) throw new Error(id);
    return found;
  };

  it("starts a drag when a press on the region is followed by a move", async () => {
    mouse("mousedown", el("title"), { button: 0, detail: 1 });
    mouse("mousemove", el("title"), { buttons: 1 });
    mouse("mousemove", el("title"), { buttons: 1 });
    await Promise.resolve();
    expect(host.commands()).toEqual(["plugin:window|start_dragging"]);
  });

  it("toggles maximise on a double click", async () => {
    mouse("mousedown", el("bar"), { button: 0, detail: 2 });
    await Promise.resolve();
    expect(host.commands()).toEqual(["plugin:window|internal_toggle_maximize"]);
  });

  it.each([
    [
      "a press without a move",
      () => {
        mouse("mousedown", el("bar"), { button: 0, detail: 1 });
        mouse("mouseup", el("bar"));
        mouse("mousemove", el("bar"), { buttons: 0 });
      },
    ],
    [
      "a press on a button inside the region",
      () => {
        mouse("mousedown", el("close"), { button: 0, detail: 1 });
        mouse("mousemove", el("close"), { buttons: 1 });
      },
    ],
    [
      "a press on an opted-out child",
      () => {
        mouse("mousedown", el("opt-out"), { button: 0, detail: 1 });
        mouse("mousemove", el("opt-out"), { buttons: 1 });
      },
    ],
    [
      "a press outside the region",
      () => {
        mouse("mousedown", el("content"), { button: 0, detail: 1 });
        mouse("mousemove", el("content"), { buttons: 1 });
      },
    ],
    [
      "a right-button press",
      () => {
        mouse("mousedown", el("bar"), { button: 2, detail: 1 });
        mouse("mousemove", el("bar"), { buttons: 2 });
      },
    ],
  ])("does nothing for %s", async (_label, act) => {
    act();
    await Promise.resolve();
    expect(host.calls).toEqual([]);
  });

  it("stops once uninstalled", async () => {
    uninstall();
    mouse("mousedown", el("bar"), { button: 0, detail: 2 });
    await Promise.resolve();
    expect(host.calls).toEqual([]);
  });
});

describe("install_external_links", () => {
  let uninstall: () => void;
  beforeEach(() => {
    uninstall = install_external_links(document);
  });
  afterEach(() => {
    uninstall();
  });

  /** Clicks a link; answers whether the bridge took the click over. */
  function click_link(href: string, target?: string): boolean {
    const a = document.createElement("a");
    a.href = href;
    if (target) a.target = target;
    a.innerHTML = "<span>go</span>";
    document.body.append(a);
    let taken = false;
    const after = (e: Event) => {
      taken = e.defaultPrevented;
      e.preventDefault(); // the test document has nowhere to navigate to
    };
    document.addEventListener("click", after);
    a.firstElementChild?.dispatchEvent(
      new MouseEvent("click", { bubbles: true, cancelable: true, button: 0 }),
    );
    document.removeEventListener("click", after);
    return taken;
  }

  it.each([
    ["https://example.org/a"],
    ["http://example.org/"],
    ["mailto:help@example.org"],
    ["tel:+31201234567"],
  ])("opens %s in the default handler instead of navigating", (href) => {
    expect(click_link(href, "_blank")).toBe(true);
    expect(host.calls).toEqual([{ command: "plugin:shell|open", args: { path: href } }]);
  });

  it.each([
    ["https://example.org/a", undefined],
    ["https://example.org/a", "_self"],
    ["javascript:alert(1)", "_blank"],
    ["file:///etc/passwd", "_blank"],
  ])("leaves %s with target %j to the page", (href, target) => {
    expect(click_link(href, target)).toBe(false);
    expect(host.calls).toEqual([]);
  });
});
