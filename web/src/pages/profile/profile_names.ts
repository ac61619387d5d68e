// Which names the profile page shows: the hosted row's, else the local record's.

export interface Names {
  firstName: string;
  lastName: string;
}

/** First word and the rest joined by one blank; both empty for a blank text. */
export function split_full_name(fullName: string): Names {
  const words = fullName
    .trim()
    .split(/\s+/)
    .filter((w) => w !== "");
  if (words.length === 0) return { firstName: "", lastName: "" };
  return { firstName: words[0] ?? "", lastName: words.slice(1).join(" ") };
}

interface LocalNames {
  fullName: string;
  firstName: string;
  lastName: string;
}

interface RowNames {
  first_name?: string | null;
  last_name?: string | null;
  full_name?: string | null;
}

function text(value: string | null | undefined): string {
  return typeof value === "string" ? value : "";
}

export function local_names(record: LocalNames): Names {
  if (record.firstName !== "" || record.lastName !== "") {
    return { firstName: record.firstName, lastName: record.lastName };
  }
  return split_full_name(record.fullName);
}

/** The row's names when it has any, else the split of its full name, else the local ones. */
export function choose_names(row: RowNames | null, record: LocalNames): Names {
  if (row !== null) {
    const first = text(row.first_name);
    const last = text(row.last_name);
    if (first !== "" || last !== "") return { firstName: first, lastName: last };
    const full = text(row.full_name);
    if (full.trim() !== "") return split_full_name(full);
  }
  return local_names(record);
}

/** "January 5, 2025" for the account's creation time; empty when it cannot be read. */
export function member_since(createdAt: string | null | undefined): string {
  if (typeof createdAt !== "string" || createdAt === "") return "";
  const at = new Date(createdAt);
  if (Number.isNaN(at.getTime())) return "";
  return at.toLocaleDateString("en-US", { year: "numeric", month: "long", day: "numeric" });
}
