// Slows password guessing: every sign-in attempt takes a token from the bucket of its
// e-mail address and from that of its client; a right password gives both back, so only
// failures use them up. An empty bucket refuses the attempt before the password is
// checked, and refills by one token at a fixed pace.

/** Token buckets by key; a bucket that has filled up again is forgotten. */
class Buckets {
  constructor({ burst, refill_ms, max_keys = 10_000 }) {
    this.burst = burst;
    this.refill_ms = refill_ms;
    this.max_keys = max_keys;
    this.spent = new Map(); // key -> { tokens, at }
  }

  tokens(key, now) {
    const entry = this.spent.get(key);
    if (!entry) return this.burst;
    return Math.min(this.burst, entry.tokens + (now - entry.at) / this.refill_ms);
  }

  /** Milliseconds until `key` has a whole token. */
  wait_ms(key, now) {
    return Math.max(0, Math.ceil((1 - this.tokens(key, now)) * this.refill_ms));
  }

  add(key, count, now) {
    const tokens = Math.min(this.burst, this.tokens(key, now) + count);
    this.spent.delete(key);
    if (tokens >= this.burst) return;
    this.spent.set(key, { tokens, at: now });
    if (this.spent.size > this.max_keys) this.prune(now);
  }

  prune(now) {
    for (const key of this.spent.keys()) {
      if (this.tokens(key, now) >= this.burst) this.spent.delete(key);
    }
    // Still too many: the longest-untouched go first (a Map keeps insertion order).
    for (const key of this.spent.keys()) {
      if (this.spent.size <= this.max_keys) break;
      this.spent.delete(key);
    }
  }
}

export class SignInThrottle {
  constructor({
    per_address = { burst: 5, refill_ms: 30_000 },
    per_client = { burst: 30, refill_ms: 10_000 },
    clock = () => Date.now(),
  } = {}) {
    this.addresses = new Buckets(per_address);
    this.clients = new Buckets(per_client);
    this.clock = clock;
  }

  /**
   * Takes a token for an attempt on `address` from `client`. Answers { retry_after_s }
   * when either bucket is empty, else { give_back } to call when the password was right.
   */
  attempt(address, client) {
    const now = this.clock();
    const wait = Math.max(this.addresses.wait_ms(address, now), this.clients.wait_ms(client, now));
    if (wait > 0) return { retry_after_s: Math.max(1, Math.ceil(wait / 1000)) };
    this.addresses.add(address, -1, now);
    this.clients.add(client, -1, now);
    return {
      give_back: () => {
        const later = this.clock();
        this.addresses.add(address, 1, later);
        this.clients.add(client, 1, later);
      },
    };
  }
}

/**
 * Paces sign-ups by client: each costs a password hash and a stored row whatever it
 * answers, so a storm of them would hold up every other request.
 */
export class SignUpThrottle {
  constructor({ per_client = { burst: 20, refill_ms: 3_000 }, clock = () => Date.now() } = {}) {
    this.clients = new Buckets(per_client);
    this.clock = clock;
  }

  /** Takes a token for a sign-up from `client`; answers { retry_after_s } when there is none. */
  attempt(client) {
    const now = this.clock();
    const wait = this.clients.wait_ms(client, now);
    if (wait > 0) return { retry_after_s: Math.max(1, Math.ceil(wait / 1000)) };
    this.clients.add(client, -1, now);
    return {};
  }
}
