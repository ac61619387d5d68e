#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "platform/system_info.hpp"

namespace tovra::platform {
namespace {

namespace fs = std::filesystem;

// A path of the live system ("/proc/stat") under the source's root.
fs::path under(const SystemInfoSource& source, std::string_view absolute) {
  while (!absolute.empty() && absolute.front() == '/') absolute.remove_prefix(1);
  return source.root() / absolute;
}

// /proc and /sys files report a size of 0, so read until the end rather than by size.
std::optional<std::string> read_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  std::array<char, 8192> buf;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

template <typename T>
std::optional<T> parse_number(std::string_view s, int base = 10) {
  s = trim(s);
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Splits on runs of blanks.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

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

std::uint64_t minus_or_zero(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

// ---- processors ----

struct Ticks {
  std::uint64_t busy = 0;
  std::uint64_t total = 0;
};

struct CpuLine {
  std::string name;  // "cpu" for the whole machine
  Ticks ticks;
};

// user nice system idle iowait irq softirq steal; guest time is already part of user and nice.
std::optional<Ticks> ticks_of(const std::vector<std::string_view>& f) {
  std::uint64_t v[8] = {};
  const std::size_t n = std::min<std::size_t>(f.size() - 1, 8);
  if (n < 4) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = parse_number<std::uint64_t>(f[i + 1]);
    if (!x) return std::nullopt;
    v[i] = *x;
  }
  std::uint64_t total = 0;
  for (auto x : v) total += x;
  const std::uint64_t idle = v[3] + v[4];
  return Ticks{total - idle, total};
}

// The "cpu" lines at the top of /proc/stat.
std::vector<CpuLine> read_cpu_lines(const SystemInfoSource& source) {
  std::vector<CpuLine> out;
  const auto text = read_file(under(source, "/proc/stat"));
  if (!text) return out;
  for_each_line(*text, [&](std::string_view line) {
    if (!line.starts_with("cpu")) return out.empty();
    const auto f = fields(line);
    if (auto t = ticks_of(f)) out.push_back({std::string(f[0]), *t});
    return true;
  });
  return out;
}

float usage_between(const Ticks& before, const Ticks& now, float unchanged) {
  // Counters that went backwards (a restored virtual machine) say nothing of this interval.
  if (now.total < before.total) return 0.0f;
  const std::uint64_t total = now.total - before.total;
  if (total == 0) return unchanged;  // refreshed twice within one tick
  const std::uint64_t busy = std::min(minus_or_zero(now.busy, before.busy), total);
  return static_cast<float>(static_cast<double>(busy) / static_cast<double>(total) * 100.0);
}

// "model name" of each "processor" block of /proc/cpuinfo, by processor number.
std::unordered_map<std::string, std::string> read_brands(const SystemInfoSource& source) {
  std::unordered_map<std::string, std::string> out;
  const auto text = read_file(under(source, "/proc/cpuinfo"));
  if (!text) return out;
  std::string current;
  for_each_line(*text, [&](std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    const auto key = trim(line.substr(0, colon));
    const auto value = trim(line.substr(colon + 1));
    if (key == "processor") current = "cpu" + std::string(value);
    if (key == "model name" && !current.empty()) out.emplace(current, std::string(value));
    return true;
  });
  return out;
}

// ---- processes ----

struct ProcessStat {
  std::string comm;
  std::uint32_t ppid = 0;
  std::uint64_t cpu_ticks = 0;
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
  out.comm = std::string(text.substr(open + 1, close - open - 1));
  const auto f = fields(text.substr(close + 1));
  // f[0] is field 3 of the line (state).
  if (f.size() < 22) return std::nullopt;
  const auto ppid = parse_number<std::uint32_t>(f[1]);
  const auto utime = parse_number<std::uint64_t>(f[11]);
  const auto stime = parse_number<std::uint64_t>(f[12]);
  const auto start = parse_number<std::uint64_t>(f[19]);
  const auto rss = parse_number<std::int64_t>(f[21]);
  if (!ppid || !utime || !stime || !start || !rss) return std::nullopt;
  out.ppid = *ppid;
  out.cpu_ticks = *utime + *stime;
  out.start_ticks = *start;
  out.rss_pages = *rss > 0 ? static_cast<std::uint64_t>(*rss) : 0;
  out.state = f[0].empty() ? '\0' : f[0].front();
  return out;
}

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
    if (line.starts_with("read_bytes:"))
      out.read = parse_number<std::uint64_t>(line.substr(11)).value_or(0);
    else if (line.starts_with("write_bytes:"))
      out.written = parse_number<std::uint64_t>(line.substr(12)).value_or(0);
    return true;
  });
  return out;
}

