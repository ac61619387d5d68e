// Frame of the main window until the page shell and its pages land.
export function MainShell() {
  return <div className="tovra-shell" data-tovra-drag-region="" />;
}
