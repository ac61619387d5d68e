import { Button } from "../../shell/widgets/Button";
import { LeafIcon } from "../../shell/widgets/LeafIcon";

// Stands in for the onboarding wizard until it is built: it only lets the user go on.
export function OnboardingWizard({ onComplete }: { onComplete: () => void }) {
  return (
    <div
      className="flex flex-1 flex-col items-center justify-center gap-4 text-white"
      style={{ background: "linear-gradient(135deg, #0914C1 0%, #1ECB77 100%)", paddingTop: 48 }}
      data-testid="onboarding"
    >
      <LeafIcon size={48} />
      <h1 className="text-2xl font-semibold">Welcome to Tovra</h1>
      <p className="text-white/80">The set-up questions are not available yet.</p>
      <Button variant="secondary" onClick={onComplete}>
        Continue
      </Button>
    </div>
  );
}
