#pragma once
// The Windows registry, shaped after the Win32 calls (RegCreateKeyEx, RegOpenKeyEx, RegSetValueEx,
// RegQueryValueEx, RegDeleteValue, RegEnumKeyEx, RegEnumValue, RegDeleteKey, RegDeleteTree).
// Key paths use backslashes; key and value names compare without regard to case and keep the case
// they were created with. Texts are UTF-8 here whatever the backend stores.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovra::platform {

enum class RegistryHive { CurrentUser, LocalMachine };

// The numbers are the Win32 REG_* type codes.
enum class RegistryValueType : std::uint32_t {
  String = 1,          // REG_SZ
  ExpandString = 2,    // REG_EXPAND_SZ (held unexpanded; see expand_environment_strings)
  Binary = 3,          // REG_BINARY
  Dword = 4,           // REG_DWORD
  DwordBigEndian = 5,  // REG_DWORD_BIG_ENDIAN (held here as the number it stands for)
  MultiString = 7,     // REG_MULTI_SZ
  Qword = 11,          // REG_QWORD
};

class RegistryValue {
 public:
  static RegistryValue of_string(std::string text);
  static RegistryValue of_expand_string(std::string text);
  static RegistryValue of_multi_string(std::vector<std::string> items);
  static RegistryValue of_dword(std::uint32_t number);
  static RegistryValue of_dword_big_endian(std::uint32_t number);
  static RegistryValue of_qword(std::uint64_t number);
  static RegistryValue of_binary(std::vector<std::uint8_t> bytes);

  RegistryValueType type() const { return type_; }
  // Each accessor answers only for its own types: text() for REG_SZ and REG_EXPAND_SZ.
  std::optional<std::string> text() const;
  std::optional<std::vector<std::string>> strings() const;
  std::optional<std::uint32_t> dword() const;
  std::optional<std::uint32_t> dword_big_endian() const;
  std::optional<std::uint64_t> qword() const;
  std::optional<std::vector<std::uint8_t>> bytes() const;

  bool operator==(const RegistryValue&) const = default;

 private:
  using Data = std::variant<std::string, std::vector<std::string>, std::uint32_t, std::uint64_t,
                            std::vector<std::uint8_t>>;
  RegistryValue(RegistryValueType type, Data data) : type_(type), data_(std::move(data)) {}
  RegistryValueType type_;
  Data data_;
};

struct RegistryNamedValue {
  std::string name;
  RegistryValue value;
};

// Win32 system error codes, as the registry calls return them.
inline constexpr long kErrorFileNotFound = 2;         // key or value missing
inline constexpr long kErrorAccessDenied = 5;         // read-only key written, key with subkeys
inline constexpr long kErrorInvalidParameter = 87;    // bad path, name or text
inline constexpr long kErrorRegistryIoFailed = 1016;  // the registry store cannot be read/written
inline constexpr long kErrorKeyDeleted = 1018;        // the open key was deleted meanwhile

struct RegistryError {
  long code = 0;
  std::string message;  // the system's description of `code`
};

template <typename T>
using RegistryResult = std::expected<T, RegistryError>;

enum class RegistryAccess { Read, Write, ReadWrite };

// An open key. Cheap to copy; closing is implicit.
class RegistryKey {
 public:
  // Opens an existing key; a missing key fails with kErrorFileNotFound, one the user may not read
  // (or one below it) with kErrorAccessDenied. An empty path is the hive.
  static RegistryResult<RegistryKey> open(RegistryHive hive, std::string_view path,
                                          RegistryAccess access = RegistryAccess::Read);
  // Opens the key, creating it and every missing key above it; read and write access.
  static RegistryResult<RegistryKey> create(RegistryHive hive, std::string_view path);

  // The empty name is the key's default value.
  RegistryResult<void> set_value(std::string_view name, const RegistryValue& value) const;
  RegistryResult<RegistryValue> get_value(std::string_view name) const;
  RegistryResult<void> delete_value(std::string_view name) const;

  // Subkeys in the registry's order (by name, without regard to case); values in creation order.
  RegistryResult<std::vector<std::string>> subkey_names() const;
  RegistryResult<std::vector<RegistryNamedValue>> values() const;

  // Deletes the subkey at relative path `path`, which must have no subkeys (else access denied).
  RegistryResult<void> delete_subkey(std::string_view path) const;
  // Deletes the subkey at relative path `path` with everything below it; an empty path deletes this
  // key's subkeys and values but keeps the key.
  RegistryResult<void> delete_tree(std::string_view path) const;

  // What an open key holds; each backend defines it (a file-tree path here, an HKEY on Windows).
  struct State;

 private:
  explicit RegistryKey(std::shared_ptr<const State> state) : state_(std::move(state)) {}
  std::shared_ptr<const State> state_;
};

// The system's description of a registry error code.
RegistryError registry_error(long code);

}  // namespace tovra::platform
