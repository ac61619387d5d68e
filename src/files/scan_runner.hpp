#pragma once
// One category of the file scan: runs the Python scanner over the category's folders, turns its
// count lines into "scan-progress" events and its result line into the category's files, and
// ends early when the scan is stopped. Also the stop itself, which the scan commands share.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "files/file_info.hpp"
#include "framework/app.hpp"

namespace tovra::files {

// The payload of "scan-progress".
struct ScanProgress {
  std::uint32_t progress = 0;  // percent of the whole scan
  std::string message;
  std::uint32_t files_scanned = 0;

  bool operator==(const ScanProgress&) const = default;
};

json::Ordered scan_progress_to_ordered(const ScanProgress& progress);

using ProgressSink = std::function<void(const ScanProgress&)>;
// Sends each progress to the pages of every window; a failed emission is ignored.
ProgressSink progress_events(std::shared_ptr<framework::App> app);

// ---- Stopping ----

// Set by a stop, cleared when a scan starts; read between categories and while one runs.
bool scan_stop_requested();
void clear_scan_stop();
// Sets the stop flag and ends the running scanner with everything it started, at once.
void stop_scan();

// ---- The scanner ----

// The scanner script; its data come on standard input, never inside the text.
std::string_view category_scan_script();

// How long one category may run before its scanner is ended (10 minutes unless changed).
void set_scanner_time_limit(std::chrono::milliseconds limit);
std::chrono::milliseconds scanner_time_limit();

// The count of a "FILECOUNT:" line from the text after the colon: an unsigned 32-bit decimal,
// white space around it and one leading "+" allowed; anything else gives none.
std::optional<std::uint32_t> parse_file_count(std::string_view rest);

// The overall progress at `count` files of a category spanning `start` to `end`: 85 % of the span
// reached at 10,000 files, never `end` itself.
std::uint32_t count_progress(std::uint32_t count, std::uint32_t start, std::uint32_t end);

// Reads the scanner's output lines for one category. A line that is not UTF-8 is skipped (and
// logged as an error). While a result line is read as it comes, every 200 of its records give
// a count event, as a count line would: the scanner writes its result as it walks, and its
// count line only after it.
class ScanLineReader {
 public:
  ScanLineReader(std::string category, std::uint32_t start, std::uint32_t end, ProgressSink sink);
  // One line without its "\n" (and without a "\r" before it), as bytes; after line_part, the
  // rest of the line.
  void line(std::string_view bytes);
  // The start of a line not ended yet, or after earlier calls what follows the bytes they took:
  // a result line is read as it comes, so that its text is never held whole. Answers how many of
  // the bytes it took; the caller hands over the others again, with what follows them.
  std::size_t line_part(std::string_view bytes);
  // The files of the last readable "RESULT:" line; none before one came.
  std::vector<FileInfo> take_files() { return std::move(files_); }

 private:
  // False, with an error logged, for a line that is not UTF-8.
  bool utf8_line(std::string_view bytes) const;
  void end_result(std::string_view rest);
  // A count event for every multiple of 200 passed on the way to `count`.
  void count_to(std::size_t count);
  void count_event(std::uint32_t count);

  std::string category_;
  std::uint32_t start_, end_;
  ProgressSink sink_;
  std::vector<FileInfo> files_;
  std::uint32_t last_count_ = 0;
  std::size_t streamed_ = 0;  // records of the result line counted in events so far
  // A result line taken in part: read as it came, or held whole once it proved not to be in the
  // scanner's own form.
  bool in_result_ = false;
  std::optional<FileInfoListStream> stream_;
  std::string held_;
};

// What one category's scanner gave.
struct CategoryFiles {
  std::vector<FileInfo> files;
  // The scanner ran past its time limit and was ended: the category's files are left out.
  bool overran = false;
};

// The files of one category, in the order found. The events: "Scanning <name>..." at `start`,
// the counts as they come, and "Scanned <name>." at `end` when the scanner finished. A scanner
// that fails gives no files. One that overruns its time limit gives none either, and its closing
// event at `end` says so. A stop gives the files read so far, with no closing event. The errors
// are "Failed to start Python for <name>: <reason>", "Failed to capture stdout" and "Failed to
// wait for Python (<name>): <reason>".
std::expected<CategoryFiles, std::string> run_python_category_scan(
    const ProgressSink& progress, const std::filesystem::path& package_dir,
    const std::vector<std::string>& folders, const std::string& category, std::uint32_t start,
    std::uint32_t end);

}  // namespace tovra::files