std::optional<fs::path> read_link(const fs::path& link) {
  std::array<char, 4096> buf;
  const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::nullopt;
  return fs::path(std::string(buf.data(), static_cast<std::size_t>(n)));
}

// The kernel cuts names to 15 bytes; the executable's file name gives the whole one.
std::string process_name(const std::string& comm, const std::optional<fs::path>& exe) {
  constexpr std::size_t kCommLimit = 15;
  if (comm.size() == kCommLimit && exe) {
    const std::string file = exe->filename().string();
    if (file.size() > comm.size() && file.starts_with(comm)) return file;
  }
  return comm;
}

std::uint64_t clock_ticks_per_second() {
  static const std::uint64_t ticks = [] {
    const long t = ::sysconf(_SC_CLK_TCK);
    return t > 0 ? static_cast<std::uint64_t>(t) : 100u;
  }();
  return ticks;
}

std::uint64_t page_size() {
  static const std::uint64_t size = [] {
    const long s = ::sysconf(_SC_PAGESIZE);
    return s > 0 ? static_cast<std::uint64_t>(s) : 4096u;
  }();
  return size;
}

struct ProcessCounters {
  std::uint64_t start_ticks = 0;
  std::uint64_t cpu_ticks = 0;
  ProcessIo io;
};

// ---- disks ----

