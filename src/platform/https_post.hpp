#pragma once
// One HTTPS POST and the status code of its answer (the answer's body is not kept). libcurl here,
// WinHTTP on Windows.
#include <chrono>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace tovra::platform {

struct HttpsPostRequest {
  std::string url;  // only https:// addresses are followed
  // Header lines as name and value; the caller keeps line breaks out of them.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // A PEM file of trusted certificates; empty: the system's store.
  std::string ca_file;
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{30'000};
};

// The answer's status code; the error is the HTTP client's own text when no answer came.
std::expected<long, std::string> https_post(const HttpsPostRequest& request);

}  // namespace tovra::platform
