#pragma once
// Scripts compiled into the host from scripts/ (generated at build).
#include <cstdint>
#include <span>

namespace tovra::files {

// scripts/category_scan.py
std::span<const std::uint8_t> category_scan_py();

}  // namespace tovra::files
