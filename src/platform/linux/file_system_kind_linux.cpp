#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>

#include "platform/file_system_kind.hpp"

namespace tovra::platform {
namespace {

// statfs(2) types of the kernel's own file systems. tmpfs and devtmpfs are not among them: /tmp
// holds users' real files.
constexpr std::array<unsigned long, 17> kPseudoTypes = {PROC_SUPER_MAGIC,
                                                        SYSFS_MAGIC,
                                                        DEBUGFS_MAGIC,
                                                        SECURITYFS_MAGIC,
                                                        CGROUP_SUPER_MAGIC,
                                                        CGROUP2_SUPER_MAGIC,
                                                        BPF_FS_MAGIC,
                                                        TRACEFS_MAGIC,
                                                        PSTOREFS_MAGIC,
                                                        DEVPTS_SUPER_MAGIC,
                                                        SELINUX_MAGIC,
                                                        SMACK_MAGIC,
                                                        0x62656570 /* configfs */,
                                                        0xde5e81e4 /* efivarfs */,
                                                        0x65735543 /* fusectl */,
                                                        0x19800202 /* mqueue */,
                                                        0x42494e4d /* binfmt_misc */};

}  // namespace

bool is_pseudo_file_system(const std::filesystem::path& folder) {
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return false;
  const auto type = static_cast<unsigned long>(info.f_type);
  return std::ranges::find(kPseudoTypes, type) != kPseudoTypes.end();
}

}  // namespace tovra::platform
