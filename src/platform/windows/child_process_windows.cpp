// Child processes on Windows: CreateProcessW with no console window, each child in a job object of
// its own so that the time limit ends it together with everything it started, and its standard
// streams on overlapped pipes, so that one thread waits for the child, its output and its input at
// once, as poll() does on the other backend.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwctype>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/environment.hpp"
#include "platform/child_process.hpp"
#include "platform/utf8_path.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/wide_text.hpp"
#include "platform/windows_command_line.hpp"

namespace tovra::platform {
namespace {

using Clock = std::chrono::steady_clock;

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr; }
  void reset() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

std::string system_text(DWORD error) {
  return windows::system_error_text(error);
}

std::string last_error_text() {
  return system_text(::GetLastError());
}

// ---- pipes -----------------------------------------------------------------------------------

struct PipeEnds {
  Handle ours;   // overlapped
  Handle child;  // plain, made inheritable only while the child is created
};

// A named pipe, since anonymous pipes cannot be read with a time limit; one instance, connected
// at once to the child's end, so no other client can reach it.
std::optional<PipeEnds> make_pipe(bool child_writes) {
  static std::atomic<unsigned> counter{0};
  const std::wstring name = L"\\\\.\\pipe\\tovra-child-" +
                            std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter.fetch_add(1));
  Handle ours(::CreateNamedPipeW(name.c_str(),
                                 (child_writes ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND) |
                                     FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536,
                                 0, nullptr));
  if (!ours.valid()) return std::nullopt;
  Handle child(::CreateFileW(name.c_str(), child_writes ? GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!child.valid()) return std::nullopt;
  return PipeEnds{std::move(ours), std::move(child)};
}

Handle open_null(bool for_writing) {
  return Handle(::CreateFileW(L"NUL", for_writing ? GENERIC_WRITE : GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

// One overlapped transfer at a time on our end of a pipe; its event is set when it completes.
class Transfer {
 public:
  explicit Transfer(Handle pipe)
      : pipe_(std::move(pipe)), event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!event_.valid()) pipe_.reset();
  }
  ~Transfer() { close(); }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  bool open() const { return pipe_.valid(); }
  HANDLE event() const { return event_.get(); }

  void close() {
    if (pending_) {
      ::CancelIoEx(pipe_.get(), &overlapped_);
      DWORD ignored = 0;
      ::GetOverlappedResult(pipe_.get(), &overlapped_, &ignored, TRUE);
      pending_ = false;
    }
    pipe_.reset();
  }

 protected:
  // Starts a read or write of `size` bytes at `data`; false when the pipe is at its end.
  bool start(bool reading, void* data, DWORD size) {
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.get();
    const BOOL done = reading ? ::ReadFile(pipe_.get(), data, size, nullptr, &overlapped_)
                              : ::WriteFile(pipe_.get(), data, size, nullptr, &overlapped_);
    if (done || ::GetLastError() == ERROR_IO_PENDING) {
      pending_ = true;
      return true;
    }
    close();
    return false;
  }

  // The bytes moved by the transfer once it completed; absent while it runs. A failed transfer
  // (the other end closed) closes the pipe.
  std::optional<DWORD> finished() {
    if (!pending_) return std::nullopt;
    DWORD moved = 0;
    if (::GetOverlappedResult(pipe_.get(), &overlapped_, &moved, FALSE)) {
      pending_ = false;
      return moved;
    }
    if (::GetLastError() == ERROR_IO_INCOMPLETE) return std::nullopt;
    pending_ = false;
    close();
    return std::nullopt;
  }

  Handle pipe_;
  Handle event_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
};

class Reader : public Transfer {
 public:
  using Transfer::Transfer;
  void begin() {
    if (open() && !pending_) start(true, buffer_.data(), static_cast<DWORD>(buffer_.size()));
  }
  // Appends what arrived and reads on; safe to call when nothing arrived.
  void collect(std::string& into) {
    for (;;) {
      const auto moved = finished();
      if (!moved) return;
      into.append(buffer_.data(), *moved);
      begin();
    }
  }

 private:
  std::vector<char> buffer_ = std::vector<char>(65536);
};

class Writer : public Transfer {
 public:
  Writer(Handle pipe, std::string text) : Transfer(std::move(pipe)), text_(std::move(text)) {}
  void begin() {
    if (!open() || pending_) return;
    // All written: closing our end is the child's end of input.
    if (done_ == text_.size()) return close();
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text_.size() - done_, 65536));
    start(false, text_.data() + done_, chunk);
  }
  void collect() {
    for (;;) {
      const auto moved = finished();
      if (!moved) return;
      done_ += *moved;
      begin();
    }
  }

