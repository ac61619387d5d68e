// Child processes on Windows (CreateProcessW, pipes, a job object for the time limit): not written
// yet, so nothing is started.
#include "platform/child_process.hpp"
#include "platform/windows/not_available.hpp"

namespace tovra::platform {

ChildResult run_child(const std::filesystem::path&, std::span<const std::string>,
                      const ChildOptions&) {
  ChildResult result;
  result.start_error = windows::not_available();
  return result;
}

std::expected<void, std::string> start_child(const std::filesystem::path&,
                                             std::span<const std::string>, ChildLimit) {
  return std::unexpected(windows::not_available());
}

struct RunningChild::State {};

RunningChild::RunningChild(std::unique_ptr<State> state) : state_(std::move(state)) {}
RunningChild::RunningChild(RunningChild&&) noexcept = default;
RunningChild& RunningChild::operator=(RunningChild&&) noexcept = default;
RunningChild::~RunningChild() = default;

std::expected<RunningChild, RunningChild::StartError> RunningChild::start(
    const std::filesystem::path&, std::span<const std::string>, std::string_view) {
  return std::unexpected(StartError{.no_output_pipe = false, .text = windows::not_available()});
}

std::uint32_t RunningChild::id() const {
  return 0;
}

RunningChild::Output RunningChild::read_some(std::string&, std::chrono::milliseconds) {
  return Output::End;
}

void RunningChild::end_tree() {}

std::expected<std::optional<int>, std::string> RunningChild::wait() {
  return std::unexpected(windows::not_available());
}

void end_process_tree(std::uint32_t) {}

std::expected<std::filesystem::path, std::string> find_on_search_path(std::string_view) {
  return std::unexpected(windows::not_available());
}

std::expected<std::filesystem::path, std::string> find_python() {
  return std::unexpected(windows::not_available());
}

}  // namespace tovra::platform
