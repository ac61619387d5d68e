import type { HostMessage, TovraHost } from "../shell/bridge";

type Reply = (args: Record<string, unknown>) => unknown;

interface Listener {
  event: string;
  handler: number;
  eventId: number;
}

/**
 * A stand-in for the desktop host: records every invoke, answers from a table of
 * replies (a thrown value becomes the rejection) and emits events to the page's sink
 * the way the backend does.
 */
export class FakeHost implements TovraHost {
  readonly calls: { command: string; args: Record<string, unknown> }[] = [];
  readonly listeners: Listener[] = [];
  private readonly replies = new Map<string, Reply>();
  private next_event_id = 100;
  /** Called between registering a listener and answering the listen request. */
  on_listen: ((listener: Listener) => void) | null = null;

  reply(command: string, fn: Reply): this {
    this.replies.set(command, fn);
    return this;
  }

  invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ command, args });
    try {
      if (command === "plugin:event|listen") {
        const refusal = this.replies.get(command);
        if (refusal) return Promise.resolve(refusal(args));
        const listener = {
          event: String(args.event),
          handler: Number(args.handler),
          eventId: this.next_event_id++,
        };
        this.listeners.push(listener);
        this.on_listen?.(listener);
        return Promise.resolve(listener.eventId);
      }
      if (command === "plugin:event|unlisten") {
        const i = this.listeners.findIndex((l) => l.eventId === args.eventId);
        if (i >= 0) this.listeners.splice(i, 1);
        return Promise.resolve(null);
      }
      const fn = this.replies.get(command);
      return Promise.resolve(fn ? fn(args) : null);
    } catch (reason) {
      return Promise.reject(reason as Error);
    }
  }

  /** Sends an event to every page listener registered for it. */
  emit(event: string, payload: unknown): void {
    for (const l of [...this.listeners]) {
      if (l.event === event) this.deliver(l, payload);
    }
  }

  deliver(listener: Listener, payload: unknown): void {
    const message: HostMessage = { event: listener.event, id: listener.eventId, payload };
    globalThis.__TOVRA_EVENT_SINK__?.(listener.handler, message);
  }

  commands(): string[] {
    return this.calls.map((c) => c.command);
  }
}
