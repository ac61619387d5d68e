export { CleaningPage } from "./CleaningPage";
export { ScanProgressOverlay, type ScanProgressOverlayProps } from "./ScanProgressOverlay";
export { is_recycle_bin_path, chosen_folder } from "./cleaning_model";
