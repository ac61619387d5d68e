import { type ClassValue, clsx } from "clsx";
import { twMerge } from "tailwind-merge";

/** Joins class values, skipping falsy ones; a later conflicting utility class wins. */
export function class_names(...values: ClassValue[]): string {
  return twMerge(clsx(values));
}
