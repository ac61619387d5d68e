/**
 * The page bridge: the only way the pages reach the host.
 *
 * Host interface (injected by the desktop backend before any page script runs):
 *
 *   window.__TOVRA_HOST__ = {
 *     invoke(command: string, args: object): Promise<unknown>
 *   }
 *
 *   - `command` is an application command ("get_cpu_realtime_watts") or a framework
 *     command written "plugin:<group>|<name>" ("plugin:window|set_size"), which the host
 *     checks against the window's permission grant.
 *   - `args` is a plain JSON object (camelCase keys for application commands).
 *   - The promise resolves with the command's value as parsed JSON and rejects with
 *     the error text (a string).
 *
 * Host events reach the page through a function the bridge installs:
 *
 *   window.__TOVRA_EVENT_SINK__(handler: number, message: { event, id, payload })
 *
 * Subscribing calls invoke("plugin:event|listen", { event, handler }), where `handler`
 * is a number the page picked before the call (so an event sent before the reply
 * still finds its handler); the host answers with its listener id and from then on
 * calls the sink with that handler number for every matching event addressed to
 * this window or to all windows. Ending calls
 * invoke("plugin:event|unlisten", { event, eventId }).
 *
 * Framework commands used by the pages, with their arguments:
 *   plugin:window|set_size, plugin:window|set_min_size   { width, height } logical px
 *   plugin:window|center, minimize, is_maximized (-> boolean), maximize, unmaximize,
 *   toggle_maximize, close, start_dragging, internal_toggle_maximize        {}
 *   plugin:shell|open                                                       { path }
 * Each acts on the calling page's own window.
 *
 * On WebKitGTK the backend can define the host object in a user script over a script
 * message handler with replies, for instance:
 *
 *   window.__TOVRA_HOST__ = {
 *     invoke: (command, args) =>
 *       window.webkit.messageHandlers.tovra
 *         .postMessage(JSON.stringify({ command, args }))
 *         .then((reply) => JSON.parse(reply)),
 *   };
 *
 * and deliver events with webkit_web_view_evaluate_javascript calling the sink. A
 * rejection may be a string or an Error; the bridge passes on its text either way.
 */

// Rejections are the host's error texts themselves, not Error objects: the pages
// show a failure's text as it stands.
/* eslint-disable @typescript-eslint/only-throw-error */

export interface HostMessage<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface TovraHost {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

export type EventSink = (handler: number, message: HostMessage) => void;

declare global {
  var __TOVRA_HOST__: TovraHost | undefined;
  var __TOVRA_EVENT_SINK__: EventSink | undefined;
}

export type UnlistenFn = () => Promise<void>;

const host_missing_text = "Tovra host is not available";

/** Turns whatever the host rejected with into the text the pages show. */
function error_text(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  try {
    const json = JSON.stringify(reason);
    if (typeof json === "string") return json;
  } catch {
    // fall through to String()
  }
  return String(reason);
}

async function invoke<T>(command: string, args: Record<string, unknown>): Promise<T> {
  const host = globalThis.__TOVRA_HOST__;
  if (host === undefined || typeof host.invoke !== "function") {
    throw host_missing_text;
  }
  try {
    return (await host.invoke(command, args)) as T;
  } catch (reason) {
    // The pages show a rejection's text as it stands, so reject with the text itself.
    throw error_text(reason);
  }
}

/** Calls a named host command; rejects with the host's error text. */
export function host_call<T = unknown>(
  name: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  return invoke<T>(name, args);
}

type Handler = (message: HostMessage) => void;

const handlers = new Map<number, Handler>();
let next_handler = 1;

function deliver(handler: number, message: HostMessage): void {
  const fn = handlers.get(handler);
  if (fn === undefined) return; // unsubscribed already; the host may still be sending
  try {
    fn(message);
  } catch (error) {
    // One faulty listener must not stop the host's later deliveries.
    console.error("[bridge] event handler failed:", message.event, error);
  }
}

function ensure_sink(): void {
  if (globalThis.__TOVRA_EVENT_SINK__ !== deliver) {
    globalThis.__TOVRA_EVENT_SINK__ = deliver;
  }
}

/**
 * Subscribes to a host event. Resolves with the operation that ends the
 * subscription; no event reaches the handler once that operation has been called.
 */
export async function host_listen<T = unknown>(
  event: string,
  handler: (message: HostMessage<T>) => void,
): Promise<UnlistenFn> {
  ensure_sink();
  const id = next_handler++;
  handlers.set(id, handler as Handler);
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", { event, handler: id });
  } catch (text) {
    handlers.delete(id);
    throw text;
  }
  let ended = false;
  return async () => {
    if (ended) return;
    ended = true;
    handlers.delete(id);
    await invoke<null>("plugin:event|unlisten", { event, eventId });
  };
}

