// The live machine on Windows: processor times (GetSystemTimes and the per-processor performance
// table), memory (GlobalMemoryStatusEx), a process snapshot with each process's times, memory and
// I/O, fixed and removable volumes, the interface table (GetIfTable2), the ACPI thermal zone
// through WMI and the tick count. Processor and process times count in 100 ns, so the shared
// figures come out right.
#include <winsock2.h>
// After winsock2.h; the interface table needs the IP helper types first.
#include <windows.h>
#include <ws2ipdef.h>
// After windows.h.
#include <cpuid.h>
#include <iphlpapi.h>
#include <netioapi.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <wbemcli.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/proc_tree_reader.hpp"
#include "platform/system_info.hpp"
#include "platform/windows/file_time.hpp"
#include "platform/windows/wide_text.hpp"

namespace tovra::platform {
namespace {

// Joins the two halves into one count: high 1 and low 5 give 4294967301. The high half is widened
// first, because shifting a 32-bit value by 32 is undefined.
std::uint64_t value_of(const FILETIME& time) {
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// Strips blanks from both ends. Text of blanks alone is emptied by the first loop, and substr at
// the very end is still valid, so the result is then empty.
std::string trimmed(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  return text.substr(start);
}

// The per-processor rows of NtQuerySystemInformation's processor performance class.
struct ProcessorPerformance {
  // The field order and sizes must match what the system writes, since the rows are filled as raw
  // memory and counted by sizeof this struct.
  LARGE_INTEGER idle;
  LARGE_INTEGER kernel;  // idle time included
  LARGE_INTEGER user;
  LARGE_INTEGER reserved[2];
  ULONG reserved_count;
};
constexpr int kProcessorPerformanceClass = 8;

using QuerySystemInformation = LONG(WINAPI*)(int, void*, ULONG, ULONG*);

// Looks the function up once and keeps the answer, null included, so callers must test it. Every
// Win32 process has ntdll.dll loaded already, so a module handle is enough and nothing has to be
// released.
QuerySystemInformation query_system_information() {
  static const auto function = [] {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<QuerySystemInformation>(
                       reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQuerySystemInformation")))
                 : nullptr;
  }();
  return function;
}

// Gives busy and total time for the processors of group 0, named cpu0, cpu1 and so on by row
// number. If the function is missing or the query fails, the list is empty.
std::vector<std::pair<std::string, ProcessorTimes>> each_processor_times() {
  std::vector<std::pair<std::string, ProcessorTimes>> out;
  const auto query = query_system_information();
  if (!query) return out;
  std::vector<ProcessorPerformance> rows(std::max<DWORD>(::GetActiveProcessorCount(0), 1));
  ULONG size = 0;
  const LONG status = query(kProcessorPerformanceClass, rows.data(),
                            static_cast<ULONG>(rows.size() * sizeof(ProcessorPerformance)), &size);
  // An NTSTATUS is an error when negative, so zero and positive values go on.
  if (status < 0) return out;
  // Keeps only the rows the system really wrote; the rest of the buffer is still zero and would
  // appear as processors without any time.
  rows.resize(std::min<std::size_t>(rows.size(), size / sizeof(ProcessorPerformance)));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto idle = static_cast<std::uint64_t>(rows[i].idle.QuadPart);
    const auto total = static_cast<std::uint64_t>(rows[i].kernel.QuadPart) +
                       static_cast<std::uint64_t>(rows[i].user.QuadPart);
    // Kernel time already contains idle time, so kernel plus user is the whole. With idle 70,
    // kernel 80 and user 20, the total is 100 and the busy part 30. The comparison keeps the
    // unsigned subtraction from wrapping if idle exceeds the total.
    out.emplace_back("cpu" + std::to_string(i),
                     ProcessorTimes{total > idle ? total - idle : 0, total});
  }
  return out;
}

std::string registry_brand() {
  wchar_t text[256] = {};
  // The size is in bytes, not characters. A longer value makes the call fail, which returns an
  // empty brand; on success RegGetValueW guarantees the terminating null the conversion relies on.
  DWORD size = sizeof text;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                     L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
    return {};
  return trimmed(windows::utf8_from_wide(text));
}

// The brand the processor itself reports, when the registry does not say.
std::string cpuid_brand() {
  unsigned top = 0, b = 0, c = 0, d = 0;
  // Leaf 0x80000000 returns the highest extended leaf. The brand is spread over 0x80000002 to
  // 0x80000004, so a processor that stops earlier has none to give.
  if (!__get_cpuid(0x80000000u, &top, &b, &c, &d) || top < 0x80000004u) return {};
  // Three leaves of four 4-byte registers make 48 bytes; the 49th stays zero and ends the string.
  char brand[49] = {};
  for (unsigned leaf = 0; leaf < 3; ++leaf) {
    unsigned regs[4] = {};
    __get_cpuid(0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
    std::memcpy(brand + leaf * 16, regs, sizeof regs);
  }
  return trimmed(brand);
}

// Used through unique_ptr, which skips the closer for null only. That suits OpenProcess, which
// fails with null; a function that fails with INVALID_HANDLE_VALUE needs its own check, as in
// processes().
struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Adds times, memory, I/O and path to a reading whose pid is already set. The queries are
// independent: one that fails leaves its fields as they were and the others still run.
void read_process_details(ProcessReading& reading, const FILETIME& now) {
  // The limited right is enough for the queries below and is granted for more processes than the
  // full query right.
  Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, reading.info.pid));
  if (!process) return;  // another user's or a protected process: listed without figures
  FILETIME created{}, ended{}, kernel{}, user{};
  if (::GetProcessTimes(process.get(), &created, &ended, &kernel, &user)) {
    reading.start_mark = value_of(created);
    reading.cpu_time = value_of(kernel) + value_of(user);
    const std::uint64_t started = value_of(created);
    // A creation time after now, possible when the clock was set back, would make the unsigned
    // difference wrap to a huge run time; the field is then left alone.
    if (value_of(now) > started)
      reading.info.run_time_seconds = (value_of(now) - started) / windows::kFileTimeUnitsPerSecond;
  }
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (::K32GetProcessMemoryInfo(process.get(), &memory, sizeof memory))
    reading.info.memory_bytes = memory.WorkingSetSize;
  IO_COUNTERS io{};
  if (::GetProcessIoCounters(process.get(), &io)) {
    reading.read_bytes = io.ReadTransferCount;
    reading.written_bytes = io.WriteTransferCount;
  }
  std::wstring path(MAX_PATH, L'\0');
  // The path length is not known beforehand, so the buffer doubles while it is too small: 260,
  // 520, 1040, then 2080 characters. After four attempts, or on another error, the path stays
  // unset.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD length = static_cast<DWORD>(path.size());
    if (::QueryFullProcessImageNameW(process.get(), 0, path.data(), &length)) {
      // On success length holds the characters written without the terminating null, so this drops
      // the unused tail.
      path.resize(length);
      reading.info.exe_path = std::filesystem::path(path);
      break;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    path.resize(path.size() * 2);
  }
}

// The first ACPI thermal zone's reading in tenths of a kelvin, through WMI.
std::optional<std::uint32_t> thermal_zone_reading() {
  const HRESULT init = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // S_FALSE, COM already initialized on this thread, counts as success too and must be balanced.
  // If the thread uses another threading mode the call fails, but COM is usable, so the query goes
  // on and only CoUninitialize is skipped.
  const bool uninitialize = SUCCEEDED(init);
  std::optional<std::uint32_t> reading;
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  IEnumWbemClassObject* rows = nullptr;
  // The WMI calls take BSTRs, which carry their length in front, so plain wide literals would not
  // do.
  BSTR space = ::SysAllocString(L"root\\WMI");
  BSTR language = ::SysAllocString(L"WQL");
  BSTR query = ::SysAllocString(L"SELECT CurrentTemperature FROM MSAcpi_ThermalZoneTemperature");
  // Each step needs the interface from the one before, and the chain stops at the first failure.
  // Pointers not reached remain null, which the cleanup below tests.
  if (SUCCEEDED(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWbemLocator, reinterpret_cast<void**>(&locator))) &&
      SUCCEEDED(locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                       &services)) &&
      SUCCEEDED(::CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                    RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                    EOAC_NONE)) &&
      SUCCEEDED(services->ExecQuery(language, query,
                                    WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                    &rows))) {
    IWbemClassObject* row = nullptr;
    ULONG returned = 0;
    // ExecQuery returns before results exist, so the waiting happens in Next, for five seconds at
    // most.
    constexpr long kWaitMs = 5000;
    // A timeout or an empty result is also a success code, so the returned count decides whether
    // there is a row.
    if (SUCCEEDED(rows->Next(kWaitMs, 1, &row, &returned)) && returned == 1 && row) {
      VARIANT value;
      ::VariantInit(&value);
      if (SUCCEEDED(row->Get(L"CurrentTemperature", 0, &value, nullptr, nullptr))) {
        // The number may arrive as a signed or an unsigned variant. A negative one is dropped
        // instead of becoming a huge unsigned reading.
        if (value.vt == VT_I4 && value.lVal >= 0)
          reading = static_cast<std::uint32_t>(value.lVal);
        else if (value.vt == VT_UI4)
          reading = value.ulVal;
      }
      ::VariantClear(&value);
      row->Release();
    }
  }
  // The interfaces must be released before CoUninitialize, which may unload the code behind them.
  if (rows) rows->Release();
  if (services) services->Release();
  if (locator) locator->Release();
  ::SysFreeString(query);
  ::SysFreeString(language);
  ::SysFreeString(space);
  if (uninitialize) ::CoUninitialize();
  return reading;
}

