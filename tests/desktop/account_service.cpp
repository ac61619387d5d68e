#include "desktop/account_service.hpp"

#include <brotli/encode.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>

#include "desktop/desktop_harness.hpp"
#include "framework/page_assets.hpp"
#include "shell/app_context.hpp"

namespace tovra::desktop_test {

using namespace std::chrono_literals;

AccountService::AccountService(const std::filesystem::path& data_dir) {
  env_.set("TOVRA_SERVICE_DATA_DIR", data_dir.string());
  gchar* node = g_find_program_in_path("node");
  if (node == nullptr) {
    error_ = "node is not installed";
    return;
  }
  const std::string helper = TOVRA_SOURCE_DIR "/tests/desktop/account_service.mjs";
  const std::string service = TOVRA_SOURCE_DIR "/service/src/main.js";
  const std::string data = data_dir.string();
  // Port 0: the service takes a free one and says which.
  const gchar* argv[] = {node, helper.c_str(), service.c_str(), "0", data.c_str(), nullptr};
  GError* error = nullptr;
  const bool started = g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                                G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_,
                                                &stdin_, &stdout_, nullptr, &error);
  g_free(node);
  if (!started) {
    error_ = error ? error->message : "could not start the account service";
    if (error) g_error_free(error);
    return;
  }
  // The web processes started later must not hold the pipes open.
  fcntl(stdin_, F_SETFD, FD_CLOEXEC);
  fcntl(stdout_, F_SETFD, FD_CLOEXEC);
  read_account();
}

// Closing its input stops the service; a helper that does not end in time is told to.
AccountService::~AccountService() {
  if (stdin_ >= 0) close(stdin_);
  if (stdout_ >= 0) close(stdout_);
  if (pid_ <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(50ms);
  }
}

void AccountService::read_account() {
  std::string line;
  // A new embedded database takes seconds, many more on a busy machine.
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (line.find('\n') == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      error_ = "the account service did not start";
      return;
    }
    pollfd p{stdout_, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(stdout_, buffer, sizeof buffer);
    if (n <= 0) {
      error_ = "the account service ended: " + line;
      return;
    }
    line.append(buffer, static_cast<std::size_t>(n));
  }
  const auto account = nlohmann::json::parse(line.substr(0, line.find('\n')), nullptr, false);
  if (account.is_discarded() || account.contains("error") || !account.contains("email") ||
      !account.contains("url")) {
    error_ = "no account: " + line;
    return;
  }
  url_ = account["url"].get<std::string>();
  email_ = account["email"].get<std::string>();
  password_ = account["password"].get<std::string>();
}

namespace {

// The address the pages talk to when the build named no hosted service.
constexpr std::string_view kBuiltServiceUrl = "http://127.0.0.1:27630";

bool is_script_or_document(std::string_view key) {
  return key.ends_with(".js") || key.ends_with(".html");
}

}  // namespace

PagesForService::PagesForService(const std::string& url) {
  const framework::EmbeddedAssets real = shell::embedded_pages();
  stored_.reserve(real.entries.size());
  std::size_t replaced = 0;
  for (const framework::EmbeddedAsset& entry : real.entries) {
    if (!is_script_or_document(entry.key)) {
      entries_.push_back(entry);
      continue;
    }
    auto bytes = framework::unpack_asset(entry);
    if (!bytes) {
      error_ = "cannot unpack " + std::string(entry.key);
      return;
    }
    std::string text(bytes->begin(), bytes->end());
    for (std::size_t at = text.find(kBuiltServiceUrl); at != std::string::npos;
         at = text.find(kBuiltServiceUrl, at + url.size())) {
      text.replace(at, kBuiltServiceUrl.size(), url);
      ++replaced;
    }
    std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(text.size()));
    std::size_t packed_size = packed.size();
    if (!BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                               reinterpret_cast<const std::uint8_t*>(text.data()), &packed_size,
                               packed.data())) {
      error_ = "cannot pack " + std::string(entry.key);
      return;
    }
    packed.resize(packed_size);
    stored_.push_back(std::move(packed));
    entries_.push_back({entry.key, stored_.back(), text.size()});
  }
  if (replaced == 0) {
    error_ = "the pages do not name " + std::string(kBuiltServiceUrl) +
             ": were they built for another service?";
    return;
  }
  // The keys stay, so the original lookup table still finds every entry.
  assets_ = {entries_, real.slots, real.seed};
}

framework::AppContext PagesForService::context() const {
  auto context = shell::generate_app_context();
  context.assets = assets_;
  return context;
}

std::string sign_in(WebKitWebView* view, const AccountService& service) {
  // The mark goes with the old document, so the form found below is the reloaded one's.
  if (script_text(view,
                  "localStorage.setItem('tovra:onboarding_completed', 'true');"
                  "window.__before_reload = true;"
                  "setTimeout(() => location.reload(), 0); return 'set';") != "set")
    return "could not mark onboarding as done";
  if (!pump_until(
          [&] {
            return script_text(view,
                               "return String(window.__before_reload === undefined && "
                               "document.getElementById('login-password') !== null);") == "true";
          },
          30s))
    return "no sign-in form after reloading: " +
           script_text(view, "return document.body.innerText;");
  const std::string sent =
      script_text(view, fill_script("login-email", service.email()) +
                            fill_script("login-password", service.password()) +
                            "document.querySelector('button[type=submit]').click();"
                            "return 'sent';");
  if (sent != "sent") return "could not sign in: " + sent;
  if (!pump_until([&] { return shows(view, "title-bar"); }, 60s))
    return "no tabs after signing in: " + script_text(view, "return document.body.innerText;");
  return "";
}

}  // namespace tovra::desktop_test
