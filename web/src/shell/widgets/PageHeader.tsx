import type { ReactNode } from "react";
import { class_names } from "../class_names";
import { LeafIcon } from "./LeafIcon";

/** A tab page's heading: the leaf, the title and a line below it. */
export function PageHeader({
  title,
  subtitle,
  large = false,
  flush = false,
}: {
  title: ReactNode;
  subtitle: ReactNode;
  /** The greeting's larger title. */
  large?: boolean;
  /** No space below, for a parent that spaces its children itself. */
  flush?: boolean;
}) {
  return (
    <header className={flush ? undefined : "mb-5"}>
      <h1
        className={class_names(
          "m-0 flex items-center gap-2.5 font-extrabold",
          large ? "text-[32px]" : "text-[28px]",
        )}
      >
        <LeafIcon size={20} />
        {title}
      </h1>
      <p className="mt-1 mb-0 text-[14px] text-white/60">{subtitle}</p>
    </header>
  );
}
