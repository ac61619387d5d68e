#include "files/scan_folders.hpp"

#include <asio/experimental/concurrent_channel.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>

#include "core/text.hpp"
#include "platform/known_folders.hpp"

namespace tovra::files {
namespace {

using FolderChannel =
    asio::experimental::concurrent_channel<void(asio::error_code, std::optional<std::string>)>;

// The sending end of a one-shot channel: the channel closes when the last copy of the dialog's
// callback goes away without having sent.
class FolderSender {
 public:
  explicit FolderSender(std::shared_ptr<FolderChannel> channel) : channel_(std::move(channel)) {}
  FolderSender(const FolderSender&) = delete;
  FolderSender& operator=(const FolderSender&) = delete;
  ~FolderSender() {
    if (!sent_) channel_->close();
  }
  void send(std::optional<std::string> folder) {
    if (sent_) return;
    sent_ = true;
    // Nobody waits any more when this fails; that is fine.
    (void)channel_->try_send(asio::error_code(), std::move(folder));
  }

 private:
  std::shared_ptr<FolderChannel> channel_;
  bool sent_ = false;
};

}  // namespace

std::expected<std::string, std::string> get_default_scan_path() {
  const auto profile = platform::profile_folder();
  if (!profile) return std::unexpected(std::string("Could not find home directory"));
  return text::decode_utf8_lossy(profile->string());
}

framework::Task<std::expected<std::optional<std::string>, std::string>> pick_folder(
    std::shared_ptr<framework::App> app) {
  auto channel = std::make_shared<FolderChannel>(co_await asio::this_coro::executor, 1);
  {
    auto sender = std::make_shared<FolderSender>(channel);
    app->pick_folder([sender](std::optional<std::string> folder) {
      if (folder) folder = text::decode_utf8_lossy(*folder);
      sender->send(std::move(folder));
    });
  }
  asio::error_code ec;
  auto folder = co_await channel->async_receive(asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return std::unexpected(std::string("Folder picker cancelled: channel closed"));
  co_return folder;
}

}  // namespace tovra::files
