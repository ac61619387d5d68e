// Frame of the popup window until the popup page lands.
export function PopupShell() {
  return <div data-tovra-drag-region="" style={{ width: "100%", height: "100%" }} />;
}