/** Opens an address with the system's default handler (the browser for web addresses). */
export async function openExternal(address: string): Promise<void> {
  await invoke<null>("plugin:shell|open", { path: address });
}

function valid_size(width: number, height: number): boolean {
  return Number.isFinite(width) && Number.isFinite(height) && width > 0 && height > 0;
}

async function window_command<T = null>(
  name: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  return invoke<T>(`plugin:window|${name}`, args);
}

/** Operations on the window the calling page runs in. Sizes are logical pixels. */
export const current_window = {
  async set_size(width: number, height: number): Promise<void> {
    if (!valid_size(width, height)) throw `Invalid window size: ${width} x ${height}`;
    await window_command("set_size", { width, height });
  },
  async set_min_size(width: number, height: number): Promise<void> {
    if (!valid_size(width, height)) throw `Invalid window size: ${width} x ${height}`;
    await window_command("set_min_size", { width, height });
  },
  async center(): Promise<void> {
    await window_command("center");
  },
  async minimize(): Promise<void> {
    await window_command("minimize");
  },
  async is_maximized(): Promise<boolean> {
    // Anything but a plain true from the host counts as not maximised.
    return (await window_command<unknown>("is_maximized")) === true;
  },
  async maximize(): Promise<void> {
    await window_command("maximize");
  },
  async unmaximize(): Promise<void> {
    await window_command("unmaximize");
  },
  async toggle_maximize(): Promise<void> {
    await window_command("toggle_maximize");
  },
  async close(): Promise<void> {
    await window_command("close");
  },
  async start_dragging(): Promise<void> {
    await window_command("start_dragging");
  },
  async internal_toggle_maximize(): Promise<void> {
    await window_command("internal_toggle_maximize");
  },
};

/** Marks an element as the window's drag region (set to "false" on a child to opt out). */
export const drag_region_attribute = "data-tovra-drag-region";

const interactive = "button, a, input, select, textarea, [role='button'], [contenteditable='true']";

function drag_region_of(target: EventTarget | null): Element | null {
  if (!(target instanceof Element)) return null;
  const region = target.closest(`[${drag_region_attribute}]`);
  if (region === null || region.getAttribute(drag_region_attribute) === "false") return null;
  // Controls inside a title bar keep their own clicks.
  const control = target.closest(interactive);
  if (control !== null && region.contains(control)) return null;
  return region;
}

function ignore(): void {
  // A refused drag leaves the window where it is; nothing to show.
}

/**
 * Makes elements carrying the drag-region attribute move the undecorated window:
 * a press followed by a move starts the drag, a double click toggles maximise.
 * Returns the operation that removes the listeners.
 */
export function install_drag_regions(doc: Document = globalThis.document): () => void {
  let armed = false;
  const on_down = (e: MouseEvent) => {
    armed = false;
    if (e.button !== 0 || drag_region_of(e.target) === null) return;
    if (e.detail === 2) {
      current_window.internal_toggle_maximize().catch(ignore);
      return;
    }
    armed = true;
  };
  const on_move = (e: MouseEvent) => {
    if (!armed) return;
    armed = false;
    if ((e.buttons & 1) === 0) return;
    current_window.start_dragging().catch(ignore);
  };
  const on_up = () => {
    armed = false;
  };
  doc.addEventListener("mousedown", on_down);
  doc.addEventListener("mousemove", on_move);
  doc.addEventListener("mouseup", on_up);
  return () => {
    doc.removeEventListener("mousedown", on_down);
    doc.removeEventListener("mousemove", on_move);
    doc.removeEventListener("mouseup", on_up);
  };
}

const external_schemes = new Set(["http:", "https:", "mailto:", "tel:"]);

/**
 * Sends clicks on web, e-mail and telephone links that open a new window
 * (target "_blank") to the default browser instead of navigating the page.
 */
export function install_external_links(doc: Document = globalThis.document): () => void {
  const on_click = (e: MouseEvent) => {
    if (e.defaultPrevented || e.button !== 0 || !(e.target instanceof Element)) return;
    const link = e.target.closest("a[href]");
    if (!(link instanceof HTMLAnchorElement) || link.target !== "_blank") return;
    let scheme: string;
    try {
      scheme = new URL(link.href).protocol;
    } catch {
      return;
    }
    if (!external_schemes.has(scheme)) return;
    e.preventDefault();
    openExternal(link.href).catch((text: unknown) => {
      console.error("[bridge] could not open link:", text);
    });
  };
  doc.addEventListener("click", on_click);
  return () => {
    doc.removeEventListener("click", on_click);
  };
}
