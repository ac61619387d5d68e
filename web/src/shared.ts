// The module both windows load: the page bridge and the carbon model.
export * from "./shell/bridge";
export * from "./shell/window_events";
export * from "./model/grid_intensity";
export * from "./model/providers";
export * from "./model/savings";
