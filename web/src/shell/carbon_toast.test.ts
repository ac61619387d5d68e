import { beforeEach, describe, expect, it } from "vitest";
import { play_saving_chord, toast_texts } from "./carbon_toast";

describe("toast_texts", () => {
  const cases: [number, string, string, string][] = [
    [1500, "🌳", "1.5 kg CO₂", "That's like not driving a car for 8 km"],
    [1000, "🌳", "1.0 kg CO₂", "That's like not driving a car for 6 km"],
    [999.6, "🌳", "1000 g CO₂", "That's like not driving a car for 6 km"],
    [500, "🌳", "500 g CO₂", "That's like not driving a car for 3 km"],
    [499.4, "🌿", "499 g CO₂", "Equivalent to 24 minutes of video streaming"],
    [120, "🌿", "120 g CO₂", "Equivalent to 6 minutes of video streaming"],
    [99, "🍃", "99 g CO₂", "Equivalent to 5 minutes of video streaming"],
    [50, "🍃", "50 g CO₂", "Equivalent to 2 minutes of video streaming"],
    [49.9, "🍃", "50 g CO₂", "Every gram counts toward a cleaner digital footprint"],
    [10, "🍃", "10 g CO₂", "Every gram counts toward a cleaner digital footprint"],
    [5, "✨", "5 g CO₂", "Every gram counts toward a cleaner digital footprint"],
    [0.3, "✨", "0 g CO₂", "Every gram counts toward a cleaner digital footprint"],
  ];
  it.each(cases)("%s g", (grams, emoji, amount, equivalent) => {
    expect(toast_texts(grams)).toMatchObject({ emoji, amount, equivalent });
  });

  it.each([
    [undefined, null],
    [null, null],
    [0.6, null],
    [0.999, null],
    [1, "💾 1 MB freed"],
    [1.4, "💾 1 MB freed"],
    [250.5, "💾 251 MB freed"],
  ])("megabytes freed %s", (mb, line) => {
    expect(toast_texts(20, mb).freed).toBe(line);
  });
});

interface Tone {
  frequency: number;
  type: string;
  start: number;
  stop: number;
  gains: [string, number, number][];
}

/** Records what the chord asks of an audio output. */
function recording_output(tones: Tone[], now = 10) {
  return () =>
    ({
      state: "running",
      currentTime: now,
      destination: {},
      resume: () => Promise.resolve(),
      createGain() {
        const gains: [string, number, number][] = [];
        return {
          gains,
          gain: {
            setValueAtTime: (v: number, t: number) => gains.push(["set", v, t]),
            linearRampToValueAtTime: (v: number, t: number) => gains.push(["linear", v, t]),
            exponentialRampToValueAtTime: (v: number, t: number) => gains.push(["exp", v, t]),
          },
          connect: () => undefined,
        };
      },
      createOscillator() {
        const tone: Tone = { frequency: 0, type: "", start: -1, stop: -1, gains: [] };
        tones.push(tone);
        return {
          set type(t: string) {
            tone.type = t;
          },
          frequency: {
            set value(f: number) {
              tone.frequency = f;
            },
          },
          connect(gain: { gains: [string, number, number][] }) {
            tone.gains = gain.gains;
          },
          start: (t: number) => (tone.start = t),
          stop: (t: number) => (tone.stop = t),
        };
      },
    }) as unknown as AudioContext;
}

describe("play_saving_chord", () => {
  beforeEach(() => {
    localStorage.clear();
  });

  it.each([
    [99, [523, 659, 784]],
    [100, [523, 659, 784, 1047]],
    [120, [523, 659, 784, 1047]],
    [5, [523, 659, 784]],
  ])("%s g plays %j", (grams, frequencies) => {
    const tones: Tone[] = [];
    play_saving_chord(grams, recording_output(tones));
    expect(tones.map((t) => t.frequency)).toEqual(frequencies);
  });

  it("staggers the tones and shapes each one's gain", () => {
    const tones: Tone[] = [];
    play_saving_chord(120, recording_output(tones, 10));
    tones.forEach((tone, i) => {
      const t = 10 + 0.12 * i;
      expect(tone.type).toBe("sine");
      expect(tone.start).toBeCloseTo(t);
      expect(tone.stop).toBeCloseTo(t + 0.3);
      expect(tone.gains.map(([kind, v]) => [kind, v])).toEqual([
        ["set", 0],
        ["linear", 0.15],
        ["exp", 0.001],
      ]);
      expect(tone.gains[1]?.[2]).toBeCloseTo(t + 0.01);
      expect(tone.gains[2]?.[2]).toBeCloseTo(t + 0.25);
    });
  });

  it.each([
    ["true", 3],
    ["no", 3],
    [null, 3],
    ["false", 0],
  ])("sound setting %s plays %s tones", (setting, count) => {
    if (setting !== null) localStorage.setItem("tovra:soundEffects", setting);
    const tones: Tone[] = [];
    play_saving_chord(20, recording_output(tones));
    expect(tones).toHaveLength(count);
  });

  it("shows no error when there is no audio output", () => {
    expect(() => {
      play_saving_chord(20, () => {
        throw new Error("no audio device");
      });
    }).not.toThrow();
  });
});
