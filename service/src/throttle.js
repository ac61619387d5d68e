// Slows password guessing: every sign-in attempt takes a token from the bucket of its
// e-mail address and from that of its client; a right password gives both back, so only
// failures use them up. An empty bucket refuses the attempt before the password is
// checked, and refills by one token at a fixed pace.
// Every local program is the same client here, so those two buckets alone would let anyone
// lock the owner out by guessing. An attempt that shows the device mark of an earlier
// sign-in to that address spends from that mark's own bucket instead: strangers' guesses
// cannot empty it.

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
    this.devices = new Buckets(per_address);
    this.clock = clock;
  }

  /**
   * Takes a token for an attempt on `address` from `client`, or from `device` alone when the
   * attempt carries a checked device mark of `address`. Answers { retry_after_s } when a
   * bucket is empty, else { give_back } to call when the password was right.
   */
  attempt(address, client, device = null) {
    const spent =
      device === null
        ? [
            [this.addresses, address],
            [this.clients, client],
          ]
        : [[this.devices, `${address}\0${device}`]];
    const now = this.clock();
    const wait = Math.max(...spent.map(([buckets, key]) => buckets.wait_ms(key, now)));
    if (wait > 0) return { retry_after_s: Math.max(1, Math.ceil(wait / 1000)) };
    for (const [buckets, key] of spent) buckets.add(key, -1, now);
    return {
      give_back: () => {
        const later = this.clock();
        for (const [buckets, key] of spent) buckets.add(key, 1, later);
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
