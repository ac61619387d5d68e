import type { ReactNode } from "react";
import { class_names } from "../class_names";

/** A small translucent card on the pages' gradient, for a group of fields or figures. */
export function Panel({
  testid,
  className,
  children,
}: {
  testid?: string;
  className?: string;
  children: ReactNode;
}) {
  return (
    <section
      data-testid={testid}
      className={class_names(
        "rounded-[14px] border border-white/12 bg-white/8 p-4 text-white",
        className,
      )}
    >
      {children}
    </section>
  );
}
