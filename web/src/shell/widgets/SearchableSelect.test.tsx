import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SearchableSelect, type SearchableSelectProps } from "./SearchableSelect";
import { filter_options } from "./select_filter";

const brands = ["Acer", "Apple", "ASUS", "Dell", "HP", "Lenovo"];

afterEach(() => {
  cleanup();
});

// The test document lays nothing out, so it has no scrolling of its own.
Element.prototype.scrollIntoView = () => undefined;

describe("filter_options", () => {
  it.each([
    ["", brands],
    ["   ", brands],
    [" dE ", ["Dell"]],
    ["A", ["Acer", "Apple", "ASUS"]],
    ["nov", ["Lenovo"]],
    ["zz", []],
  ])("search %j", (search, want) => {
    expect(filter_options(brands, search)).toEqual(want);
  });
});

/** The control held by a page that keeps the value, as the forms do. */
function Page(props: Partial<SearchableSelectProps> & { initial?: string; seen?: string[] }) {
  const [value, setValue] = useState(props.initial ?? "");
  return (
    <>
      <SearchableSelect
        options={brands}
        {...props}
        value={props.value ?? value}
        onChange={(v) => {
          props.seen?.push(v);
          setValue(v);
        }}
      />
      <button
        type="button"
        onClick={() => {
          setValue("");
        }}
      >
        page clears
      </button>
    </>
  );
}

function open_list() {
  fireEvent.click(screen.getByRole("button", { expanded: false }));
}

function rows(): string[] {
  return screen.queryAllByRole("option").map((o) => o.textContent);
}

function type_search(text: string) {
  fireEvent.change(screen.getByPlaceholderText("Search…"), { target: { value: text } });
}

