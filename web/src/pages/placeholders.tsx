import { LeafIcon } from "../shell/widgets/LeafIcon";

// Pages that are not built yet show their name only; each page's own module replaces its entry.
export function PlaceholderPage({ title }: { title: string }) {
  return (
    <div className="p-8 text-white" data-testid="page-placeholder">
      <h1 className="flex items-center gap-2 text-2xl font-semibold">
        <LeafIcon size={20} />
        {title}
      </h1>
      <p className="mt-2 text-white/70">This page is not available yet.</p>
    </div>
  );
}