// Reads the running machine behind the SystemReader interface. It has no fields, so calls share no
// state here, and a source that fails gives an empty or absent value instead of an error.
class LiveReader final : public SystemReader {
 public:
  ProcessorTimesReading processor_times() override {
    ProcessorTimesReading out;
    FILETIME idle{}, kernel{}, user{};
    // As in the per-processor rows, the kernel figure includes idle time. If the call fails,
    // machine is left unset and the per-processor times are still read.
    if (::GetSystemTimes(&idle, &kernel, &user)) {
      const std::uint64_t total = value_of(kernel) + value_of(user);
      const std::uint64_t idle_time = value_of(idle);
      out.machine = ProcessorTimes{total > idle_time ? total - idle_time : 0, total};
    }
    out.each = each_processor_times();
    return out;
  }

  std::vector<std::pair<std::string, std::string>> processor_brands() override {
    std::string brand = registry_brand();
    if (brand.empty()) brand = cpuid_brand();
    if (brand.empty()) return {};
    // One brand stands for the whole machine and is filed under the first processor.
    return {{"cpu0", brand}};
  }

  // Counts records, one for each physical core however many threads it runs: 8 cores with 16
  // threads give 8. The first call only asks for the buffer size and the second fills it.
  std::optional<std::size_t> physical_core_count(const std::vector<std::string>&) override {
    DWORD size = 0;
    ::GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &size);
    if (size == 0) return std::nullopt;
    std::vector<std::byte> buffer(size);
    auto* first = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
    if (!::GetLogicalProcessorInformationEx(RelationProcessorCore, first, &size))
      return std::nullopt;
    std::size_t cores = 0;
    // Records vary in length, so each one's Size leads to the next.
    for (DWORD offset = 0; offset < size;) {
      const auto* item =
          reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data() + offset);
      // A record of size zero would keep the offset in place and loop forever.
      if (item->Size == 0) break;
      if (item->Relationship == RelationProcessorCore) ++cores;
      offset += item->Size;
    }
    if (cores == 0) return std::nullopt;
    return cores;
  }

  // Each core says its efficiency class; a processor with cores of two kinds gives its efficiency
  // cores the lowest. The class is the byte after the flags (documented as EfficiencyClass; the
  // mingw declaration still calls it reserved). Processors are named by their number in group 0,
  // as the time readings name them.
  std::vector<std::string> efficiency_processors(
      const std::vector<std::string>& processors) override {
    DWORD size = 0;
    ::GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &size);
    if (size == 0) return {};
    std::vector<std::byte> buffer(size);
    auto* first = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
    if (!::GetLogicalProcessorInformationEx(RelationProcessorCore, first, &size)) return {};
    std::vector<std::pair<BYTE, KAFFINITY>> cores;  // class, processors of group 0
    for (DWORD offset = 0; offset < size;) {
      const auto* item =
          reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data() + offset);
      if (item->Size == 0) break;
      if (item->Relationship == RelationProcessorCore) {
        const BYTE efficiency_class = item->Processor.Reserved[0];
        KAFFINITY mask = 0;
        // A core outside group 0 keeps an empty mask: its class still counts in the comparison,
        // but it adds no processor name.
        for (WORD g = 0; g < item->Processor.GroupCount; ++g)
          if (item->Processor.GroupMask[g].Group == 0) mask |= item->Processor.GroupMask[g].Mask;
        cores.emplace_back(efficiency_class, mask);
      }
      offset += item->Size;
    }
    if (cores.empty()) return {};
    const auto [low, high] = std::minmax_element(
        cores.begin(), cores.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // With a single class there is no distinction to report, so nothing is called an efficiency
    // core.
    if (low->first == high->first) return {};
    const BYTE lowest = low->first;
    KAFFINITY efficient = 0;
    // Joins the masks of the lowest class. Cores of class 1 with masks 0x3 and 0xC and one of
    // class 0 with 0x10 give 0x10, so only cpu4 is returned.
    for (const auto& [efficiency_class, mask] : cores)
      if (efficiency_class == lowest) efficient |= mask;
    std::vector<std::string> out;
    for (const auto& name : processors) {
      if (!name.starts_with("cpu")) continue;
      const std::string digits = name.substr(3);
      // Accepts one or two decimal digits only, so stoi can neither throw nor overflow, and the
      // total entry "cpu" without a number is passed over.
      if (digits.empty() || digits.size() > 2 ||
          !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      const int index = std::stoi(digits);
      // The mask has a bit for each of 64 processors; the bound is tested first because a shift by
      // 64 or more is undefined.
      if (index < 64 && (efficient >> index) & 1) out.push_back(name);
    }
    return out;
  }

  MemoryReading memory() override {
    MEMORYSTATUSEX status{};
    // The call fails unless the structure states its own size beforehand.
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) return {};
    return {status.ullTotalPhys, status.ullAvailPhys};
  }

  std::vector<ProcessReading> processes() override {
    std::vector<ProcessReading> list;
    Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    // This failure value is not null, so unique_ptr would try to close it; release gives it up
    // first.
    if (snapshot.get() == INVALID_HANDLE_VALUE) {
      (void)snapshot.release();
      return list;
    }
    // Taken once, so that all run times in the list are measured to the same moment.
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set.
    entry.dwSize = sizeof entry;
    for (bool more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
      // Id 0 stands for the processors' idle time, not for a process.
      if (entry.th32ProcessID == 0) continue;
      ProcessReading reading;
      reading.info.pid = entry.th32ProcessID;
      if (entry.th32ParentProcessID != 0) reading.info.parent_pid = entry.th32ParentProcessID;
      reading.info.name = windows::utf8_from_wide(entry.szExeFile);
      // Windows keeps no scheduling state for a process; one in the snapshot is running.
      reading.info.status = "Run";
      // Opens the process by id after the snapshot was taken. One that has ended since then stays
      // in the list with the snapshot's fields alone.
      read_process_details(reading, now);
      list.push_back(std::move(reading));
    }
    return list;
  }

  std::vector<DiskInfo> disks() override {
    std::vector<DiskInfo> out;
    const DWORD drives = ::GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
      // Bit 0 is A, bit 1 is B and so on, so a mask of 0b1100 means C and D.
      if ((drives & (1u << letter)) == 0) continue;
      // The volume calls expect the root with its trailing backslash.
      const std::wstring root = {static_cast<wchar_t>(L'A' + letter), L':', L'\\'};
      const UINT type = ::GetDriveTypeW(root.c_str());
      // Network shares, optical drives and RAM disks are not the machine's storage.
      if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE) continue;
      wchar_t label[MAX_PATH + 1] = {};
      wchar_t file_system[MAX_PATH + 1] = {};
      // A card reader without a card has no volume.
      if (!::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr,
                                   file_system, MAX_PATH + 1))
        continue;
      ULARGE_INTEGER available{}, total{}, free{};
      if (!::GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free)) continue;
      DiskInfo disk;
      disk.mount_point = windows::utf8_from_wide(root);
      disk.name =
          *label != L'\0' ? windows::utf8_from_wide(label) : disk.mount_point.substr(0, 2);  // "C:"
      disk.file_system = windows::utf8_from_wide(file_system);
      disk.total_bytes = total.QuadPart;
      // Available is what the calling user may still use and can be less than free when quotas
      // apply, so both are kept.
      disk.available_bytes = available.QuadPart;
      disk.free_bytes = free.QuadPart;
      out.push_back(std::move(disk));
    }
    return out;
  }

  std::vector<InterfaceReading> interfaces() override {
    std::vector<InterfaceReading> out;
    MIB_IF_TABLE2* table = nullptr;
    // The system allocates the table, and rows are read in place, so FreeMibTable must come after
    // the loop.
    if (::GetIfTable2(&table) != NO_ERROR || table == nullptr) return out;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
      const MIB_IF_ROW2& row = table->Table[i];
      // Real adapters only: a hardware address, a link speed, not disconnected, and not one of
      // the filter rows that repeat an adapter's traffic.
      if (row.PhysicalAddressLength == 0) continue;
      if (row.ReceiveLinkSpeed == 0 && row.TransmitLinkSpeed == 0) continue;
      if (row.MediaConnectState == MediaConnectStateDisconnected) continue;
      if (row.InterfaceAndOperStatusFlags.FilterInterface) continue;
      std::string name = windows::utf8_from_wide(row.Alias);
      if (name.empty()) name = windows::utf8_from_wide(row.Description);
      // Names in the list are unique: the first row with a name is kept and later ones are
      // dropped, not added up.
      const bool seen = std::any_of(out.begin(), out.end(),
                                    [&](const InterfaceReading& r) { return r.name == name; });
      if (seen) continue;
      out.push_back({std::move(name), row.InOctets, row.OutOctets});
    }
    ::FreeMibTable(table);
    return out;
  }

  // Loopback rows have no hardware address, so the table above never lists them.
  bool is_loopback(const std::string&) override { return false; }

  std::vector<ComponentTemperature> components() override {
    const auto reading = thermal_zone_reading();
    if (!reading) return {};
    const float celsius = thermal_zone_celsius(*reading);
    return {ComponentTemperature{"Computer", celsius, celsius, std::nullopt}};
  }

  // The tick count is in milliseconds; being 64 bits wide, it does not wrap after 49.7 days as the
  // 32-bit one does.
  std::optional<std::uint64_t> uptime_seconds() override { return ::GetTickCount64() / 1000; }
};

}  // namespace

// One reader is made at the first call and shared by all callers; initializing a local static is
// thread-safe.
std::shared_ptr<SystemReader> live_system_reader() {
  static const auto reader = std::make_shared<LiveReader>();
  return reader;
}

// Trees are written by tests with the kernel's usual units.
std::shared_ptr<SystemReader> proc_tree_reader(const std::filesystem::path& root) {
  // The second argument selects the two-parameter overload, so this does not call itself.
  return proc_tree_reader(root, ProcTreeUnits{});
}

}  // namespace tovra::platform
