#pragma once
// One call of a named command from a page, and the one-shot way to answer it.
#include <atomic>
#include <memory>
#include <string>

#include "core/json.hpp"
#include "framework/app.hpp"

namespace tovra::framework {

// Where the answer goes. The backend resolves or rejects the page's promise.
class Responder {
 public:
  virtual ~Responder() = default;
  // `json_text` is the compact JSON of the value the page's promise resolves with.
  virtual void resolve(std::string json_text) = 0;
  // The page's promise is rejected with `error` as a JSON string.
  virtual void reject(std::string error) = 0;
};

// Wraps a responder so that only the first answer counts, whatever the caller does.
class OnceResponder final : public Responder {
 public:
  explicit OnceResponder(std::shared_ptr<Responder> inner) : inner_(std::move(inner)) {}
  void resolve(std::string json_text) override {
    if (!answered_.exchange(true)) inner_->resolve(std::move(json_text));
  }
  void reject(std::string error) override {
    if (!answered_.exchange(true)) inner_->reject(std::move(error));
  }

 private:
  std::shared_ptr<Responder> inner_;
  std::atomic<bool> answered_{false};
};

struct Call {
  std::string command;
  // The page's arguments: an object keyed in camelCase, or null when none were sent.
  json::Value args;
  std::string window_label;
  std::shared_ptr<App> app;
  std::shared_ptr<Responder> responder;
};

// The framework's own texts for calls that never reach a command body.
std::string command_not_found_text(std::string_view command);
std::string not_allowed_text(std::string_view command);

}  // namespace tovra::framework
