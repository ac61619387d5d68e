// The machine as Linux lays it out in /proc and /sys, read with portable calls: the Linux
// backend's live reader (rooted at "/"), and on any system a machine that a test builds in a
// temporary folder.
#include "platform/proc_tree_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>
#include <utility>

#include "platform/stored_file.hpp"

namespace tovra::platform {
namespace {

namespace fs = std::filesystem;

// /proc and /sys files report a size of 0, so read until the end rather than by size.
// No file of these trees comes near the limit.
std::optional<std::string> read_file(const fs::path& path) {
  // The limit is 16 MiB. Every failure, be it a missing file, refused access or too much text,
  // becomes an empty result, and callers then leave out the value or the entry.
  auto text = read_stored_file(path, 16ull << 20);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The whole trimmed text must be a number in range: "12 kB", an empty string and an overflowing
// value all give nothing. A minus sign is accepted for signed types alone, and a "0x" prefix is
// not accepted even in base 16.
template <typename T>
std::optional<T> parse_number(std::string_view s, int base = 10) {
  s = trim(s);
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// True when `list`, in the kernel's list form ("0-3,8,10-11"), holds `index`.
bool in_cpu_list(std::string_view list, std::uint32_t index) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string_view part = trim(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    const auto dash = part.find('-');
    const auto first = parse_number<std::uint32_t>(part.substr(0, dash));
    // A part without a dash is a range of one. For "0-3,8" and index 8, the range 0 to 3 fails and
    // 8 to 8 matches. A part that does not parse is passed over.
    const auto last =
        dash == std::string_view::npos ? first : parse_number<std::uint32_t>(part.substr(dash + 1));
    if (first && last && *first <= index && index <= *last) return true;
  }
  return false;
}

// Splits on runs of blanks.
std::vector<std::string_view> fields(std::string_view line) {
  // The views point into the text behind `line`, so that text must outlive them.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Blanks at the end of the line leave start at the end, which must not add an empty field.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Calls f with each line, without its line feed, until f returns false or the text ends. A final
// line feed does not produce an extra empty line, but empty lines in the middle are passed on.
template <typename F>
void for_each_line(std::string_view text, F&& f) {
  while (!text.empty()) {
    const auto nl = text.find('\n');
    const auto line = text.substr(0, nl);
    if (!f(line)) return;
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

// Unsigned subtraction would wrap round to a huge number when b is the larger.
std::uint64_t minus_or_zero(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

// ---- processors ----

struct CpuLine {
  std::string name;  // "cpu" for the whole machine
  ProcessorTimes ticks;
};

// user nice system idle iowait irq softirq steal; guest time is already part of user and nice.
std::optional<ProcessorTimes> ticks_of(const std::vector<std::string_view>& f) {
  std::uint64_t v[8] = {};
  // f must hold at least the line's name, or the subtraction wraps. The caller passes lines that
  // start with "cpu", so there is one. Columns after the eighth, the guest times, are left out
  // because they would be counted twice.
  const std::size_t n = std::min<std::size_t>(f.size() - 1, 8);
  // The columns up to idle are required; later ones that are absent stay 0.
  if (n < 4) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = parse_number<std::uint64_t>(f[i + 1]);
    if (!x) return std::nullopt;
    v[i] = *x;
  }
  std::uint64_t total = 0;
  for (auto x : v) total += x;
  // Waiting for I/O counts as idle. For "cpu 10 0 5 80 5" the total is 100 and idle is 85, so the
  // result is 15 busy out of 100.
  const std::uint64_t idle = v[3] + v[4];
  return ProcessorTimes{total - idle, total};
}

// ---- processes ----

struct ProcessStat {
  std::string comm;
  std::uint32_t ppid = 0;
  // User and system time together, in clock ticks.
  std::uint64_t cpu_ticks = 0;
  // Clock ticks from boot to the start of the process.
  std::uint64_t start_ticks = 0;
  std::uint64_t rss_pages = 0;
  char state = 0;
};

// The state letter of /proc/<pid>/stat by its name; a letter we do not know keeps its code.
std::string process_status_text(char state) {
  switch (state) {
    case 'R':
      return "Run";
    case 'S':
      return "Sleep";
    case 'I':
      return "Idle";
    case 'D':
      return "UninterruptibleDiskSleep";
    case 'Z':
      return "Zombie";
    case 'T':
      return "Stop";
    case 't':
      return "Tracing";
    case 'X':
    case 'x':
      return "Dead";
    case 'K':
      return "Wakekill";
    case 'W':
      return "Waking";
    case 'P':
      return "Parked";
    default:
      // The cast keeps the code positive for bytes above 127; '?' gives "Unknown(63)".
      return "Unknown(" + std::to_string(static_cast<unsigned char>(state)) + ")";
  }
}

std::optional<ProcessStat> parse_process_stat(std::string_view text) {
  // "pid (comm) state ppid ..."; the name may hold blanks and parentheses, so the last ')' ends it.
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return std::nullopt;
  ProcessStat out;
  // For "7 (a) b) S 1 ..." this takes "a) b", and the fields are split from what follows the last
  // parenthesis, so the name cannot shift them.
  out.comm = std::string(text.substr(open + 1, close - open - 1));
  const auto f = fields(text.substr(close + 1));
  // f[0] is field 3 of the line (state).
  if (f.size() < 22) return std::nullopt;
  // f[k] is field k + 3 of the line: the parent is field 4, user and system time are 14 and 15,
  // the start is 22 and the resident pages are 24. The size check above covers the highest index
  // used, 21.
  const auto ppid = parse_number<std::uint32_t>(f[1]);
  const auto utime = parse_number<std::uint64_t>(f[11]);
  const auto stime = parse_number<std::uint64_t>(f[12]);
  const auto start = parse_number<std::uint64_t>(f[19]);
  const auto rss = parse_number<std::int64_t>(f[21]);
  if (!ppid || !utime || !stime || !start || !rss) return std::nullopt;
  out.ppid = *ppid;
  out.cpu_ticks = *utime + *stime;
  out.start_ticks = *start;
  // The count is read as signed, and a negative one becomes 0 rather than a huge unsigned value.
  out.rss_pages = *rss > 0 ? static_cast<std::uint64_t>(*rss) : 0;
  out.state = f[0].empty() ? '\0' : f[0].front();
  return out;
}

// Bytes that reached or came from storage, from the read_bytes and write_bytes lines; the rchar
// and wchar lines, which also count cached and terminal traffic, are not used.
struct ProcessIo {
  std::uint64_t read = 0;
  std::uint64_t written = 0;
};

// Readable only for our own processes (or with privileges); otherwise counted as nothing.
ProcessIo read_process_io(const fs::path& dir) {
  ProcessIo out;
  const auto text = read_file(dir / "io");
  if (!text) return out;
  for_each_line(*text, [&](std::string_view line) {
    // Matching at the start of the line keeps "cancelled_write_bytes:" from being taken for
    // "write_bytes:". The number after the colon has a leading blank, which parse_number trims.
    if (line.starts_with("read_bytes:"))
      out.read = parse_number<std::uint64_t>(line.substr(11)).value_or(0);
    else if (line.starts_with("write_bytes:"))
      out.written = parse_number<std::uint64_t>(line.substr(12)).value_or(0);
    return true;
  });
  return out;
}

// Gives the link's target as text without checking that it exists. Kernel threads have no
// executable, and the links of other users' processes may be refused; both give nothing.
std::optional<fs::path> read_link(const fs::path& link) {
  std::error_code ec;
  auto target = fs::read_symlink(link, ec);
  if (ec || target.empty()) return std::nullopt;
  return target;
}

// The kernel cuts names to 15 bytes; the executable's file name gives the whole one.
std::string process_name(const std::string& comm, const std::optional<fs::path>& exe) {
  constexpr std::size_t kCommLimit = 15;
  // A shorter name was not cut. At exactly 15 bytes the file name is taken if it continues the
  // same text: "gnome-terminal-" becomes "gnome-terminal-server". A script run by an interpreter,
  // or a process that renamed itself, fails the prefix test and keeps its own name.
  if (comm.size() == kCommLimit && exe) {
    const std::string file = exe->filename().string();
    if (file.size() > comm.size() && file.starts_with(comm)) return file;
  }
  return comm;
}

// ---- disks ----

// /proc/mounts writes blanks, tabs, line feeds and backslashes as three-digit octal escapes.
std::string unescape_mount_field(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Three characters must follow the backslash. "/mnt/my\040disk" becomes "/mnt/my disk", since
    // octal 40 is 32, a blank.
    if (s[i] == '\\' && i + 3 < s.size()) {
      const auto code = parse_number<unsigned>(s.substr(i + 1, 3), 8);
      // Three octal digits can reach 511, which does not fit a byte; such text is copied as it
      // stands.
      if (code && *code < 256) {
        out.push_back(static_cast<char>(*code));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// File system types that disks() leaves out. Besides kernel interfaces they include the
// memory-backed tmpfs and ramfs and the read-only images of squashfs.
bool is_pseudo_file_system(std::string_view type) {
  static constexpr std::string_view kPseudo[] = {
      "autofs",   "binfmt_misc", "bpf",      "cgroup",  "cgroup2",     "configfs",   "debugfs",
      "devpts",   "devtmpfs",    "efivarfs", "fusectl", "fuse.portal", "hugetlbfs",  "mqueue",
      "nsfs",     "proc",        "pstore",   "ramfs",   "rpc_pipefs",  "securityfs", "selinuxfs",
      "squashfs", "sysfs",       "tmpfs",    "tracefs"};
  return std::find(std::begin(kPseudo), std::end(kPseudo), type) != std::end(kPseudo);
}

bool under_system_folder(std::string_view mount_point) {
  // Matches whole path components: "/dev" and "/dev/shm" count, "/devices" does not. The character
  // after the prefix exists, because an equal string has already matched.
  for (std::string_view top : {"/proc", "/sys", "/dev"})
    if (mount_point == top || (mount_point.starts_with(top) && mount_point[top.size()] == '/'))
      return true;
  return false;
}

// ---- network ----

// "0x1003"
std::optional<unsigned> read_hex_flags(const fs::path& path) {
  const auto text = read_file(path);
  if (!text) return std::nullopt;
  std::string_view value = trim(*text);
  // std::from_chars does not accept the prefix, so it has to go before parsing.
  if (value.starts_with("0x")) value.remove_prefix(2);
  return parse_number<unsigned>(value, 16);
}

// ---- temperatures ----

// Entries named <prefix><number>, in number order.
std::vector<std::pair<unsigned, fs::path>> numbered_entries(const fs::path& dir,
                                                            std::string_view prefix,
                                                            std::string_view suffix = {}) {
  std::vector<std::pair<unsigned, fs::path>> out;
  std::error_code ec;
  // A missing or unreadable folder sets ec and ends the loop at once, giving an empty list; an
  // error midway keeps the entries found so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The length test demands at least one character between prefix and suffix and keeps the
    // length computed below from wrapping.
    if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
        name.size() <= prefix.size() + suffix.size())
      continue;
    const auto number = parse_number<unsigned>(
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
    if (number) out.emplace_back(*number, it->path());
  }
  // Folder order is arbitrary. Comparing the numbers puts temp2 before temp10, which sorting by
  // name would not.
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<float> read_millidegrees(const fs::path& path) {
  const auto text = read_file(path);
  if (!text) return std::nullopt;
  const auto value = parse_number<std::int64_t>(*text);
  if (!value) return std::nullopt;
  // The kernel writes thousandths of a degree: 45500 becomes 45.5.
  return static_cast<float>(static_cast<double>(*value) / 1000.0);
}

// Reads the tree afresh on every call and keeps nothing between calls except the root and the
// units. Processor times, process counters and network counters are therefore running totals, and
// a rate needs two readings. What cannot be read is left out, empty or 0 instead of failing the
// whole call.
class ProcTreeReader final : public SystemReader {
 public:
  ProcTreeReader(fs::path root, ProcTreeUnits units) : root_(std::move(root)), units_(units) {}

  ProcessorTimesReading processor_times() override {
    ProcessorTimesReading out;
    for (auto& line : read_cpu_lines()) {
      if (line.name == "cpu")
        out.machine = line.ticks;
      else
        out.each.emplace_back(std::move(line.name), line.ticks);
    }
    return out;
  }

  std::vector<std::pair<std::string, std::string>> processor_brands() override {
    std::vector<std::pair<std::string, std::string>> out;
    const auto text = read_file(under("/proc/cpuinfo"));
    if (!text) return out;
    std::string current;
    for_each_line(*text, [&](std::string_view line) {
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) return true;
      const auto key = trim(line.substr(0, colon));
      const auto value = trim(line.substr(colon + 1));
      // Each block of the file starts with its "processor" line, and the "model name" after it
      // belongs to that number. "processor : 3" gives "cpu3", the name /proc/stat uses. A model
      // name before any such line is dropped.
      if (key == "processor") current = "cpu" + std::string(value);
      if (key == "model name" && !current.empty()) out.emplace_back(current, std::string(value));
      return true;
    });
    return out;
  }

  std::optional<std::size_t> physical_core_count(
      const std::vector<std::string>& processors) override {
    std::vector<std::pair<std::string, std::string>> cores;
    for (const auto& name : processors) {
      const fs::path topology = under("/sys/devices/system/cpu") / name / "topology";
      const auto package = read_file(topology / "physical_package_id");
      const auto core = read_file(topology / "core_id");
      // A processor without readable topology, such as one that is offline, is not counted.
      if (!package || !core) continue;
      std::pair<std::string, std::string> key{std::string(trim(*package)),
                                              std::string(trim(*core))};
      // Core ids repeat from one package to the next, so the pair identifies a core. Hardware
      // threads of one core share the pair: with cpu0 and cpu4 both at (0, 0) and cpu1 at (0, 1),
      // the count is 2.
      if (std::find(cores.begin(), cores.end(), key) == cores.end())
        cores.push_back(std::move(key));
    }
    if (cores.empty()) return std::nullopt;
    return cores.size();
  }

  // A processor with cores of two kinds has a performance-monitoring unit for each kind: Intel's
  // lists its efficiency cores under cpu_atom and its performance cores under cpu_core.
  std::vector<std::string> efficiency_processors(
      const std::vector<std::string>& processors) override {
    const auto atom = read_file(under("/sys/devices/cpu_atom/cpus"));
    const auto core = read_file(under("/sys/devices/cpu_core/cpus"));
    // Efficiency cores are reported only beside performance cores. If either list is missing, or
    // the performance list is empty, no processor is marked.
    if (!atom || !core || trim(*core).empty()) return {};
    std::vector<std::string> out;
    for (const auto& name : processors) {
      // "cpu12" gives 12; a name without a number after "cpu" gives no index and is skipped.
      const auto index = name.starts_with("cpu")
                             ? parse_number<std::uint32_t>(std::string_view(name).substr(3))
                             : std::nullopt;
      if (index && in_cpu_list(*atom, *index)) out.push_back(name);
    }
    return out;
  }

  MemoryReading memory() override {
    const auto text = read_file(under("/proc/meminfo"));
    std::optional<std::uint64_t> total, available, free;
    if (text) {
      for_each_line(*text, [&](std::string_view line) {
        const auto f = fields(line);
        if (f.size() < 2) return true;
        const auto kib = parse_number<std::uint64_t>(f[1]);
        // Lines without a number in second place are passed over.
        if (!kib) return true;
        // The file counts in kB of 1024 bytes: "MemTotal: 16384 kB" gives 16777216 bytes.
        if (f[0] == "MemTotal:") total = *kib * 1024;
        if (f[0] == "MemAvailable:") available = *kib * 1024;
        if (f[0] == "MemFree:") free = *kib * 1024;
        return true;
      });
    }
    // Kernels before 3.14 have no MemAvailable.
    return {total.value_or(0), available ? *available : free.value_or(0)};
  }

  std::vector<ProcessReading> processes() override {
    std::vector<ProcessReading> list;
    // Read once, before the walk, so every process is measured against the same moment.
    const auto uptime = uptime_seconds();
    std::error_code ec;
    const fs::path proc = under("/proc");
    for (fs::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
      // /proc also holds entries such as "meminfo" and "self"; the folders with numeric names are
      // the processes.
      const auto pid = parse_number<std::uint32_t>(it->path().filename().string());
      if (!pid) continue;
      const fs::path dir = it->path();
      const auto stat_text = read_file(dir / "stat");
      if (!stat_text) continue;  // ended while we looked
      const auto stat = parse_process_stat(*stat_text);
      if (!stat) continue;

      ProcessReading reading;
      ProcessInfo& p = reading.info;
      p.pid = *pid;
      // A parent of 0 means there is none, as for the first process.
      if (stat->ppid != 0) p.parent_pid = stat->ppid;
      // Must come before the name, which process_name may complete from this path.
      p.exe_path = read_link(dir / "exe");
      p.name = process_name(stat->comm, p.exe_path);
      p.memory_bytes = stat->rss_pages * units_.page_size;
      p.status = process_status_text(stat->state);
      // With 100 ticks a second, a start at 5000 ticks is 50 s after boot; at an uptime of 120 s
      // that gives 70 s. A process that began after the uptime was read gives 0.
      if (uptime)
        p.run_time_seconds =
            minus_or_zero(*uptime, stat->start_ticks / units_.clock_ticks_per_second);
      const auto io = read_process_io(dir);
      // Start and processor time stay in clock ticks, the unit of processor_times(), so shares can
      // be taken without converting.
      reading.start_mark = stat->start_ticks;
      reading.cpu_time = stat->cpu_ticks;
      reading.read_bytes = io.read;
      reading.written_bytes = io.written;
      list.push_back(std::move(reading));
    }
    return list;
  }

  std::vector<DiskInfo> disks() override {
    std::vector<DiskInfo> out;
    const auto text = read_file(under("/proc/mounts"));
    if (!text) return out;
    for_each_line(*text, [&](std::string_view line) {
      const auto f = fields(line);
      if (f.size() < 3) return true;
      DiskInfo disk;
      // Unescaping has to follow the split into fields, or a blank inside a name would cut it in
      // two.
      disk.name = unescape_mount_field(f[0]);
      disk.mount_point = unescape_mount_field(f[1]);
      disk.file_system = std::string(f[2]);
      // Tested before the folder is touched, so no file system call is made for these mounts.
      if (is_pseudo_file_system(disk.file_system) || under_system_folder(disk.mount_point))
        return true;
      // The folder is looked up under the root, while the entry keeps the mount point as the table
      // names it.
      const fs::path where = under(disk.mount_point);
      // Files bind-mounted into containers (resolv.conf, hosts) are not disks.
      std::error_code ec;
      if (!fs::is_directory(where, ec)) return true;
      const auto space = fs::space(where, ec);
      // A mount whose space cannot be read is left out, not listed with sizes of 0.
      if (ec) return true;
      disk.total_bytes = space.capacity;
      // Available is what an ordinary user may still fill; free also includes blocks reserved for
      // privileged users.
      disk.available_bytes = space.available;
      disk.free_bytes = space.free;
      // A later mount on the same point hides the earlier one.
      const auto same = std::find_if(out.begin(), out.end(), [&](const DiskInfo& d) {
        return d.mount_point == disk.mount_point;
      });
      if (same != out.end())
        *same = std::move(disk);
      else
        out.push_back(std::move(disk));
      return true;
    });
    return out;
  }

  std::vector<InterfaceReading> interfaces() override {
    std::vector<InterfaceReading> out;
    const auto text = read_file(under("/proc/net/dev"));
    if (!text) return out;
    for_each_line(*text, [&](std::string_view line) {
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) return true;  // the two heading lines
      // Splitting at the colon works even when the first counter follows it without a blank, as in
      // "eth0:1234".
      std::string name(trim(line.substr(0, colon)));
      if (name.empty()) return true;
      const auto f = fields(line.substr(colon + 1));
      if (f.size() < 9) return true;
      // Eight receive columns come before the transmit ones, and each group starts with its bytes:
      // hence 0 and 8, and at least nine fields.
      const auto rx = parse_number<std::uint64_t>(f[0]);
      const auto tx = parse_number<std::uint64_t>(f[8]);
      if (!rx || !tx) return true;
      out.push_back({std::move(name), *rx, *tx});
      return true;
    });
    return out;
  }

  bool is_loopback(const std::string& name) override {
    constexpr unsigned kLoopbackFlag = 0x8;
    // Flags of 0x9 contain the 0x8 bit and mean loopback; 0x1003 does not. An interface whose
    // flags cannot be read is reported as not loopback.
    const auto flags = read_hex_flags(under("/sys/class/net") / name / "flags");
    return flags && (*flags & kLoopbackFlag) != 0;
  }

  std::vector<ComponentTemperature> components() override {
    std::vector<ComponentTemperature> out;
    for (const auto& [number, dir] : numbered_entries(under("/sys/class/hwmon"), "hwmon")) {
      const auto name_text = read_file(dir / "name");
      // A device without a usable name is called by its folder, such as "hwmon2".
      const std::string device = name_text && !trim(*name_text).empty()
                                     ? std::string(trim(*name_text))
                                     : dir.filename().string();
      for (const auto& [index, input] : numbered_entries(dir, "temp", "_input")) {
        const auto value = read_millidegrees(input);
        // A sensor may be listed and still fail to read; it is skipped and the others are kept.
        if (!value) continue;
        const std::string stem = "temp" + std::to_string(index);
        const auto label_text = read_file(dir / (stem + "_label"));
        // The label file is optional. With one the result reads like "coretemp Core 0", without it
        // like "nvme temp1".
        const std::string label =
            label_text && !trim(*label_text).empty() ? std::string(trim(*label_text)) : stem;
        ComponentTemperature c;
        c.label = device + " " + label;
        c.temperature_c = *value;
        // No earlier readings are kept here, so the highest value known is the current one.
        c.max_c = *value;
        c.critical_c = read_millidegrees(dir / (stem + "_crit"));
        out.push_back(std::move(c));
      }
    }
    // The zones are a fallback, not an addition: they often show the same sensors, which would
    // then appear twice.
    if (!out.empty()) return out;
    // Without hwmon drivers the kernel still reports its thermal zones, named by their type.
    for (const auto& [number, dir] :
         numbered_entries(under("/sys/class/thermal"), "thermal_zone")) {
      const auto value = read_millidegrees(dir / "temp");
      if (!value) continue;
      const auto type_text = read_file(dir / "type");
      ComponentTemperature c;
      c.label = type_text && !trim(*type_text).empty() ? std::string(trim(*type_text))
                                                       : dir.filename().string();
      c.temperature_c = *value;
      c.max_c = *value;
      out.push_back(std::move(c));
    }
    return out;
  }

  std::optional<std::uint64_t> uptime_seconds() override {
    const auto text = read_file(under("/proc/uptime"));
    if (!text) return std::nullopt;
    const auto f = fields(trim(*text));
    if (f.empty()) return std::nullopt;
    // "12345.67 ..." : whole seconds only.
    const auto whole = f[0].substr(0, f[0].find('.'));
    return parse_number<std::uint64_t>(whole);
  }

 private:
  // A path of the live system ("/proc/stat") under the root.
  fs::path under(std::string_view absolute) const {
    while (!absolute.empty() && absolute.front() == '/') absolute.remove_prefix(1);
    // Joining an absolute path would replace the root, hence the slashes removed above:
    // "/proc/stat" under "/tmp/x" gives "/tmp/x/proc/stat". The u8string makes the bytes count as
    // UTF-8 on every system, whatever its narrow encoding.
    return root_ / fs::path(std::u8string(absolute.begin(), absolute.end()));
  }

  // The "cpu" lines at the top of /proc/stat.
  std::vector<CpuLine> read_cpu_lines() const {
    std::vector<CpuLine> out;
    const auto text = read_file(under("/proc/stat"));
    if (!text) return out;
    for_each_line(*text, [&](std::string_view line) {
      // Lines before the first accepted "cpu" line are passed over; after one, the first other
      // line ends the reading, so the long interrupt lines are not walked.
      if (!line.starts_with("cpu")) return out.empty();
      const auto f = fields(line);
      // A line with too few or unreadable numbers is dropped, and the rest still count.
      if (auto t = ticks_of(f)) out.push_back({std::string(f[0]), *t});
      return true;
    });
    return out;
  }

  fs::path root_;
  // Page size turns resident pages into bytes, and the tick rate turns start times into seconds.
  ProcTreeUnits units_;
};

}  // namespace

// The tick rate in `units` must not be 0, because processes() divides by it. Nothing is read until
// a method is called, so a root that does not exist shows up as empty results, not as an error
// here.
std::shared_ptr<SystemReader> proc_tree_reader(const fs::path& root, ProcTreeUnits units) {
  return std::make_shared<ProcTreeReader>(root, units);
}

}  // namespace tovra::platform