 private:
  std::string text_;
  std::size_t done_ = 0;
};

// ---- starting --------------------------------------------------------------------------------

struct Started {
  Handle process;
  Handle job;
  DWORD id = 0;
};

// Handles are made inheritable only here, one child at a time, so that no child started from
// another thread at the same moment inherits the pipes of this one (and keeps them open).
std::mutex g_start_mutex;

std::expected<Started, std::string> start_process(const std::filesystem::path& program,
                                                  std::span<const std::string> args, HANDLE in,
                                                  HANDLE out, HANDLE err, bool in_job) {
  std::wstring command =
      windows::wide_from_utf8(windows_command_line(utf8_from_path(program), args));
  std::vector<HANDLE> inherited;
  for (HANDLE h : {in, out, err}) {
    if (std::find(inherited.begin(), inherited.end(), h) == inherited.end()) inherited.push_back(h);
  }

  Started started;
  if (in_job) {
    started.job = Handle(::CreateJobObjectW(nullptr, nullptr));
    if (!started.job.valid()) return std::unexpected(last_error_text());
  }

  std::lock_guard guard(g_start_mutex);
  for (HANDLE h : inherited) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in;
  startup.StartupInfo.hStdOutput = out;
  startup.StartupInfo.hStdError = err;
  // Where the system honours it, the list keeps every other inheritable handle from the child.
  SIZE_T list_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<char> list_memory(list_size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
  bool have_list = false;
  if (list_size > 0 && ::InitializeProcThreadAttributeList(list, 1, 0, &list_size)) {
    have_list =
        ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                    inherited.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
    if (have_list) {
      startup.lpAttributeList = list;
      flags |= EXTENDED_STARTUPINFO_PRESENT;
    } else {
      ::DeleteProcThreadAttributeList(list);
    }
  }
  if (!have_list) startup.StartupInfo.cb = sizeof(STARTUPINFOW);

  PROCESS_INFORMATION info{};
  const std::wstring application = program.wstring();
  const BOOL created = ::CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, TRUE,
                                        flags, nullptr, nullptr, &startup.StartupInfo, &info);
  const DWORD error = ::GetLastError();
  if (have_list) ::DeleteProcThreadAttributeList(list);
  for (HANDLE h : inherited) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  if (!created) return std::unexpected(system_text(error));

  Handle thread(info.hThread);
  started.process = Handle(info.hProcess);
  started.id = info.dwProcessId;
  // Placed in its job before it runs, so that everything it starts is in the job too. Should the
  // system refuse (an old system whose own job allows no nesting), the limit still ends the child.
  if (started.job.valid() && !::AssignProcessToJobObject(started.job.get(), info.hProcess))
    started.job.reset();
  ::ResumeThread(thread.get());
  return started;
}

void end_started(const Started& child) {
  if (child.job.valid()) ::TerminateJobObject(child.job.get(), 1);
  if (child.process.valid()) ::TerminateProcess(child.process.get(), 1);
}

