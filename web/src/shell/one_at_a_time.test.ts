import { describe, expect, it } from "vitest";
import { one_at_a_time } from "./one_at_a_time";

describe("one_at_a_time", () => {
  it.each([["an answer", true] as const, ["a failure", false] as const])(
    "drops calls while a run is pending and runs again after %s",
    async (_name, answers) => {
      const cycle = one_at_a_time();
      const started: string[] = [];
      let end: (() => void) | null = null;
      const run = (label: string) => () => {
        started.push(label);
        return new Promise<void>((resolve, reject) => {
          end = () => {
            if (answers) resolve();
            else reject(new Error("failed"));
          };
        });
      };
      cycle(run("first"));
      cycle(run("while pending"));
      expect(started).toEqual(["first"]);
      (end as (() => void) | null)?.();
      await new Promise((settled) => setTimeout(settled, 0));
      cycle(run("after"));
      expect(started).toEqual(["first", "after"]);
    },
  );
});
