#include "shell/support_email.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "platform/child_process.hpp"
#include "support/registry_sandbox.hpp"
#include "support/temp_env.hpp"

namespace tovra::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

const fs::path kPython = "/usr/bin/python3";
const fs::path kServerScript = fs::path(TOVRA_SOURCE_DIR) / "tests/support/https_capture_server.py";

std::optional<fs::path> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const fs::path candidate = fs::path(rest.substr(0, colon)) / name;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

struct Received {
  bool received = false;
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::vector<std::string> header(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
      if (std::equal(key.begin(), key.end(), name.begin(), name.end(),
                     [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
        values.push_back(value);
      }
    }
    return values;
  }
};

std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// tests/support/https_capture_server.py on 127.0.0.1: answers one request with `status` and
// reports what it received.
class CaptureServer {
 public:
  CaptureServer(const fs::path& cert, const fs::path& key, int status) {
    const auto port_file = dir_ / "port";
    std::vector<std::string> args{kServerScript.string(), cert.string(), key.string(),
                                  port_file.string(), std::to_string(status)};
    thread_ = std::thread([this, args] {
      result_ = platform::run_child(kPython, args, {.capture_stderr = true});
      done_ = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done_ && std::chrono::steady_clock::now() < deadline) {
      const auto text = testing::read_file(port_file);
      if (!text.empty()) {
        port_ = std::stoi(text);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  ~CaptureServer() {
    if (thread_.joinable()) thread_.join();
  }

  bool listening() const { return port_ != 0; }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }

  // Waits for the server to end and reads its report.
  Received finish() {
    thread_.join();
    Received r;
    auto parsed = json::parse(result_.stdout_bytes);
    if (!parsed) {
      ADD_FAILURE() << "server report: " << result_.stdout_bytes << result_.stderr_bytes;
      return r;
    }
    r.received = parsed->find("received")->as_bool();
    if (!r.received) return r;
    r.method = parsed->find("method")->as_string();
    r.path = parsed->find("path")->as_string();
    for (const auto& pair : parsed->find("headers")->items()) {
      r.headers.emplace_back(pair.items()[0].as_string(), pair.items()[1].as_string());
    }
    r.body = from_hex(parsed->find("body_hex")->as_string());
    return r;
  }

 private:
  testing::TempDir dir_;
  std::thread thread_;
  std::atomic<bool> done_ = false;
  platform::ChildResult result_;
  int port_ = 0;
};

class SupportEmail : public ::testing::Test {
 protected:
  SupportEmail() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "RESEND_API_KEY", "TOVRA_EMAIL_FROM", "TOVRA_SUPPORT_EMAIL"}) {
      env_.unset(name);
    }
    // Nothing may leave the machine, whatever a test forgets to set.
    env_.set("TOVRA_EMAIL_API_BASE", "https://127.0.0.1:1");
    env_.set("TOVRA_EMAIL_CA_FILE", (certs_ / "cert.pem").string());
  }

  void SetUp() override {
    const auto openssl = find_on_path("openssl");
    if (!openssl && testing::running_under_wine())
      GTEST_SKIP() << "the wine prefix has no Windows openssl and Python for the HTTPS server";
    ASSERT_TRUE(openssl) << "openssl not found; tools/install-deps installs it";
    const std::vector<std::string> args{"req",
                                        "-x509",
                                        "-newkey",
                                        "ec",
                                        "-pkeyopt",
                                        "ec_paramgen_curve:prime256v1",
                                        "-nodes",
                                        "-days",
                                        "2",
                                        "-subj",
                                        "/CN=127.0.0.1",
                                        "-addext",
                                        "subjectAltName=IP:127.0.0.1",
                                        "-keyout",
                                        (certs_ / "key.pem").string(),
                                        "-out",
                                        (certs_ / "cert.pem").string()};
    const auto made = platform::run_child(*openssl, args, {.capture_stderr = true});
    ASSERT_EQ(made.exit_code, 0) << made.stderr_bytes;
  }

  std::unique_ptr<CaptureServer> serve(int status) {
    auto server = std::make_unique<CaptureServer>(certs_ / "cert.pem", certs_ / "key.pem", status);
    EXPECT_TRUE(server->listening());
    env_.set("TOVRA_EMAIL_API_BASE", server->base());
    return server;
  }

  testing::TempDir certs_;
  testing::ScopedEnv env_;
};

TEST_F(SupportEmail, PostsTheRequestWithEscapedSortedBody) {
  env_.set("RESEND_API_KEY", "re_test_key");
  auto server = serve(200);

  const auto result = send_support_email_task("Ann <&> \"O'Neil\"", "ann+x@example.com",
                                              "line 1\nline 2\r\nline 3 <b>");

  EXPECT_TRUE(result.has_value()) << result.error();
  const auto got = server->finish();
  ASSERT_TRUE(got.received);
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.path, "/emails");
  EXPECT_THAT(got.header("Authorization"), ::testing::ElementsAre("Bearer re_test_key"));
  EXPECT_THAT(got.header("Content-Type"), ::testing::ElementsAre("application/json"));
  EXPECT_EQ(
      got.body,
      R"json({"from":"Tovra Support <support@tovra.app>",)json"
      R"json("html":"<p><strong>From:</strong> Ann &lt;&amp;&gt; &quot;O&#x27;Neil&quot; )json"
      R"json((ann+x@example.com)</p><p><strong>Message:</strong></p>)json"
      R"json(<p>line 1<br>line 2\r<br>line 3 &lt;b&gt;</p>",)json"
      R"json("reply_to":"ann+x@example.com",)json"
      R"json("subject":"Support request from Ann <&> \"O'Neil\"",)json"
      R"json("to":["support@tovra.app"]})json");
}

