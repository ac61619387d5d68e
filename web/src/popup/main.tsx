import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { install_drag_regions } from "../shared";
import { AgentPopup } from "./AgentPopup";

install_drag_regions();

const root = document.getElementById("popup-root");
if (root === null) throw new Error("popup.html has no #popup-root element");

createRoot(root).render(
  <StrictMode>
    <AgentPopup />
  </StrictMode>,
);
