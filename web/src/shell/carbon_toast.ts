import { storage_keys } from "./window_events";

export interface ToastTexts {
  emoji: string;
  amount: string;
  equivalent: string;
  /** The freed-space line, or null below 1 MB. */
  freed: string | null;
}

const every_gram = "Every gram counts toward a cleaner digital footprint";

/** What the toast says about a saving of `grams` that freed `mb_freed` megabytes. */
export function toast_texts(grams: number, mb_freed?: number | null): ToastTexts {
  const amount =
    grams >= 1000 ? `${(grams / 1000).toFixed(1)} kg CO₂` : `${Math.round(grams)} g CO₂`;
  let emoji: string;
  let equivalent: string;
  if (grams >= 500) {
    emoji = "🌳";
    equivalent = `That's like not driving a car for ${Math.round(grams / 180)} km`;
  } else if (grams >= 50) {
    emoji = grams >= 100 ? "🌿" : "🍃";
    equivalent = `Equivalent to ${Math.round(grams / 21)} minutes of video streaming`;
  } else {
    emoji = grams >= 10 ? "🍃" : "✨";
    equivalent = every_gram;
  }
  const freed =
    typeof mb_freed === "number" && mb_freed >= 1 ? `💾 ${Math.round(mb_freed)} MB freed` : null;
  return { emoji, amount, equivalent, freed };
}

/** The chord's sine tones in Hz: a fourth, higher one for savings of 100 g or more. */
export function toast_tones(grams: number): number[] {
  return grams >= 100 ? [523, 659, 784, 1047] : [523, 659, 784];
}

export type AudioOutputFactory = () => AudioContext;

let shared_output: AudioContext | null = null;

function default_output(): AudioContext {
  // One output serves every toast; browsers limit how many a page may open.
  shared_output ??= new AudioContext();
  return shared_output;
}

/** Plays the rising chord for a saving, unless sound effects are switched off. */
export function play_saving_chord(
  grams: number,
  output: AudioOutputFactory = default_output,
  storage: Storage = globalThis.localStorage,
): void {
  try {
    if (storage.getItem(storage_keys.soundEffects) === "false") return;
    const ctx = output();
    if (ctx.state === "suspended") void ctx.resume().catch(() => undefined);
    toast_tones(grams).forEach((frequency, i) => {
      const t = ctx.currentTime + 0.12 * i;
      const oscillator = ctx.createOscillator();
      const gain = ctx.createGain();
      oscillator.type = "sine";
      oscillator.frequency.value = frequency;
      gain.gain.setValueAtTime(0, t);
      gain.gain.linearRampToValueAtTime(0.15, t + 0.01);
      gain.gain.exponentialRampToValueAtTime(0.001, t + 0.25);
      oscillator.connect(gain);
      gain.connect(ctx.destination);
      oscillator.start(t);
      oscillator.stop(t + 0.3);
    });
  } catch {
    // No audio output: the toast shows without sound.
  }
}
