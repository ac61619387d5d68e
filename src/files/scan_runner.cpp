#include "files/scan_runner.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "core/log.hpp"
#include "core/saturating.hpp"
#include "core/text.hpp"
#include "files/own_data.hpp"
#include "platform/child_process.hpp"
#include "platform/known_folders.hpp"
#include "platform/utf8_path.hpp"
#include "scripts/embedded_scripts.hpp"

namespace tovra::files {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kCountPrefix = "FILECOUNT:";
constexpr std::string_view kResultPrefix = "RESULT:";
// How often a quiet scanner is checked for a stop or its time limit.
constexpr auto kStopCheck = 100ms;
// What one read takes at most, and how much is read at once while more is waiting.
constexpr std::size_t kReadBuffer = 8192;
constexpr std::size_t kDrainLimit = 1 << 20;

std::atomic<bool> g_stop_requested{false};
std::atomic<std::int64_t> g_time_limit_ms{10 * 60 * 1000};

// The id of the running scanner. The runner empties it before it waits for the child, and a stop
// ends the child while holding the lock, so an id here always belongs to our unreaped child.
std::mutex g_child_mutex;
std::optional<std::uint32_t> g_child_id;

class ChildSlot {
 public:
  explicit ChildSlot(std::uint32_t id) {
    std::lock_guard lock(g_child_mutex);
    g_child_id = id;
  }
  ~ChildSlot() { clear(); }
  ChildSlot(const ChildSlot&) = delete;
  ChildSlot& operator=(const ChildSlot&) = delete;
  void clear() {
    std::lock_guard lock(g_child_mutex);
    g_child_id.reset();
  }
};

std::string python_failure(const std::string& category, const std::string& reason) {
  return "Failed to start Python for " + category + ": " + reason;
}

// "10 minutes", "1 minute", "45 seconds": whole minutes when the time is, else seconds rounded up.
std::string duration_text(std::chrono::milliseconds time) {
  const auto plural = [](std::int64_t n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
  };
  if (time >= std::chrono::minutes(1) && time % std::chrono::minutes(1) == 0ms)
    return plural(std::chrono::duration_cast<std::chrono::minutes>(time).count(), "minute");
  return plural(std::chrono::ceil<std::chrono::seconds>(time).count(), "second");
}

// The script's input: UTF-8 fields, each ended by a NUL, in pairs of a key and its value. A text
// holding a NUL names no folder, so it is left out rather than let it shift the fields after it.
std::string scanner_input(const std::filesystem::path& package_dir,
                          const std::vector<std::string>& folders, const std::string& category) {
  std::string input;
  const auto field = [&](std::string_view key, const std::string& value) {
    const auto text = text::decode_utf8_lossy(value);
    if (text.find('\0') != std::string::npos) return;
    ((input += key) += '\0') += text;
    input += '\0';
  };
  field("package_dir", platform::utf8_from_path(package_dir));
  field("category", category);
  field("temp_rule",
        platform::temp_file_rule() == platform::TempFileRule::AnyFile ? "any" : "own-settled");
  for (const auto& folder : folders) field("folders", folder);
  // Never entered: the scan leaves the program's own data alone.
  const auto own_data = OwnData().reached_through(folders);
  for (const auto& folder : own_data.folder_texts()) field("excluded", folder);
  return input;
}

}  // namespace

json::Ordered scan_progress_to_ordered(const ScanProgress& progress) {
  json::Ordered out = json::Ordered::object();
  out["progress"] = progress.progress;
  out["message"] = progress.message;
  out["files_scanned"] = progress.files_scanned;
  return out;
}

ProgressSink progress_events(std::shared_ptr<framework::App> app) {
  return [app = std::move(app)](const ScanProgress& progress) {
    (void)app->emit_all("scan-progress", scan_progress_to_ordered(progress));
  };
}

bool scan_stop_requested() {
  return g_stop_requested.load();
}

void clear_scan_stop() {
  (void)g_stop_requested.exchange(false);
}

void stop_scan() {
  (void)g_stop_requested.exchange(true);
  std::lock_guard lock(g_child_mutex);
  if (g_child_id) platform::end_process_tree(*g_child_id);
}

std::string_view category_scan_script() {
  return scripts::category_scan_py();
}

