/** The options that pass the search text: trimmed, compared without regard to case. */
export function filter_options(options: readonly string[], search: string): string[] {
  const needle = search.trim().toLowerCase();
  if (needle === "") return [...options];
  return options.filter((o) => o.toLowerCase().includes(needle));
}
