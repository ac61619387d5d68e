// The look of the pages' form fields, their labels and notes, in the theme's utility classes.
import { class_names } from "../class_names";

/** A text field on the translucent panels. */
export const field_class =
  "box-border min-h-[44px] w-full rounded-[10px] border border-white/18 bg-white/8 px-[14px] py-[11px] text-[14px] text-white outline-none";

/** A value shown where a field would be, not to be edited. */
export const read_only_class = class_names(
  field_class,
  "flex items-center bg-white/4 text-white/75",
);

/** A field's label above it. */
export const label_class = "mb-1.5 block text-[13px] font-semibold text-white/85";

/** A short note below a field. */
export const note_class = "mt-1.5 text-[12px] text-white/55";
