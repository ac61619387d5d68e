#include "framework/gtk/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "framework/application.hpp"
#include "framework/gtk/main_thread.hpp"
#include "platform/known_folders.hpp"

namespace tovra::framework::gtk {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kActivate = "activate\n";
constexpr std::string_view kDone = "ok\n";
constexpr guint kSocketTimeoutSeconds = 2;

std::string error_text(GError* error, std::string_view fallback) {
  std::string text = error != nullptr ? error->message : std::string(fallback);
  if (error != nullptr) g_error_free(error);
  return text;
}

// Reads one short line (without its line break) or what came before the peer stopped.
std::string read_line(GInputStream* in) {
  std::string line;
  char c = 0;
  while (line.size() < 64 && g_input_stream_read(in, &c, 1, nullptr, nullptr) == 1 && c != '\n')
    line += c;
  return line;
}

bool write_all(GOutputStream* out, std::string_view text) {
  return g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr);
}

// One later start, on the service's own thread. Only our own user may make us come forward.
gboolean on_later_start(GThreadedSocketService*, GSocketConnection* connection, GObject*,
                        gpointer data) {
  GSocket* socket = g_socket_connection_get_socket(connection);
  g_socket_set_timeout(socket, kSocketTimeoutSeconds);
  GCredentials* peer = g_socket_get_credentials(socket, nullptr);
  const bool same_user = peer != nullptr && g_credentials_get_unix_user(peer, nullptr) == getuid();
  if (peer != nullptr) g_object_unref(peer);
  if (!same_user) return TRUE;
  GIOStream* stream = G_IO_STREAM(connection);
  if (read_line(g_io_stream_get_input_stream(stream)) + "\n" != kActivate) return TRUE;
  post_to_main(*static_cast<std::function<void()>*>(data));
  write_all(g_io_stream_get_output_stream(stream), kDone);
  return TRUE;
}

// Asks the lock's holder to come forward; an error when it is not listening or does not answer.
std::expected<void, Error> ask_to_come_forward(const std::filesystem::path& socket_path) {
  GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, kSocketTimeoutSeconds);
  GError* error = nullptr;
  GSocketConnection* connection =
      g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, &error);
  g_object_unref(client);
  g_object_unref(address);
  if (connection == nullptr) return std::unexpected(error_text(error, "no connection"));
  GIOStream* stream = G_IO_STREAM(connection);
  const bool sent = write_all(g_io_stream_get_output_stream(stream), kActivate);
  const std::string answer = sent ? read_line(g_io_stream_get_input_stream(stream)) : "";
  g_object_unref(connection);
  if (answer + "\n" != kDone) return std::unexpected(std::string("no answer"));
  return {};
}

std::string hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

InstanceLock::InstanceLock(int lock_fd, std::filesystem::path socket_path)
    : lock_fd_(lock_fd), socket_path_(std::move(socket_path)) {}

InstanceLock::~InstanceLock() {
  if (service_ != nullptr) {
    // The listening socket closes once the cancelled accept has let go of the service.
    g_socket_service_stop(service_);
    g_object_unref(service_);
    std::error_code ec;
    std::filesystem::remove(socket_path_, ec);
  }
  close(lock_fd_);
}

std::expected<void, Error> InstanceLock::listen(std::function<void()> on_activate) {
  // Only a dead holder leaves a socket behind: the lock is ours now.
  std::error_code ec;
  std::filesystem::remove(socket_path_, ec);
  GSocketService* service = g_threaded_socket_service_new(1);
  GSocketAddress* address = g_unix_socket_address_new(socket_path_.c_str());
  GError* error = nullptr;
  const bool added =
      g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(address);
  if (!added) {
    g_object_unref(service);
    return std::unexpected("cannot listen on " + socket_path_.string() + ": " +
                           error_text(error, "unknown error"));
  }
  g_signal_connect_data(
      service, "run", G_CALLBACK(on_later_start), new std::function<void()>(std::move(on_activate)),
      [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
      static_cast<GConnectFlags>(0));
  g_socket_service_start(service);
  service_ = service;
  return {};
}

InstanceClaim claim_instance(const std::filesystem::path& folder, const std::string& name,
                             bool activate, std::function<void()> on_activate,
                             std::chrono::milliseconds wait) {
  InstanceClaim claim;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const auto lock_path = folder / (name + ".lock");
  const auto socket_path = folder / (name + ".sock");
  const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    claim.problem = "cannot open " + lock_path.string() + ": " + std::strerror(errno);
    return claim;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    // The system lets the lock go with its holder, however that ends.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      claim.lock = std::make_unique<InstanceLock>(fd, socket_path);
      if (auto listening = claim.lock->listen(std::move(on_activate)); !listening)
        claim.problem = listening.error();
      return claim;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      claim.problem = "cannot lock " + lock_path.string() + ": " + std::strerror(errno);
      close(fd);
      return claim;
    }
    if (!activate) break;
    auto asked = ask_to_come_forward(socket_path);
    if (asked) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      claim.problem = "the running instance did not answer: " + asked.error();
      break;
    }
    // The holder may be starting up, or going away and leaving the lock to us.
    std::this_thread::sleep_for(100ms);
  }
  close(fd);
  claim.another_runs = true;
  return claim;
}

std::expected<InstancePlace, Error> instance_place(std::string_view identifier,
                                                   std::string_view display) {
  const auto data = platform::local_app_data_folder();
  InstancePlace place;
  // The runtime folder is the user's own and private; the data folder is the home's.
  std::error_code ec;
  if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime != nullptr &&
                                                         g_path_is_absolute(runtime) &&
                                                         std::filesystem::is_directory(runtime, ec))
    place.folder = runtime;
  else if (data)
    place.folder = *data / std::string(identifier);
  else
    return std::unexpected(
        std::string("neither a runtime nor a data folder for the instance lock"));
  const std::string home =
      data ? std::filesystem::weakly_canonical(*data, ec).string() : std::string();
  // The page table's string hash, good enough to tell displays and homes apart in a file name.
  place.name =
      std::string(identifier) + "-" + hex(asset_key_hash(std::string(display) + "\n" + home, 0));
  return place;
}

}  // namespace tovra::framework::gtk
