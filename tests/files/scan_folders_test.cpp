// The default scan folder and the folder picker: the dialog's three endings, and a wait that
// holds no thread.
#include "files/scan_folders.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "framework/headless/headless_app.hpp"
#include "platform/utf8_path.hpp"
#include "support/quiet_app.hpp"
#include "support/temp_env.hpp"

namespace tovra::files {
namespace {

using namespace std::chrono_literals;
using Picked = std::expected<std::optional<std::string>, std::string>;

Picked pick_on_runtime(std::shared_ptr<framework::App> app) {
  auto future = asio::co_spawn(framework::Runtime::shared().io(), pick_folder(std::move(app)),
                               asio::use_future);
  if (future.wait_for(10s) != std::future_status::ready)
    return std::unexpected(std::string("no answer"));
  return future.get();
}

TEST(PickFolder, AnswersTheChoiceNullOnCancelAndAnErrorWhenTheDialogNeverAnswers) {
  const struct {
    std::optional<std::string> folder;
    bool answers;
    Picked expected;
  } cases[] = {
      {"/home/u/Projects", true, std::optional<std::string>("/home/u/Projects")},
      {std::nullopt, true, std::optional<std::string>()},
      {"/never", false, std::unexpected(std::string("Folder picker cancelled: channel closed"))},
      // A folder name that is not valid UTF-8 is answered as text.
      {"/home/u/bad\xFF", true, std::optional<std::string>("/home/u/bad\xEF\xBF\xBD")},
  };
  for (const auto& c : cases) {
    auto app = framework::HeadlessApp::create();
    app->set_folder_dialog(c.folder, c.answers);
    EXPECT_EQ(pick_on_runtime(app), c.expected) << c.folder.value_or("(cancel)");
    EXPECT_EQ(app->actions(), std::vector<std::string>{"pick_folder"});
  }
}

TEST(PickFolder, TheSameChoiceTwiceAnswersTheSamePathTwice) {
  auto app = framework::HeadlessApp::create();
  app->set_folder_dialog("/data/photos");
  EXPECT_EQ(pick_on_runtime(app), pick_on_runtime(app));
  EXPECT_EQ(pick_on_runtime(app), Picked(std::optional<std::string>("/data/photos")));
}

// A desktop whose dialog stays open until the test answers it from another thread.
class OpenDialogApp final : public testing::QuietApp {
 public:
  void pick_folder(FolderChosen done) override {
    std::lock_guard lock(mutex);
    pending = std::move(done);
  }
  FolderChosen take() {
    std::lock_guard lock(mutex);
    return std::move(pending);
  }

  std::mutex mutex;
  FolderChosen pending;
};

TEST(PickFolder, WaitsForTheDialogWithoutHoldingItsThread) {
  asio::io_context io;
  auto app = std::make_shared<OpenDialogApp>();
  auto picked = asio::co_spawn(io, pick_folder(app), asio::use_future);
  std::thread loop([&] { io.run(); });
  // While the dialog is open, the loop's only thread still runs other tasks.
  auto other = asio::co_spawn(
      io, []() -> framework::Task<int> { co_return 7; }, asio::use_future);
  ASSERT_EQ(other.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(other.get(), 7);
  EXPECT_EQ(picked.wait_for(50ms), std::future_status::timeout);

  framework::App::FolderChosen done;
  for (int i = 0; i < 1000 && !done; ++i) {
    done = app->take();
    if (!done) std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(done);
  std::thread([done] { done("/chosen/later"); }).join();
  ASSERT_EQ(picked.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(picked.get(), Picked(std::optional<std::string>("/chosen/later")));
  loop.join();
}

TEST(DefaultScanPath, IsTheProfileFolderAsText) {
  testing::TempDir dir;
  testing::IsolatedFolders folders(dir.path());
  const std::string base = platform::utf8_from_path(dir.path());
  folders.move_home(platform::path_from_utf8(base + "/someone"));
  EXPECT_EQ(get_default_scan_path().value_or("?"), base + "/someone");
  // Bytes that are no text (a name Windows holds as a lone surrogate) come out as U+FFFD.
  folders.move_home(platform::path_from_utf8(base + "/caf\xE9"));
  EXPECT_EQ(get_default_scan_path().value_or("?"), base + "/caf\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tovra::files
