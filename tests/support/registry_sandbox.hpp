#pragma once
// Keeps the registry a test sees apart from the machine's. On Windows HKCU and HKLM are redirected
// to a private key for the life of the object (holding the standard Run keys, as a fresh registry
// does) and the key is removed afterwards; sandboxes made while one exists share it. The
// file-backed registry elsewhere already follows the isolated data folder, so there it does
// nothing.
namespace tovra::testing {

class RegistrySandbox {
 public:
  RegistrySandbox();
  ~RegistrySandbox();
  RegistrySandbox(const RegistrySandbox&) = delete;
  RegistrySandbox& operator=(const RegistrySandbox&) = delete;
};

// Whether the Windows services are the stand-ins that answer from files of the data folder
// (registry.json, indirect_strings.json), which a test can fill from a recorded machine; false on
// Windows, where they are the system's own.
bool windows_services_are_stand_ins();

// Whether the tests run under wine rather than on the system they were built for.
bool running_under_wine();

}  // namespace tovra::testing
