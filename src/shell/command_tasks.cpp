#include "shell/command_tasks.hpp"

namespace tovra::shell {

std::string_view run_kind_name(RunKind kind) {
  switch (kind) {
    case RunKind::AtOnce:
      return "at-once";
    case RunKind::PoolJob:
      return "pool-job";
    case RunKind::InTask:
      return "in-task";
  }
  return "";
}

void respond(framework::Responder& responder, const Answer& answer) {
  if (answer) {
    responder.resolve(json::dump_compact(*answer));
  } else {
    responder.reject(answer.error());
  }
}

}  // namespace tovra::shell