TEST_F(SupportEmail, SettingsNameSenderRecipientAndBaseAddress) {
  env_.set("TOVRA_EMAIL_FROM", "help@example.org").set("TOVRA_SUPPORT_EMAIL", "inbox@example.org");
  auto server = serve(200);
  env_.set("TOVRA_EMAIL_API_BASE", server->base() + "/v2");

  EXPECT_TRUE(send_support_email_task("", "", "").has_value());

  const auto got = server->finish();
  ASSERT_TRUE(got.received);
  EXPECT_EQ(got.path, "/v2/emails");
  EXPECT_EQ(
      got.body,
      R"json({"from":"Tovra Support <help@example.org>",)json"
      R"json("html":"<p><strong>From:</strong>  ()</p><p><strong>Message:</strong></p><p></p>",)json"
      R"json("reply_to":"","subject":"Support request from ","to":["inbox@example.org"]})json");
}

struct StatusCase {
  int status;
  std::optional<std::string> error;  // absent: success
};

void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.status;
}

class SupportEmailStatus : public SupportEmail, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(SupportEmailStatus, AnswersByStatusWithTheStandardReasonPhrase) {
  auto server = serve(GetParam().status);
  const auto result = send_support_email_task("n", "e", "m");
  EXPECT_TRUE(server->finish().received);
  if (GetParam().error) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), *GetParam().error);
  } else {
    EXPECT_TRUE(result.has_value()) << result.error();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, SupportEmailStatus,
    ::testing::Values(StatusCase{200, std::nullopt}, StatusCase{202, std::nullopt},
                      StatusCase{401, "Failed to send: 401 Unauthorized"},
                      StatusCase{422, "Failed to send: 422 Unprocessable Entity"},
                      StatusCase{500, "Failed to send: 500 Internal Server Error"},
                      StatusCase{599, "Failed to send: 599 <unknown status code>"}),
    [](const auto& info) { return std::to_string(info.param.status); });

struct KeyCase {
  std::string name;
  std::optional<std::string> key;  // absent: unset
  std::string authorization;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class SupportEmailKey : public SupportEmail, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SupportEmailKey, IsReadFromTheEnvironmentAtEachCall) {
  if (GetParam().key) env_.set("RESEND_API_KEY", *GetParam().key);
  auto server = serve(401);

  const auto result = send_support_email_task("n", "e", "m");

  EXPECT_EQ(result, std::unexpected(std::string("Failed to send: 401 Unauthorized")));
  const auto got = server->finish();
  ASSERT_TRUE(got.received);
  EXPECT_THAT(got.header("Authorization"), ::testing::ElementsAre(GetParam().authorization));
}

INSTANTIATE_TEST_SUITE_P(Keys, SupportEmailKey,
                         ::testing::Values(KeyCase{"unset", std::nullopt, "Bearer "},
                                           KeyCase{"empty", "", "Bearer "},
                                           KeyCase{"not_utf8", "re_\xff", "Bearer "},
                                           KeyCase{"set", "re_abc", "Bearer re_abc"}),
                         [](const auto& info) { return info.param.name; });

constexpr const char* kSecret = "re_S3cretKeyValue";

TEST_F(SupportEmail, KeyNeverAppearsInErrorTextsOrLogs) {
  env_.set("RESEND_API_KEY", kSecret).set("TOVRA_LOG", "1");
  ::testing::internal::CaptureStderr();

  std::vector<std::string> errors;
  {
    auto refused = serve(422);
    auto result = send_support_email_task("n", "e", "m");
    EXPECT_TRUE(refused->finish().received);
    ASSERT_FALSE(result.has_value());
    errors.push_back(result.error());
  }
  {
    // Our certificate is not trusted without the setting: the handshake fails, no response.
    env_.unset("TOVRA_EMAIL_CA_FILE");
    auto untrusted = serve(200);
    auto result = send_support_email_task("n", "e", "m");
    EXPECT_FALSE(untrusted->finish().received);
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error(), Not(HasSubstr("Failed to send")));
    errors.push_back(result.error());
  }

  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(logged, Not(HasSubstr("S3cret")));
  for (const auto& error : errors) {
    EXPECT_FALSE(error.empty());
    EXPECT_THAT(error, Not(HasSubstr("S3cret")));
  }
}

TEST_F(SupportEmail, KeyThatWouldBreakTheHeaderIsRefusedBeforeSending) {
  env_.set("RESEND_API_KEY", std::string(kSecret) + "\r\nX-Injected: yes");
  auto server = serve(200);

  const auto refused = send_support_email_task("n", "e", "m");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "invalid Authorization header value");

  // The server answers only its first request: this one proves the first never arrived.
  env_.set("RESEND_API_KEY", "re_good");
  EXPECT_TRUE(send_support_email_task("n", "e", "m").has_value());
  const auto got = server->finish();
  EXPECT_THAT(got.header("Authorization"), ::testing::ElementsAre("Bearer re_good"));
  EXPECT_THAT(got.header("X-Injected"), ::testing::IsEmpty());
}

TEST_F(SupportEmail, PlainHttpBaseIsRefused) {
  env_.set("TOVRA_EMAIL_API_BASE", "http://127.0.0.1:1");
  const auto result = send_support_email_task("n", "e", "m");
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), HasSubstr("\"http\" not supported"));
}

}  // namespace
}  // namespace tovra::shell
