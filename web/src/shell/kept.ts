/**
 * The value shown so far when a poll's new one is equal to it, else the new one: React then keeps
 * what is drawn from it instead of drawing it again.
 */
export function kept<T>(shown: T, next: T): T {
  return JSON.stringify(shown) === JSON.stringify(next) ? shown : next;
}
