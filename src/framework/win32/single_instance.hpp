#pragma once
// One running program per user and session: the first start creates a named mutex and keeps it
// for as long as it runs; a later start finds the mutex there and asks the first, through its
// loop window (titled with the same name), to come forward.
#include <windows.h>

#include <chrono>
#include <string>
#include <string_view>

#include "framework/app.hpp"

namespace tovra::framework::win32 {

// The name of the claim of application `identifier` for this user in this session.
std::wstring instance_name(std::string_view identifier);

struct InstanceClaim {
  HANDLE mutex = nullptr;     // held: this start is the first (kept open for the process's life)
  bool another_runs = false;  // a running instance holds the claim
  // Why the holder did not answer (another_runs), or why nothing could be claimed (neither);
  // empty when all went well.
  Error problem;
};

// Claims `name`. A later start asks the holder to come forward when `activate` is set, trying for
// at most `wait` (the holder may be between taking the claim and making its loop window).
InstanceClaim claim_instance(const std::wstring& name, bool activate,
                             std::chrono::milliseconds wait = std::chrono::seconds(10));

}  // namespace tovra::framework::win32
