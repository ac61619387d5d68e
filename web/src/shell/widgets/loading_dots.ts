/** The message without its trailing full stops or ellipses (and the blanks after them). */
export function loading_message(message: string): string {
  return message.replace(/(?:[.\u2026]+\s*)+$/u, "");
}

/** The dots shown at animation step `step`: 1, 2, 3, 1, ... */
export function loading_dots(step: number): string {
  return ".".repeat((((step % 3) + 3) % 3) + 1);
}

export const loading_dots_interval_ms = 400;
