// The real pages in the real window: the sign-in page against the local account service, a
// seeded account signing in, and logging out again, with the window sized for each.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <thread>

#include "desktop/desktop_harness.hpp"
#include "shell/app_context.hpp"

namespace tovra::desktop_test {
namespace {

// The service address the pages are built with by default.
constexpr int kServicePort = 54330;

bool port_free(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  // As the service binds: a connection of an earlier run in TIME_WAIT does not count.
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return free;
}

// The account service with one seeded account, for as long as this object lives.
class AccountService {
 public:
  explicit AccountService(const std::filesystem::path& data_dir) {
    gchar* node = g_find_program_in_path("node");
    if (node == nullptr) {
      error_ = "node is not installed";
      return;
    }
    const std::string helper = TOVRA_SOURCE_DIR "/tests/desktop/account_service.mjs";
    const std::string service = TOVRA_SOURCE_DIR "/service/src/main.js";
    const std::string port = std::to_string(kServicePort);
    const std::string data = data_dir.string();
    const gchar* argv[] = {node,         helper.c_str(), service.c_str(),
                           port.c_str(), data.c_str(),   nullptr};
    GError* error = nullptr;
    const bool started = g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                                  G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                                  &pid_, &stdin_, &stdout_, nullptr, &error);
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
  ~AccountService() {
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

  const std::string& error() const { return error_; }
  const std::string& email() const { return email_; }
  const std::string& password() const { return password_; }

 private:
  void read_account() {
    std::string line;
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
    if (account.is_discarded() || account.contains("error") || !account.contains("email")) {
      error_ = "no account: " + line;
      return;
    }
    email_ = account["email"].get<std::string>();
    password_ = account["password"].get<std::string>();
  }

  GPid pid_ = 0;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string error_;
  std::string email_;
  std::string password_;
};

std::array<int, 2> window_size(WebKitWebView* view) {
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  return {width, height};
}

bool shows(WebKitWebView* view, const std::string& test_id) {
  return script_text(view, "return String(document.querySelector('[data-testid=\"" + test_id +
                               "\"]') !== null);") == "true";
}

// Sets a field the way typing does, so the page's own state follows.
std::string fill_script(const std::string& id, const std::string& value) {
  return "{ const el = document.getElementById(" + nlohmann::json(id).dump() +
         "); Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, " +
         nlohmann::json(value).dump() +
         "); el.dispatchEvent(new Event('input', {bubbles: true})); }";
}

TEST(DesktopSignIn, SignsInWithASeededAccountAndLogsOut) {
  if (!port_free(kServicePort))
    GTEST_SKIP() << "port " << kServicePort << " is taken: an account service is already running";
  DesktopEnvironment environment;
  AccountService service(environment.root() / "account-service");
  ASSERT_TRUE(service.error().empty()) << service.error();

  Desktop desktop(shell::generate_app_context());
  WebKitWebView* view = desktop.view("main");
  // Not started hidden: the page sizes the window for signing in and shows it.
  ASSERT_TRUE(pump_until([&] { return shows(view, "sign-in") && desktop.visible("main"); }));
  ASSERT_TRUE(pump_until([&] {
    return window_size(view) == std::array{400, 600};
  })) << window_size(view)[0]
      << " x " << window_size(view)[1];
  pump_for(500ms);
  auto signed_out = snapshot(view, TOVRA_BINARY_DIR "/desktop-sign-in.png");
  ASSERT_TRUE(signed_out) << signed_out.error();
  // The page itself, not a blank window: the brand gradient and the white "Sign In" button.
  EXPECT_TRUE(near_colour(pixel_rgb(*signed_out, 10, 10), {0x09, 0x14, 0xC1}));
  EXPECT_TRUE(near_colour(pixel_rgb(*signed_out, 390, 590), {0x1E, 0xCB, 0x77}));
  cairo_surface_destroy(*signed_out);
  const std::string button_colour = script_text(
      view,
      "return getComputedStyle(document.querySelector('button[type=submit]')).backgroundColor;");
  EXPECT_EQ(button_colour, "rgb(255, 255, 255)");

  // This machine has been through onboarding before, so signing in leads to the pages.
  ASSERT_EQ(script_text(view,
                        "localStorage.setItem('tovra:onboarding_completed', 'true');"
                        "setTimeout(() => location.reload(), 0); return 'set';"),
            "set");
  pump_for(300ms);
  ASSERT_TRUE(pump_until([&] { return shows(view, "sign-in"); }));
  ASSERT_EQ(script_text(view, fill_script("login-email", service.email()) +
                                  fill_script("login-password", service.password()) +
                                  "document.querySelector('button[type=submit]').click();"
                                  "return 'sent';"),
            "sent");
  ASSERT_TRUE(pump_until([&] { return shows(view, "title-bar"); }, 30s))
      << script_text(view, "return document.body.innerText;");
  ASSERT_TRUE(pump_until([&] {
    return window_size(view) == std::array{1050, 700};
  })) << window_size(view)[0]
      << " x " << window_size(view)[1];
  pump_for(500ms);
  auto signed_in = snapshot(view, TOVRA_BINARY_DIR "/desktop-signed-in.png");
  ASSERT_TRUE(signed_in) << signed_in.error();
  // The title bar's navy across the top.
  EXPECT_TRUE(near_colour(pixel_rgb(*signed_in, 300, 10), {0x0b, 0x14, 0x37}));
  cairo_surface_destroy(*signed_in);

  ASSERT_EQ(script_text(view,
                        "document.querySelector('[aria-haspopup=menu]').click();"
                        "await new Promise((ok) => requestAnimationFrame(ok));"
                        "[...document.querySelectorAll('[role=menuitem]')]"
                        ".find((b) => b.textContent === 'Log out').click();"
                        "return 'clicked';"),
            "clicked");
  ASSERT_TRUE(pump_until([&] { return shows(view, "sign-in"); }));
  // Back to the sign-in size, although the signed-in minimum was larger when it was asked for.
  EXPECT_TRUE(pump_until(
      [&] {
        return window_size(view) == std::array{400, 600};
      },
      5s))
      << window_size(view)[0] << " x " << window_size(view)[1];
}

}  // namespace
}  // namespace tovra::desktop_test
