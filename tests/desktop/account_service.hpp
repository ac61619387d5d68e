#pragma once
// The local account service for desktop tests, on a port of its own, and the real pages pointed at
// it, so that tests running side by side (or a service the user runs) do not meet.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/application.hpp"
#include "support/temp_env.hpp"

namespace tovra::desktop_test {

// The account service with one seeded, confirmed account, for as long as this object lives. The
// host is told its data folder, as the run command tells both, so the pages can check its proof.
class AccountService {
 public:
  explicit AccountService(const std::filesystem::path& data_dir);
  ~AccountService();
  AccountService(const AccountService&) = delete;
  AccountService& operator=(const AccountService&) = delete;

  const std::string& error() const { return error_; }
  const std::string& url() const { return url_; }
  const std::string& email() const { return email_; }
  const std::string& password() const { return password_; }

 private:
  void read_account();

  testing::ScopedEnv env_;
  GPid pid_ = 0;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string error_;
  std::string url_;
  std::string email_;
  std::string password_;
};

// The real embedded pages with the local service's address they were built with replaced by
// `url`, as the browser tests route it.
class PagesForService {
 public:
  explicit PagesForService(const std::string& url);
  PagesForService(const PagesForService&) = delete;
  PagesForService& operator=(const PagesForService&) = delete;

  // Empty when the pages were rewritten.
  const std::string& error() const { return error_; }
  // The application context of the host with these pages; valid while this object lives.
  framework::AppContext context() const;

 private:
  std::vector<std::vector<std::uint8_t>> stored_;
  std::vector<framework::EmbeddedAsset> entries_;
  framework::EmbeddedAssets assets_;
  std::string error_;
};

// On the main page showing sign-in: marks onboarding as done (this machine has been through it),
// signs the service's account in and waits for the tabs. Answers an error text, empty on success.
std::string sign_in(WebKitWebView* view, const AccountService& service);

}  // namespace tovra::desktop_test