DWORD wait_ms(Clock::time_point deadline) {
  const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<DWORD>(std::clamp<std::int64_t>(remaining.count(), 0, 60'000));
}

// Waits until the child, one of the transfers or the deadline; false at the deadline.
bool wait_for_any(HANDLE process, std::initializer_list<Transfer*> transfers,
                  Clock::time_point deadline) {
  HANDLE handles[4];
  DWORD count = 0;
  if (process != nullptr) handles[count++] = process;
  for (auto* transfer : transfers) {
    if (transfer != nullptr && transfer->open()) handles[count++] = transfer->event();
  }
  if (count == 0) return true;
  for (;;) {
    const DWORD ms = wait_ms(deadline);
    const DWORD result = ::WaitForMultipleObjects(count, handles, FALSE, ms);
    if (result == WAIT_TIMEOUT) {
      if (Clock::now() >= deadline) return false;
      continue;
    }
    return result != WAIT_FAILED;
  }
}

bool has_exited(HANDLE process) {
  return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

// ---- children ended by id --------------------------------------------------------------------

std::mutex g_jobs_mutex;
// RunningChild's children not yet waited for, by process id.
struct Tracked {
  const Started* child;
  std::atomic<bool>* ended;
};
std::map<std::uint32_t, Tracked> g_running;

}  // namespace

ChildResult run_child(const std::filesystem::path& program, std::span<const std::string> args,
                      const ChildOptions& options) {
  ChildResult result;
  const auto deadline = Clock::now() + child_time_limit(options);

  std::optional<PipeEnds> in_pipe;
  Handle in_null, err_null;
  if (options.stdin_text) {
    in_pipe = make_pipe(false);
  } else {
    in_null = open_null(false);
  }
  auto out_pipe = make_pipe(true);
  std::optional<PipeEnds> err_pipe;
  if (options.capture_stderr) {
    err_pipe = make_pipe(true);
  } else {
    err_null = open_null(true);
  }
  if ((options.stdin_text ? !in_pipe : !in_null.valid()) || !out_pipe ||
      (options.capture_stderr ? !err_pipe : !err_null.valid())) {
    result.start_error = last_error_text();
    return result;
  }

  auto started =
      start_process(program, args, in_pipe ? in_pipe->child.get() : in_null.get(),
                    out_pipe->child.get(), err_pipe ? err_pipe->child.get() : err_null.get(), true);
  if (!started) {
    result.start_error = started.error();
    return result;
  }
  result.started = true;
  // Our copies of the child's ends must go, or the pipes never report their end.
  if (in_pipe) in_pipe->child.reset();
  out_pipe->child.reset();
  if (err_pipe) err_pipe->child.reset();
  in_null.reset();
  err_null.reset();

  std::optional<Writer> input;
  if (in_pipe) input.emplace(std::move(in_pipe->ours), *options.stdin_text);
  Reader out(std::move(out_pipe->ours));
  std::optional<Reader> err;
  if (err_pipe) err.emplace(std::move(err_pipe->ours));
  if (input) input->begin();
  out.begin();
  if (err) err->begin();

  bool exited = false;
  for (;;) {
    if (!exited) exited = has_exited(started->process.get());
    // Input nobody reads any more is of no use once the child is gone.
    if (exited && input) input->close();
    if (exited && !out.open() && !(err && err->open())) break;
    if (!wait_for_any(exited ? nullptr : started->process.get(),
                      {input ? &*input : nullptr, &out, err ? &*err : nullptr}, deadline)) {
      result.timed_out = true;
      break;
    }
    if (input) input->collect();
    out.collect(result.stdout_bytes);
    if (err) err->collect(result.stderr_bytes);
  }

  if (result.timed_out) end_started(*started);
  if (input) input->close();
  out.close();
  if (err) err->close();
  ::WaitForSingleObject(started->process.get(), 10'000);
  DWORD code = 0;
  if (!result.timed_out && ::GetExitCodeProcess(started->process.get(), &code) &&
      code != STILL_ACTIVE) {
    result.exit_code = static_cast<int>(code);
  }
  return result;
}

std::expected<void, std::string> start_child(const std::filesystem::path& program,
                                             std::span<const std::string> args, ChildLimit limit) {
  Handle in = open_null(false);
  Handle out = open_null(true);
  if (!in.valid() || !out.valid()) return std::unexpected(last_error_text());
  const bool timed = limit == ChildLimit::Timed;
  auto started = start_process(program, args, in.get(), out.get(), out.get(), timed);
  if (!started) return std::unexpected(started.error());
  if (!timed) return {};
  const auto deadline = Clock::now() + child_time_limit();
  try {
    std::thread([child = std::move(*started), deadline]() mutable {
      while (!has_exited(child.process.get())) {
        if (Clock::now() >= deadline) {
          end_started(child);
          break;
        }
        ::WaitForSingleObject(child.process.get(), std::max<DWORD>(wait_ms(deadline), 1));
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child still runs, without its limit.
  }
  return {};
}

struct RunningChild::State {
  Started child;
  std::optional<Writer> input;
  std::optional<Reader> out;
  std::string arrived;  // read from the pipe, not yet handed out
  bool waited = false;
  std::atomic<bool> ended{false};  // ended by end_tree or end_process_tree

  ~State() {
    forget();
    if (waited) return;
    end_started(child);
    if (input) input->close();
    if (out) out->close();
    ::WaitForSingleObject(child.process.get(), 10'000);
  }

  void forget() {
    std::lock_guard guard(g_jobs_mutex);
    g_running.erase(child.id);
  }
};

RunningChild::RunningChild(std::unique_ptr<State> state) : state_(std::move(state)) {}
RunningChild::RunningChild(RunningChild&&) noexcept = default;
RunningChild& RunningChild::operator=(RunningChild&&) noexcept = default;
RunningChild::~RunningChild() = default;

std::expected<RunningChild, RunningChild::StartError> RunningChild::start(
    const std::filesystem::path& program, std::span<const std::string> args,
    std::string_view stdin_text) {
  auto out_pipe = make_pipe(true);
  if (!out_pipe) return std::unexpected(StartError{true, last_error_text()});
  auto in_pipe = make_pipe(false);
  Handle err_null = open_null(true);
  if (!in_pipe || !err_null.valid()) return std::unexpected(StartError{false, last_error_text()});

  auto started = start_process(program, args, in_pipe->child.get(), out_pipe->child.get(),
                               err_null.get(), true);
  if (!started) return std::unexpected(StartError{false, started.error()});
  in_pipe->child.reset();
  out_pipe->child.reset();

  auto state = std::make_unique<State>();
  state->child = std::move(*started);
  state->input.emplace(std::move(in_pipe->ours), std::string(stdin_text));
  state->out.emplace(std::move(out_pipe->ours));
  state->input->begin();
  state->out->begin();
  {
    std::lock_guard guard(g_jobs_mutex);
    g_running[state->child.id] = Tracked{&state->child, &state->ended};
  }
  return RunningChild(std::move(state));
}

std::uint32_t RunningChild::id() const {
  return state_->child.id;
}

RunningChild::Output RunningChild::read_some(std::string& into, std::chrono::milliseconds wait) {
  constexpr std::size_t kMost = 8192;
  auto& s = *state_;
  const auto deadline = Clock::now() + std::clamp(wait, std::chrono::milliseconds(0),
                                                  std::chrono::milliseconds(60'000));
  for (;;) {
    if (s.input) s.input->collect();
    if (s.out) s.out->collect(s.arrived);
    if (!s.arrived.empty()) {
      const auto take = std::min(kMost, s.arrived.size());
      into.append(s.arrived, 0, take);
      s.arrived.erase(0, take);
      return Output::Data;
    }
    if (!s.out || !s.out->open()) return Output::End;
    if (!wait_for_any(nullptr, {s.input ? &*s.input : nullptr, &*s.out}, deadline))
      return Output::Quiet;
  }
}

void RunningChild::end_tree() {
  if (state_->waited) return;
  state_->ended = true;
  end_started(state_->child);
}

std::expected<std::optional<int>, std::string> RunningChild::wait() {
  auto& s = *state_;
  if (s.out) s.out->close();
  if (s.waited) return std::unexpected(system_text(ERROR_INVALID_HANDLE));
  if (::WaitForSingleObject(s.child.process.get(), INFINITE) != WAIT_OBJECT_0)
    return std::unexpected(last_error_text());
  s.waited = true;
  s.forget();
  if (s.input) s.input->close();
  DWORD code = 0;
  if (!::GetExitCodeProcess(s.child.process.get(), &code))
    return std::unexpected(last_error_text());
  if (s.ended) return std::optional<int>();
  return std::optional<int>(static_cast<int>(code));
}

void end_process_tree(std::uint32_t id) {
  std::lock_guard guard(g_jobs_mutex);
  if (const auto it = g_running.find(id); it != g_running.end()) {
    *it->second.ended = true;
    end_started(*it->second.child);
  }
}

namespace {

// The absolute folders of PATH, in order. A relative entry would make the working folder decide
// which program runs.
std::vector<std::filesystem::path> search_path_folders() {
  std::vector<std::filesystem::path> folders;
  const std::string search = core::environment_variable("PATH").value_or("");
  for (std::size_t begin = 0; begin <= search.size();) {
    auto end = search.find(';', begin);
    if (end == std::string::npos) end = search.size();
    std::string entry = search.substr(begin, end - begin);
    begin = end + 1;
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
      entry = entry.substr(1, entry.size() - 2);
    const auto folder = path_from_utf8(entry);
    if (!entry.empty() && folder.is_absolute()) folders.push_back(folder);
  }
  return folders;
}

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool equals_ignoring_case(const std::wstring& a, std::wstring_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](wchar_t x, wchar_t y) { return ::towlower(x) == ::towlower(y); });
}

// Windows 10 and 11 put App Execution Aliases named python.exe and python3.exe on every user's
// PATH (%LOCALAPPDATA%\Microsoft\WindowsApps). Until Python comes from the Store they only say
// so and exit with 9009, so one there counts only once it has run as Python.
bool is_app_alias(const std::filesystem::path& program) {
  if (equals_ignoring_case(program.parent_path().filename().wstring(), L"WindowsApps")) return true;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(program.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  constexpr DWORD kAppExecLinkTag = 0x8000001B;  // IO_REPARSE_TAG_APPEXECLINK
  return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         found.dwReserved0 == kAppExecLinkTag;
}

bool runs_as_python(const std::filesystem::path& program) {
  const std::vector<std::string> args{"-I", "-c", "import sys"};
  const auto probe = run_child(program, args, {.time_limit = std::chrono::seconds(30)});
  return probe.exit_code == 0;
}

}  // namespace

std::expected<std::filesystem::path, std::string> find_on_search_path(std::string_view name) {
  if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos)
    return std::unexpected(system_text(ERROR_FILE_NOT_FOUND));
  std::string file(name);
  if (file.find('.') == std::string::npos) file += ".exe";
  for (const auto& folder : search_path_folders()) {
    const auto candidate = folder / path_from_utf8(file);
    if (is_file(candidate)) return candidate;
  }
  return std::unexpected(system_text(ERROR_FILE_NOT_FOUND));
}

// "python.exe" (what python.org installs) or "python3.exe", whichever PATH names first, but never
// a Store alias that is not Python yet; none found is the system's "file not found".
std::expected<std::filesystem::path, std::string> find_python() {
  for (const auto& folder : search_path_folders()) {
    for (const wchar_t* file : {L"python.exe", L"python3.exe"}) {
      const auto candidate = folder / file;
      // The attributes of the entry itself: an alias is a reparse point that names no file.
      const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        continue;
      if (is_app_alias(candidate) && !runs_as_python(candidate)) continue;
      return candidate;
    }
  }
  return std::unexpected(system_text(ERROR_FILE_NOT_FOUND));
}

}  // namespace tovra::platform