// /proc/mounts writes blanks, tabs, line feeds and backslashes as three-digit octal escapes.
std::string unescape_mount_field(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      const auto code = parse_number<unsigned>(s.substr(i + 1, 3), 8);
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

bool is_pseudo_file_system(std::string_view type) {
  static constexpr std::string_view kPseudo[] = {
      "autofs",   "binfmt_misc", "bpf",      "cgroup",  "cgroup2",     "configfs",   "debugfs",
      "devpts",   "devtmpfs",    "efivarfs", "fusectl", "fuse.portal", "hugetlbfs",  "mqueue",
      "nsfs",     "proc",        "pstore",   "ramfs",   "rpc_pipefs",  "securityfs", "selinuxfs",
      "squashfs", "sysfs",       "tmpfs",    "tracefs"};
  return std::find(std::begin(kPseudo), std::end(kPseudo), type) != std::end(kPseudo);
}

bool under_system_folder(std::string_view mount_point) {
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
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
        name.size() <= prefix.size() + suffix.size())
      continue;
    const auto number = parse_number<unsigned>(
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
    if (number) out.emplace_back(*number, it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<float> read_millidegrees(const fs::path& path) {
  const auto text = read_file(path);
  if (!text) return std::nullopt;
  const auto value = parse_number<std::int64_t>(*text);
  if (!value) return std::nullopt;
  return static_cast<float>(static_cast<double>(*value) / 1000.0);
}

}  // namespace

// ---- SystemInfo ----

struct SystemInfo::State {
  SystemInfoSource source;
  std::optional<Ticks> global_before;
  float global_usage = 0;
  std::vector<LogicalProcessor> cpus;
  std::vector<std::optional<Ticks>> cpus_before;  // parallel to `cpus`
  std::uint64_t memory_total = 0;
  std::uint64_t memory_available = 0;
  std::vector<ProcessInfo> processes;
  std::unordered_map<std::uint32_t, ProcessCounters> processes_before;
  std::optional<Ticks> processes_ticks_before;  // machine ticks at the last process refresh
};

SystemInfo::SystemInfo(SystemInfoSource source) : state_(std::make_unique<State>()) {
  state_->source = std::move(source);
}
SystemInfo::~SystemInfo() = default;
SystemInfo::SystemInfo(SystemInfo&&) noexcept = default;
SystemInfo& SystemInfo::operator=(SystemInfo&&) noexcept = default;

const SystemInfoSource& SystemInfo::source() const {
  return state_->source;
}

void SystemInfo::refresh_cpu_usage() {
  auto& s = *state_;
  const auto lines = read_cpu_lines(s.source);
  std::vector<LogicalProcessor> cpus;
  std::vector<std::optional<Ticks>> before;
  for (const auto& line : lines) {
    if (line.name == "cpu") {
      s.global_usage =
          s.global_before ? usage_between(*s.global_before, line.ticks, s.global_usage) : 0.0f;
      s.global_before = line.ticks;
      continue;
    }
    // Processors can come and go; match them by name.
    LogicalProcessor cpu{line.name, {}, 0.0f};
    for (std::size_t i = 0; i < s.cpus.size(); ++i) {
      if (s.cpus[i].name != line.name) continue;
      cpu.brand = s.cpus[i].brand;
      if (s.cpus_before[i])
        cpu.usage = usage_between(*s.cpus_before[i], line.ticks, s.cpus[i].usage);
      break;
    }
    cpus.push_back(std::move(cpu));
    before.push_back(line.ticks);
  }
  s.cpus = std::move(cpus);
  s.cpus_before = std::move(before);
}

void SystemInfo::refresh_cpu_all() {
  refresh_cpu_usage();
  const auto brands = read_brands(state_->source);
  std::string first;
  if (auto it = brands.find("cpu0"); it != brands.end()) first = it->second;
  for (auto& cpu : state_->cpus) {
    const auto it = brands.find(cpu.name);
    cpu.brand = it != brands.end() ? it->second : first;
  }
}

void SystemInfo::refresh_memory() {
  auto& s = *state_;
  const auto text = read_file(under(s.source, "/proc/meminfo"));
  std::optional<std::uint64_t> total, available, free;
  if (text) {
    for_each_line(*text, [&](std::string_view line) {
      const auto f = fields(line);
      if (f.size() < 2) return true;
      const auto kib = parse_number<std::uint64_t>(f[1]);
      if (!kib) return true;
      if (f[0] == "MemTotal:") total = *kib * 1024;
      if (f[0] == "MemAvailable:") available = *kib * 1024;
      if (f[0] == "MemFree:") free = *kib * 1024;
      return true;
    });
  }
  s.memory_total = total.value_or(0);
  // Kernels before 3.14 have no MemAvailable.
  s.memory_available = available ? *available : free.value_or(0);
}

void SystemInfo::refresh_processes() {
  auto& s = *state_;
  const auto lines = read_cpu_lines(s.source);
  std::optional<Ticks> machine;
  std::size_t logical = 0;
  for (const auto& line : lines) {
    if (line.name == "cpu")
      machine = line.ticks;
    else
      ++logical;
  }
  // Ticks of one processor that passed since the last refresh.
  double elapsed_ticks = 0;
  if (machine && s.processes_ticks_before && logical > 0)
    elapsed_ticks =
        static_cast<double>(minus_or_zero(machine->total, s.processes_ticks_before->total)) /
        static_cast<double>(logical);
  const auto uptime = uptime_seconds(s.source);

  std::vector<ProcessInfo> list;
  std::unordered_map<std::uint32_t, ProcessCounters> counters;
  std::error_code ec;
  const fs::path proc = under(s.source, "/proc");
  for (fs::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
    const auto pid = parse_number<std::uint32_t>(it->path().filename().string());
    if (!pid) continue;
    const fs::path dir = it->path();
    const auto stat_text = read_file(dir / "stat");
    if (!stat_text) continue;  // ended while we looked
    const auto stat = parse_process_stat(*stat_text);
    if (!stat) continue;

    ProcessInfo p;
    p.pid = *pid;
    if (stat->ppid != 0) p.parent_pid = stat->ppid;
    p.exe_path = read_link(dir / "exe");
    p.name = process_name(stat->comm, p.exe_path);
    p.memory_bytes = stat->rss_pages * page_size();
    p.status = process_status_text(stat->state);
    if (uptime)
      p.run_time_seconds = minus_or_zero(*uptime, stat->start_ticks / clock_ticks_per_second());

    ProcessCounters now{stat->start_ticks, stat->cpu_ticks, read_process_io(dir)};
    // A reused id has another start time: that is a new process.
    const auto before = s.processes_before.find(*pid);
    if (before != s.processes_before.end() && before->second.start_ticks == now.start_ticks) {
      if (elapsed_ticks > 0) {
        const double used =
            static_cast<double>(minus_or_zero(now.cpu_ticks, before->second.cpu_ticks));
        const double limit = 100.0 * static_cast<double>(logical);
        p.cpu_usage = static_cast<float>(std::min(used / elapsed_ticks * 100.0, limit));
      }
      p.disk_read_bytes = minus_or_zero(now.io.read, before->second.io.read);
      p.disk_written_bytes = minus_or_zero(now.io.written, before->second.io.written);
    }
    counters.emplace(*pid, now);
    list.push_back(std::move(p));
  }
  std::sort(list.begin(), list.end(),
            [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
  s.processes = std::move(list);
  s.processes_before = std::move(counters);
  s.processes_ticks_before = machine;
}

float SystemInfo::global_cpu_usage() const {
  return state_->global_usage;
}

const std::vector<LogicalProcessor>& SystemInfo::cpus() const {
  return state_->cpus;
}

std::optional<std::size_t> SystemInfo::physical_core_count() const {
  std::vector<std::string> names;
  for (const auto& cpu : state_->cpus) names.push_back(cpu.name);
  if (names.empty())
    for (const auto& line : read_cpu_lines(state_->source))
      if (line.name != "cpu") names.push_back(line.name);
  std::vector<std::pair<std::string, std::string>> cores;
  for (const auto& name : names) {
    const fs::path topology = under(state_->source, "/sys/devices/system/cpu") / name / "topology";
    const auto package = read_file(topology / "physical_package_id");
    const auto core = read_file(topology / "core_id");
    if (!package || !core) continue;
    std::pair<std::string, std::string> key{std::string(trim(*package)), std::string(trim(*core))};
    if (std::find(cores.begin(), cores.end(), key) == cores.end()) cores.push_back(std::move(key));
  }
  if (cores.empty()) return std::nullopt;
  return cores.size();
}

std::uint64_t SystemInfo::total_memory_bytes() const {
  return state_->memory_total;
}

std::uint64_t SystemInfo::available_memory_bytes() const {
  return state_->memory_available;
}

const std::vector<ProcessInfo>& SystemInfo::processes() const {
  return state_->processes;
}

// ---- disks ----

std::vector<DiskInfo> list_disks(const SystemInfoSource& source) {
  std::vector<DiskInfo> out;
  const auto text = read_file(under(source, "/proc/mounts"));
  if (!text) return out;
  for_each_line(*text, [&](std::string_view line) {
    const auto f = fields(line);
    if (f.size() < 3) return true;
    DiskInfo disk;
    disk.name = unescape_mount_field(f[0]);
    disk.mount_point = unescape_mount_field(f[1]);
    disk.file_system = std::string(f[2]);
    if (is_pseudo_file_system(disk.file_system) || under_system_folder(disk.mount_point))
      return true;
    const fs::path where = under(source, disk.mount_point);
    // Files bind-mounted into containers (resolv.conf, hosts) are not disks.
    struct stat st {};
    if (::stat(where.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
    struct statvfs vfs {};
    if (::statvfs(where.c_str(), &vfs) != 0) return true;
    const std::uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    disk.total_bytes = static_cast<std::uint64_t>(vfs.f_blocks) * unit;
    disk.available_bytes = static_cast<std::uint64_t>(vfs.f_bavail) * unit;
    disk.free_bytes = static_cast<std::uint64_t>(vfs.f_bfree) * unit;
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

// ---- network ----

NetworkInterfaces::NetworkInterfaces(SystemInfoSource source) : source_(std::move(source)) {
  refresh();
}

void NetworkInterfaces::refresh() {
  std::vector<NetworkInterface> now;
  const auto text = read_file(under(source_, "/proc/net/dev"));
  if (text) {
    for_each_line(*text, [&](std::string_view line) {
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) return true;  // the two heading lines
      const std::string name(trim(line.substr(0, colon)));
      if (name.empty()) return true;
      const auto f = fields(line.substr(colon + 1));
      if (f.size() < 9) return true;
      const auto rx = parse_number<std::uint64_t>(f[0]);
      const auto tx = parse_number<std::uint64_t>(f[8]);
      if (!rx || !tx) return true;
      if (std::find(not_listed_.begin(), not_listed_.end(), name) != not_listed_.end()) return true;
      const auto existing = std::find_if(list_.begin(), list_.end(),
                                         [&](const NetworkInterface& i) { return i.name == name; });
      if (existing == list_.end()) {
        // Loopback traffic never leaves the machine; checked once per interface name.
        constexpr unsigned kLoopbackFlag = 0x8;
        const auto flags = read_hex_flags(under(source_, "/sys/class/net") / name / "flags");
        if (flags && (*flags & kLoopbackFlag) != 0) {
          not_listed_.push_back(name);
          return true;
        }
        now.push_back({name, *rx, *tx, *rx, *tx});
      } else {
        now.push_back({name, *rx, *tx, existing->received_bytes, existing->transmitted_bytes});
      }
      return true;
    });
  }
  list_ = std::move(now);
}

// ---- temperatures ----

std::vector<ComponentTemperature> list_components(const SystemInfoSource& source) {
  std::vector<ComponentTemperature> out;
  for (const auto& [number, dir] : numbered_entries(under(source, "/sys/class/hwmon"), "hwmon")) {
    const auto name_text = read_file(dir / "name");
    const std::string device = name_text && !trim(*name_text).empty()
                                   ? std::string(trim(*name_text))
                                   : dir.filename().string();
    for (const auto& [index, input] : numbered_entries(dir, "temp", "_input")) {
      const auto value = read_millidegrees(input);
      if (!value) continue;
      const std::string stem = "temp" + std::to_string(index);
      const auto label_text = read_file(dir / (stem + "_label"));
      const std::string label =
          label_text && !trim(*label_text).empty() ? std::string(trim(*label_text)) : stem;
      ComponentTemperature c;
      c.label = device + " " + label;
      c.temperature_c = *value;
      c.max_c = *value;
      c.critical_c = read_millidegrees(dir / (stem + "_crit"));
      out.push_back(std::move(c));
    }
  }
  if (!out.empty()) return out;
  // Without hwmon drivers the kernel still reports its thermal zones, named by their type.
  for (const auto& [number, dir] :
       numbered_entries(under(source, "/sys/class/thermal"), "thermal_zone")) {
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

// ---- uptime ----

std::optional<std::uint64_t> uptime_seconds(const SystemInfoSource& source) {
  const auto text = read_file(under(source, "/proc/uptime"));
  if (!text) return std::nullopt;
  const auto f = fields(trim(*text));
  if (f.empty()) return std::nullopt;
  // "12345.67 ..." : whole seconds only.
  const auto whole = f[0].substr(0, f[0].find('.'));
  return parse_number<std::uint64_t>(whole);
}

}  // namespace tovra::platform