void set_scanner_time_limit(std::chrono::milliseconds limit) {
  g_time_limit_ms.store(std::max<std::int64_t>(limit.count(), 0));
}

std::chrono::milliseconds scanner_time_limit() {
  return std::chrono::milliseconds(g_time_limit_ms.load());
}

std::optional<std::uint32_t> parse_file_count(std::string_view rest) {
  std::string_view digits = text::trim_unicode_whitespace(rest);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::uint32_t count_progress(std::uint32_t count, std::uint32_t start, std::uint32_t end) {
  const double m = std::min<std::uint32_t>(count, 10000);
  const double span = end >= start ? end - start : 0;
  const double x = std::trunc(std::clamp(m / 10000.0 * span * 0.85, 0.0,
                                         double(std::numeric_limits<std::uint32_t>::max())));
  const std::uint32_t cap = end > 0 ? end - 1 : 0;
  return std::min(cap, core::saturating_add(start, static_cast<std::uint32_t>(x)));
}

ScanLineReader::ScanLineReader(std::string category, std::uint32_t start, std::uint32_t end,
                               ProgressSink sink)
    : category_(std::move(category)), start_(start), end_(end), sink_(std::move(sink)) {}

bool ScanLineReader::utf8_line(std::string_view bytes) const {
  if (text::is_valid_utf8(bytes)) return true;
  log::app_error("Error reading line for " + category_ + ": stream did not contain valid UTF-8");
  return false;
}

void ScanLineReader::line(std::string_view bytes) {
  if (!in_result_ && bytes.starts_with(kResultPrefix)) bytes.remove_prefix(line_part(bytes));
  if (in_result_) return end_result(bytes);
  if (!utf8_line(bytes)) return;
  if (bytes.starts_with(kCountPrefix)) {
    const auto count = parse_file_count(bytes.substr(kCountPrefix.size()));
    if (!count) return;
    last_count_ = *count;
    count_event(*count);
  }
}

void ScanLineReader::count_event(std::uint32_t count) {
  sink_({count_progress(count, start_, end_),
         "Scanning " + category_ + "... " + std::to_string(count) + " files", count});
}

void ScanLineReader::count_to(std::size_t count) {
  constexpr std::size_t kEvery = 200;
  for (std::size_t step = streamed_ / kEvery + 1; step * kEvery <= count; ++step)
    count_event(static_cast<std::uint32_t>(
        std::min<std::size_t>(step * kEvery, std::numeric_limits<std::uint32_t>::max())));
  streamed_ = count;
}

std::size_t ScanLineReader::line_part(std::string_view bytes) {
  std::size_t taken = 0;
  if (!in_result_) {
    if (!bytes.starts_with(kResultPrefix)) return 0;
    in_result_ = true;
    // A count before the line is about as many records as it holds (a little more, with
    // repeats). Without one, room for the most is reserved: only the part filled is ever
    // touched, and growing step by step would copy the records and touch fresh memory again at
    // each step.
    constexpr std::uint32_t kMostReserved = 1 << 20;
    stream_.emplace(last_count_ > 0 ? std::min(last_count_, kMostReserved) : kMostReserved);
    streamed_ = 0;
    taken = kResultPrefix.size();
    bytes.remove_prefix(taken);
  }
  if (stream_) {
    if (const auto used = stream_->take(bytes)) {
      count_to(stream_->size());
      return taken + *used;
    }
    // Not the scanner's own form: the full reader takes the whole text at the end.
    held_ = stream_->taken_text();
    stream_.reset();
  }
  held_.append(bytes);
  return taken + bytes.size();
}

void ScanLineReader::end_result(std::string_view rest) {
  in_result_ = false;
  if (stream_) {
    auto files = stream_->finish(rest);
    if (files) {
      stream_.reset();
      count_to(files->size());
      files_ = std::move(*files);
      // Most of the room reserved and not filled goes back; a list that filled a good part of
      // it is not copied again for the rest, which was never touched.
      if (files_.capacity() / 8 > files_.size()) files_.shrink_to_fit();
      return;
    }
    held_ = stream_->taken_text();
    stream_.reset();
  }
  held_.append(rest);
  const std::string text = std::exchange(held_, {});
  if (!utf8_line(text)) return;
  // An unreadable result leaves the files as they were.
  if (auto files = file_info_list_from_text(text)) files_ = std::move(*files);
}

std::expected<CategoryFiles, std::string> run_python_category_scan(
    const ProgressSink& progress, const std::filesystem::path& package_dir,
    const std::vector<std::string>& folders, const std::string& category, std::uint32_t start,
    std::uint32_t end) {
  progress({start, "Scanning " + category + "...", 0});

  const auto python = platform::find_python();
  if (!python) return std::unexpected(python_failure(category, python.error()));
  // Isolated (no user site, no PYTHON* variables, no working folder on the path), without the
  // site module (the script loads it only when the package is not in its folder), unbuffered,
  // and writing no bytecode next to the package.
  const std::vector<std::string> args{"-I", "-S", "-B",
                                      "-u", "-c", std::string(category_scan_script())};
  auto child =
      platform::RunningChild::start(*python, args, scanner_input(package_dir, folders, category));
  if (!child) {
    if (child.error().no_output_pipe)
      return std::unexpected(std::string("Failed to capture stdout"));
    return std::unexpected(python_failure(category, child.error().text));
  }
  // Declared after the child, so the slot is empty again before the child is reaped.
  ChildSlot slot(child->id());

  const auto time_limit = scanner_time_limit();
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  ScanLineReader reader(category, start, end, progress);
  std::string pending;
  std::size_t searched = 0;  // bytes of `pending` known to hold no line break
  bool stopped = false;
  bool timed_out = false;

  const auto take_line = [&](std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    reader.line(line);
  };

  for (bool open = true; open;) {
    if (scan_stop_requested()) {
      stopped = true;
      break;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) {
      timed_out = true;
      break;
    }
    switch (child->read_some(pending, std::min<std::chrono::milliseconds>(left, kStopCheck))) {
      case platform::RunningChild::Output::Quiet:
        continue;
      case platform::RunningChild::Output::End:
        open = false;
        break;
      case platform::RunningChild::Output::Data:
        // Take whatever else the pipe holds before looking for lines: a big result line then
        // costs a few hand-overs between the two processes, not one per buffer.
        for (std::size_t taken = 0; open && taken < kDrainLimit; taken += kReadBuffer) {
          const auto more = child->read_some(pending, 0ms);
          if (more == platform::RunningChild::Output::End) open = false;
          if (more != platform::RunningChild::Output::Data) break;
        }
        break;
    }
    std::size_t line_start = 0;
    for (std::size_t nl; (nl = pending.find('\n', searched)) != std::string::npos;) {
      if (scan_stop_requested()) {
        stopped = true;
        break;
      }
      take_line(std::string_view(pending).substr(line_start, nl - line_start));
      line_start = searched = nl + 1;
    }
    if (stopped) break;
    pending.erase(0, line_start);
    if (open && !pending.empty()) pending.erase(0, reader.line_part(pending));
    searched = pending.size();
    if (!open && !pending.empty()) {
      // The last line may end without a line break.
      if (scan_stop_requested()) {
        stopped = true;
        break;
      }
      take_line(pending);
    }
  }

  if (stopped || timed_out) child->end_tree();
  slot.clear();
  const auto waited = child->wait();
  if (stopped || scan_stop_requested()) return CategoryFiles{reader.take_files()};
  if (!waited)
    return std::unexpected("Failed to wait for Python (" + category + "): " + waited.error());
  if (timed_out) {
    log::app_warn("Python script for category '" + category +
                  "' ran past its time limit, returning empty");
    progress({end,
              "Could not scan " + category + " within " + duration_text(time_limit) +
                  "; its files are left out.",
              0});
    return CategoryFiles{{}, true};
  }
  if (*waited != 0) {
    log::app_warn("Python script for category '" + category +
                  "' exited with error, returning empty");
    return CategoryFiles{};
  }
  auto files = reader.take_files();
  progress({end, "Scanned " + category + ".",
            static_cast<std::uint32_t>(
                std::min<std::size_t>(files.size(), std::numeric_limits<std::uint32_t>::max()))});
  return CategoryFiles{std::move(files)};
}

}  // namespace tovra::files
