import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { install_drag_regions, install_external_links } from "./shared";
import { AppRoot } from "./shell/AppRoot";
import { hosted_account } from "./shell/hosted_account";
import "./styles.css";

install_drag_regions();
install_external_links();

const root = document.getElementById("root");
if (root === null) throw new Error("index.html has no #root element");

createRoot(root).render(
  <StrictMode>
    <AppRoot account={hosted_account} />
  </StrictMode>,
);
