#pragma once
// How an asynchronous command runs its body: in its own task, or as one job on the blocking pool
// that the task awaits; and how a body's outcome becomes the page's answer.
#include <expected>
#include <string>

#include "core/json.hpp"
#include "framework/async.hpp"
#include "framework/call.hpp"

namespace tovra::shell {

// A body's outcome: the value to answer, or the error text the page is rejected with.
using Answer = std::expected<json::Ordered, std::string>;

enum class RunKind { AtOnce, PoolJob, InTask };
std::string_view run_kind_name(RunKind kind);

// Runs `body` (returning Answer) as one job on the blocking pool. A job that throws answers the
// runtime's job-failure text. Pass a named job, never a temporary (see run_blocking).
template <typename F>
framework::Task<Answer> pool_job(F& body) {
  auto outcome = co_await framework::run_blocking(body);
  if (!outcome) co_return std::unexpected(outcome.error());
  co_return std::move(*outcome);
}

// Resolves with the value's compact JSON or rejects with the error text.
void respond(framework::Responder& responder, const Answer& answer);

}  // namespace tovra::shell
