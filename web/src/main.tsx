import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { install_drag_regions, install_external_links } from "./shared";
import { MainShell } from "./shell/MainShell";
import "./styles.css";

install_drag_regions();
install_external_links();

const root = document.getElementById("root");
if (root === null) throw new Error("index.html has no #root element");

createRoot(root).render(
  <StrictMode>
    <MainShell />
  </StrictMode>,
);
