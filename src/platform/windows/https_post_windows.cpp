/*
 * Sends one HTTPS POST through WinHTTP, waits for the response headers and returns the HTTP status
 * code, or a text when the address is refused or a call fails. Session, connection and request are
 * opened in that order, each from the one before, and their owners close them in reverse on every
 * return. A status such as 404 counts as a result, and the response body is not read.
 */
#include <windows.h>
#include <winhttp.h>

#include <memory>

#include "platform/https_post.hpp"
#include "platform/windows/wide_text.hpp"

namespace tovra::platform {
namespace {

struct InternetHandle {
  void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, InternetHandle>;

// WinHTTP's own codes have their texts in winhttp.dll and the others in the system's table, so
// both are searched; a code found in neither yields a fixed text with its number.
std::string error_text(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                       ::GetModuleHandleW(L"winhttp.dll"), error, 0,
                       reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length ? windows::utf8_from_wide(std::wstring_view(buffer, length))
                            : "WinHTTP error " + std::to_string(error);
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Call this directly after the failing call, before another API call can replace the thread's
// error code.
std::unexpected<std::string> last_error() {
  return std::unexpected(error_text(::GetLastError()));
}

}  // namespace

std::expected<long, std::string> https_post(const HttpsPostRequest& request) {
  // A file of trusted certificates is the libcurl side's test hook; WinHTTP trusts the system's
  // store only.
  const std::wstring url = windows::wide_from_utf8(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks for a pointer into `url` instead of a copy. These
  // parts have no terminator of their own, so they are read with their lengths and while `url`
  // lives.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return last_error();
  if (parts.nScheme != INTERNET_SCHEME_HTTPS)
    return std::unexpected(std::string("Protocol not supported: only https addresses are used"));
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  // The query arrives in the extra part: "/a" and "?b=1" are joined to "/a?b=1".
  const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                            std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  Handle session(::WinHttpOpen(L"Tovra", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return last_error();
  const int connect_ms = static_cast<int>(request.connect_timeout.count());
  const int total_ms = static_cast<int>(request.total_timeout.count());
  ::WinHttpSetTimeouts(session.get(), connect_ms, connect_ms, total_ms, total_ms);
  Handle connection(::WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return last_error();
  Handle post(::WinHttpOpenRequest(connection.get(), L"POST", path.c_str(), nullptr,
                                   WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                   WINHTTP_FLAG_SECURE));
  if (!post) return last_error();
  // Redirects would carry the key elsewhere; the answer to this request is the answer.
  DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
  ::WinHttpSetOption(post.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects,
                     sizeof no_redirects);

  std::wstring headers;
  for (const auto& [name, value] : request.headers)
    headers += windows::wide_from_utf8(name) + L": " + windows::wide_from_utf8(value) + L"\r\n";
  // WinHTTP takes the length as a DWORD; without this check the cast below would cut a larger
  // size.
  if (request.body.size() > MAXDWORD) return std::unexpected(std::string("request too large"));
  const DWORD body_size = static_cast<DWORD>(request.body.size());
  if (!::WinHttpSendRequest(post.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                            const_cast<char*>(request.body.data()), body_size, body_size, 0))
    return last_error();
  if (!::WinHttpReceiveResponse(post.get(), nullptr)) return last_error();
  DWORD status = 0;
  DWORD status_size = sizeof status;
  // The number flag makes WinHTTP write a DWORD into `status` instead of text.
  if (!::WinHttpQueryHeaders(post.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                             WINHTTP_NO_HEADER_INDEX))
    return last_error();
  return static_cast<long>(status);
}

}  // namespace tovra::platform