describe("SearchableSelect", () => {
  it("filters by the trimmed search text and shows the whole list again after reopening", () => {
    render(<Page searchable />);
    open_list();
    type_search(" dE ");
    expect(rows()).toEqual(["Dell"]);
    type_search("qqq");
    expect(rows()).toEqual([]);
    expect(screen.getByText("No matches")).toBeTruthy();
    // Closing with the control and opening again clears the search.
    fireEvent.click(screen.getByRole("button", { expanded: true }));
    open_list();
    expect(rows()).toEqual(brands);
    expect(screen.getByPlaceholderText<HTMLInputElement>("Search…").value).toBe("");
  });

  it("offers the custom entry under an empty list", () => {
    render(<Page options={[]} allowOther otherLabel="Other model" />);
    open_list();
    expect(screen.getByText("No matches")).toBeTruthy();
    expect(screen.getByText("+ Other model")).toBeTruthy();
  });

  it("chooses with a mouse press, marks the current value and reports it again", () => {
    const seen: string[] = [];
    render(<Page seen={seen} />);
    open_list();
    fireEvent.mouseDown(screen.getByText("HP"));
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(screen.getByRole("button", { expanded: false }).textContent).toBe("HP");
    open_list();
    const current = screen.getByRole("option", { selected: true });
    expect(current.textContent).toBe("HP");
    fireEvent.mouseDown(current);
    expect(seen).toEqual(["HP", "HP"]);
  });

  it("opens and closes from the keyboard and closes on a press outside", () => {
    render(<Page />);
    const control = screen.getByRole("button", { expanded: false });
    fireEvent.keyDown(control, { key: "Enter" });
    expect(control.getAttribute("aria-expanded")).toBe("true");
    fireEvent.keyDown(control, { key: "Escape" });
    expect(control.getAttribute("aria-expanded")).toBe("false");
    fireEvent.keyDown(control, { key: " " });
    expect(screen.getByRole("listbox")).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it.each([
    // keys on the closed control, then in the search field; what is chosen
    { keys: ["ArrowDown", "Enter"], search: null, want: "Acer" },
    { keys: ["ArrowDown", "ArrowDown", "ArrowDown", "Enter"], search: null, want: "ASUS" },
    { keys: ["ArrowUp", "Enter"], search: null, want: "Lenovo" },
    { keys: ["ArrowDown", "End", "ArrowUp", "Enter"], search: null, want: "HP" },
    { keys: ["Enter"], search: "len", want: "Lenovo" },
    { keys: ["ArrowDown", "Enter"], search: "a", want: "Apple" },
    { keys: ["Enter"], search: "zz", want: null },
  ])("chooses from the keyboard: $keys after $search", ({ keys, search, want }) => {
    const seen: string[] = [];
    render(<Page seen={seen} searchable={search !== null} />);
    const control = screen.getByRole("button", { expanded: false });
    let target: HTMLElement = control;
    if (search !== null) {
      fireEvent.keyDown(control, { key: "Enter" });
      type_search(search);
      target = screen.getByPlaceholderText("Search…");
    }
    for (const key of keys) fireEvent.keyDown(target, { key });
    expect(seen).toEqual(want === null ? [] : [want]);
    if (want !== null) {
      expect(screen.queryByRole("listbox")).toBeNull();
      expect(control.textContent).toBe(want);
    }
  });

  it("starts the highlight at the current value and reaches the custom entry row", () => {
    const seen: string[] = [];
    render(<Page seen={seen} initial="Dell" allowOther otherLabel="Other brand" />);
    const control = screen.getByRole("button", { expanded: false });
    fireEvent.keyDown(control, { key: "ArrowDown" });
    expect(screen.getByRole("option", { selected: true }).hasAttribute("data-active")).toBe(true);
    fireEvent.keyDown(control, { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(seen).toEqual([]);
    fireEvent.keyDown(control, { key: "ArrowDown" });
    fireEvent.keyDown(control, { key: "End" });
    fireEvent.keyDown(control, { key: "Enter" });
    expect(seen).toEqual([""]);
    expect(screen.getByPlaceholderText("Type a custom value…")).toBeTruthy();
  });

  it("stays in typing mode after the custom entry reports the empty text", () => {
    vi.useFakeTimers();
    try {
      const seen: string[] = [];
      render(<Page seen={seen} initial="Dell" allowOther />);
      open_list();
      fireEvent.mouseDown(screen.getByText("+ Other (specify)"));
      expect(seen).toEqual([""]);
      const field = screen.getByPlaceholderText("Type a custom value…");
      act(() => {
        vi.advanceTimersByTime(50);
      });
      expect(document.activeElement).toBe(field);
      fireEvent.change(field, { target: { value: "Framework" } });
      fireEvent.change(field, { target: { value: "" } });
      // Emptying the field oneself keeps typing mode.
      expect(screen.getByPlaceholderText("Type a custom value…")).toBeTruthy();
      fireEvent.change(field, { target: { value: "H" } });
      fireEvent.change(field, { target: { value: "HP" } });
      // The text now names an option: back to the list, showing it.
      expect(screen.queryByPlaceholderText("Type a custom value…")).toBeNull();
      expect(screen.getByRole("button", { expanded: false }).textContent).toBe("HP");
      expect(seen).toEqual(["", "Framework", "", "H", "HP"]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("leaves typing mode when the page clears the value or the back button is pressed", () => {
    const seen: string[] = [];
    render(<Page seen={seen} initial="Framework" allowOther />);
    // A stored custom value opens in typing mode.
    const field = screen.getByPlaceholderText<HTMLInputElement>("Type a custom value…");
    expect(field.value).toBe("Framework");
    fireEvent.click(screen.getByText("page clears"));
    expect(screen.queryByPlaceholderText("Type a custom value…")).toBeNull();
    expect(screen.getByText("Select…")).toBeTruthy();

    open_list();
    fireEvent.mouseDown(screen.getByText("+ Other (specify)"));
    fireEvent.change(screen.getByPlaceholderText("Type a custom value…"), {
      target: { value: "Custom" },
    });
    fireEvent.mouseDown(screen.getByRole("button", { name: "Back to list" }));
    expect(screen.queryByPlaceholderText("Type a custom value…")).toBeNull();
    expect(seen.at(-1)).toBe("");
  });

  it("shows a custom value that arrives later as the label, without typing mode", () => {
    const view = render(
      <SearchableSelect value="" onChange={() => undefined} options={brands} allowOther />,
    );
    view.rerender(
      <SearchableSelect value="Octopus" onChange={() => undefined} options={brands} allowOther />,
    );
    const control = screen.getByRole("button", { expanded: false });
    expect(control.textContent).toBe("Octopus");
    fireEvent.click(control);
    expect(screen.queryByRole("option", { selected: true })).toBeNull();
  });
});
