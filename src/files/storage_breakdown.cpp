#include "files/storage_breakdown.hpp"

#include <array>
#include <chrono>
#include <system_error>

#include "core/text.hpp"
#include "platform/child_process.hpp"
#include "platform/process_runners.hpp"
#include "platform/windows_tools.hpp"

namespace tovra::files {
namespace {

// Every folder gets 8 s; what was counted by then stands. The profile comes from the environment
// rather than from the user name, so moved or renamed profiles are measured where they are. The
// walk keeps its own list of folders: .NET Framework's recursive enumeration (all Windows
// PowerShell 5.1 has) ends at the first folder it may not read, and every profile has some.
constexpr std::string_view kScript = R"PS($ErrorActionPreference = 'SilentlyContinue';
$p = $env:USERPROFILE;
$folders = @(
  @{ name = 'Windows'; path = "$env:SystemRoot" },
  @{ name = 'Program Files'; path = "$env:ProgramFiles" },
  @{ name = 'Program Files (x86)'; path = "${env:ProgramFiles(x86)}" },
  @{ name = 'AppData (apps)'; path = "$p\AppData" },
  @{ name = 'Users (your files)'; path = "$p" },
  @{ name = 'Downloads'; path = "$p\Downloads" },
  @{ name = 'Documents'; path = "$p\Documents" },
  @{ name = 'Videos'; path = "$p\Videos" },
  @{ name = 'Music'; path = "$p\Music" },
  @{ name = 'Pictures'; path = "$p\Pictures" }
);
$list = New-Object System.Collections.ArrayList;
foreach ($f in $folders) {
  $bytes = 0;
  # The profile's row is the user's own files: AppData has a row of its own.
  $aside = if ($f.path -eq $p) { "$p\AppData" } else { $null };
  if ($f.path -match '^[A-Za-z]:\\' -and (Test-Path -LiteralPath $f.path)) {
    $sw = [System.Diagnostics.Stopwatch]::StartNew();
    $pending = New-Object System.Collections.Stack;
    $pending.Push((New-Object System.IO.DirectoryInfo($f.path)));
    while ($pending.Count -gt 0 -and $sw.ElapsedMilliseconds -le 8000) {
      $dir = $pending.Pop();
      # A folder that may not be read ends only its own listing, not the walk.
      try {
        foreach ($e in $dir.EnumerateFileSystemInfos()) {
          if ($sw.ElapsedMilliseconds -gt 8000) { break };
          if ($e -is [System.IO.DirectoryInfo]) {
            # Junctions and links lead to folders counted elsewhere, or back up the tree.
            if (($e.Attributes -band [System.IO.FileAttributes]::ReparsePoint) -eq 0 -and $e.FullName -ne $aside) { $pending.Push($e) };
          } else {
            try { $bytes += $e.Length } catch { };
          };
        };
      } catch { };
    };
  };
  $size = [math]::Round($bytes / 1GB, 2);
  [void]$list.Add([pscustomobject]@{ name = $f.name; path = $f.path; size_gb = $size });
};
$list | Sort-Object -Property size_gb -Descending | ConvertTo-Json -Depth 3 -Compress)PS";

// The script gives each of its 10 folders 8 s, plus the step that crosses that budget and the
// start of PowerShell itself: 80 s or a little more in normal use, too close to the guard every
// other child gets. This limit is only there for a PowerShell that hangs.
constexpr std::chrono::minutes kTimeLimit{5};

constexpr std::array<std::string_view, 3> kKeys = {"name", "path", "size_gb"};
constexpr json::RecordShape kShape{"struct PsFolderSize", kKeys, kKeys.size(),
                                   json::Duplicates::Reject};

json::Result<PsFolderSize> read_row(const json::Value& value) {
  auto fields = json::read_record(value, kShape);
  if (!fields) return std::unexpected(fields.error());
  PsFolderSize row;
  json::FieldReads reads(*fields);
  reads.require(0).require(1).require(2);
  reads.read(0, row.name, json::read_string)
      .read(1, row.path, json::read_string)
      .read(2, row.size_gb, json::read_f64);
  if (!reads.ok()) return std::unexpected(reads.error());
  return row;
}

json::Result<std::vector<PsFolderSize>> read_rows(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  if (value->kind() != json::Value::Kind::Array)
    return std::unexpected(json::invalid_type(*value, "a sequence"));
  std::vector<PsFolderSize> rows;
  for (const auto& item : value->items()) {
    auto row = read_row(item);
    if (!row) return std::unexpected(row.error());
    rows.push_back(std::move(*row));
  }
  return rows;
}

}  // namespace

std::string_view storage_breakdown_script() {
  return kScript;
}

std::expected<std::vector<PsFolderSize>, std::string> storage_breakdown_from_output(
    std::string_view output) {
  if (output.empty()) return std::vector<PsFolderSize>();
  // ConvertTo-Json prints a single row as a bare object.
  const std::string text =
      output.starts_with('[') ? std::string(output) : "[" + std::string(output) + "]";
  auto rows = read_rows(text);
  if (!rows) return std::unexpected("Failed to parse storage JSON: " + rows.error());
  return rows;
}

std::expected<std::vector<PsFolderSize>, std::string> read_storage_breakdown() {
  const auto powershell = platform::find_windows_tool("powershell");
  if (!powershell)
    return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory).message());
  const auto args = platform::powershell_script_args(kScript);
  const auto child = platform::run_child(*powershell, args, {.time_limit = kTimeLimit});
  if (!child.started) return std::unexpected(std::string("PowerShell could not be started"));
  if (child.timed_out)
    return std::unexpected("PowerShell did not finish within " +
                           std::to_string(kTimeLimit.count()) + " minutes");
  const auto output = text::decode_utf8_lossy(child.stdout_bytes);
  return storage_breakdown_from_output(text::trim_unicode_whitespace(output));
}

json::Ordered storage_breakdown_to_ordered(const std::vector<PsFolderSize>& rows) {
  json::Ordered out = json::Ordered::array();
  for (const auto& row : rows) {
    json::Ordered item = json::Ordered::object();
    item["name"] = row.name;
    item["path"] = row.path;
    item["size_gb"] = json::number(row.size_gb);
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace tovra::files
