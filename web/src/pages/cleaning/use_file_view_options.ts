// What the file view keeps while the page is open: it survives closing and opening categories.
import { useState } from "react";
import { storage_keys } from "../../shell/window_events";
import {
  read_column_widths,
  type AgeFilter,
  type ColumnWidths,
  type SizeFilter,
  type SortKey,
} from "./cleaning_model";

export function useFileViewOptions() {
  const [page, setPage] = useState(1);
  const [sort, setSort] = useState<SortKey>("name");
  const [dir, setDir] = useState<"asc" | "desc">("asc");
  const [size, setSize] = useState<SizeFilter>("all");
  const [age, setAge] = useState<AgeFilter>("all");
  const [search, setSearch] = useState("");
  const [sizeMenu, setSizeMenu] = useState(false);
  const [tips, setTips] = useState(false);
  const [widths, setWidths] = useState<ColumnWidths>(() => {
    try {
      return read_column_widths(localStorage.getItem(storage_keys.cleaningTableColumnWidths));
    } catch {
      return read_column_widths(null);
    }
  });
  return {
    page,
    setPage,
    sort,
    setSort,
    dir,
    setDir,
    size,
    setSize,
    age,
    setAge,
    search,
    setSearch,
    sizeMenu,
    setSizeMenu,
    tips,
    setTips,
    widths,
    setWidths,
  };
}

export type FileViewState = ReturnType<typeof useFileViewOptions>;
