// The registry through the Reg* calls, always in the 64-bit view (the 32-bit programs' keys are
// read where that view shows them, under WOW6432Node). Paths and texts are checked here the same
// way on every backend, so a malformed path is refused before the system could read it otherwise.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "core/text.hpp"
#include "platform/registry.hpp"
#include "platform/windows/wide_text.hpp"

namespace tovra::platform {

namespace {

class KeyHandle {
 public:
  explicit KeyHandle(HKEY key) : key_(key) {}
  ~KeyHandle() { ::RegCloseKey(key_); }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_;
};

}  // namespace

struct RegistryKey::State {
  std::shared_ptr<KeyHandle> key;
  RegistryAccess access;
};

namespace {

constexpr REGSAM kView = KEY_WOW64_64KEY;

std::unexpected<RegistryError> fail(long code) {
  return std::unexpected(registry_error(code));
}

bool valid_utf8(std::string_view text) {
  return text::decode_utf8_lossy(text) == text;
}

// The same rules as every backend: no empty part, no leading or trailing backslash, valid UTF-8.
bool valid_path(std::string_view path) {
  if (path.empty()) return true;
  if (!valid_utf8(path) || path.find('\0') != std::string_view::npos) return false;
  if (path.front() == '\\' || path.back() == '\\') return false;
  return path.find("\\\\") == std::string_view::npos;
}

bool valid_name(std::string_view name) {
  return valid_utf8(name) && name.find('\0') == std::string_view::npos;
}

HKEY hive_key(RegistryHive hive) {
  return hive == RegistryHive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

REGSAM rights(RegistryAccess access) {
  switch (access) {
    case RegistryAccess::Read:
      return KEY_READ;
    case RegistryAccess::Write:
      return KEY_WRITE;
    case RegistryAccess::ReadWrite:
      break;
  }
  return KEY_READ | KEY_WRITE;
}

bool may_read(RegistryAccess access) {
  return access != RegistryAccess::Write;
}
bool may_write(RegistryAccess access) {
  return access != RegistryAccess::Read;
}

// ---- value data ------------------------------------------------------------------------------

std::vector<std::uint8_t> bytes_of_wide(const std::wstring& wide) {
  std::vector<std::uint8_t> bytes(wide.size() * sizeof(wchar_t));
  if (!wide.empty()) std::memcpy(bytes.data(), wide.data(), bytes.size());
  return bytes;
}

std::wstring wide_of_bytes(const std::vector<std::uint8_t>& bytes) {
  std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
  if (!wide.empty()) std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
  return wide;
}

std::vector<std::uint8_t> little_endian(std::uint64_t number, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(number >> (8 * i));
  return bytes;
}

std::uint64_t number_of(const std::vector<std::uint8_t>& bytes, std::size_t size, bool big) {
  std::uint64_t number = 0;
  // Shorter data than the type holds reads as if padded with zero bytes at the high end.
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t at = big ? i : size - 1 - i;
    number = (number << 8) | (at < bytes.size() ? bytes[at] : 0);
  }
  return number;
}

// The data the system stores for `value`. Each text of a REG_MULTI_SZ ends with a zero and the
// list with one more, so that an empty item survives the trip (the system's own readers stop at
// the first empty one).
std::vector<std::uint8_t> data_of(const RegistryValue& value) {
  switch (value.type()) {
    case RegistryValueType::String:
    case RegistryValueType::ExpandString: {
      auto wide = windows::wide_from_utf8(*value.text());
      wide.push_back(L'\0');
      return bytes_of_wide(wide);
    }
    case RegistryValueType::MultiString: {
      std::wstring wide;
      const auto items = value.strings();
      for (const auto& item : *items) {
        wide += windows::wide_from_utf8(item);
        wide.push_back(L'\0');
      }
      wide.push_back(L'\0');
      return bytes_of_wide(wide);
    }
    case RegistryValueType::Dword:
      return little_endian(*value.dword(), 4);
    case RegistryValueType::DwordBigEndian: {
      auto bytes = little_endian(*value.dword_big_endian(), 4);
      std::reverse(bytes.begin(), bytes.end());
      return bytes;
    }
    case RegistryValueType::Qword:
      return little_endian(*value.qword(), 8);
    case RegistryValueType::Binary:
      return *value.bytes();
  }
  return {};
}

// The data less its closing zero, which whoever wrote it may have left out. Zeros within stay,
// as the system stores them; readers of such values decide what they mean.
std::string text_of(const std::vector<std::uint8_t>& data) {
  auto wide = wide_of_bytes(data);
  if (!wide.empty() && wide.back() == L'\0') wide.pop_back();
  return windows::utf8_from_wide(wide);
}

std::vector<std::string> strings_of(const std::vector<std::uint8_t>& data) {
  auto wide = wide_of_bytes(data);
  // The list's own closing zero; a list written without it reads the same.
  if (!wide.empty() && wide.back() == L'\0') wide.pop_back();
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start < wide.size()) {
    auto end = wide.find(L'\0', start);
    if (end == std::wstring::npos) end = wide.size();
    items.push_back(windows::utf8_from_wide(std::wstring_view(wide).substr(start, end - start)));
    start = end + 1;
  }
  return items;
}

// Types this program does not write (REG_NONE, REG_LINK, resource lists) read as their bytes.
RegistryValue value_of(DWORD type, const std::vector<std::uint8_t>& data) {
  switch (type) {
    case REG_SZ:
      return RegistryValue::of_string(text_of(data));
    case REG_EXPAND_SZ:
      return RegistryValue::of_expand_string(text_of(data));
    case REG_MULTI_SZ:
      return RegistryValue::of_multi_string(strings_of(data));
    case REG_DWORD:
      return RegistryValue::of_dword(static_cast<std::uint32_t>(number_of(data, 4, false)));
    case REG_DWORD_BIG_ENDIAN:
      return RegistryValue::of_dword_big_endian(
          static_cast<std::uint32_t>(number_of(data, 4, true)));
    case REG_QWORD:
      return RegistryValue::of_qword(number_of(data, 8, false));
    default:
      return RegistryValue::of_binary(data);
  }
}

RegistryResult<RegistryValue> read_value(HKEY key, const std::wstring& name) {
  std::vector<std::uint8_t> data(256);
  for (;;) {
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(data.size());
    const LSTATUS status =
        ::RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      // The value grew between two reads, or the first buffer was small.
      data.resize(std::max<std::size_t>(size, data.size() * 2));
      continue;
    }
    if (status != ERROR_SUCCESS) return fail(status);
    data.resize(size);
    return value_of(type, data);
  }
}

RegistryResult<RegistryKey::State> open_below(HKEY parent, std::string_view path,
                                              RegistryAccess access) {
  if (!valid_path(path)) return fail(kErrorInvalidParameter);
  HKEY key = nullptr;
  const LSTATUS status = ::RegOpenKeyExW(parent, windows::wide_from_utf8(path).c_str(), 0,
                                         rights(access) | kView, &key);
  if (status != ERROR_SUCCESS) return fail(status);
  return RegistryKey::State{std::make_shared<KeyHandle>(key), access};
}

}  // namespace

RegistryResult<RegistryKey> RegistryKey::open(RegistryHive hive, std::string_view path,
                                              RegistryAccess access) {
  auto state = open_below(hive_key(hive), path, access);
  if (!state) return std::unexpected(state.error());
  return RegistryKey(std::make_shared<const State>(std::move(*state)));
}

RegistryResult<RegistryKey> RegistryKey::create(RegistryHive hive, std::string_view path) {
  if (!valid_path(path)) return fail(kErrorInvalidParameter);
  HKEY key = nullptr;
  const LSTATUS status = ::RegCreateKeyExW(hive_key(hive), windows::wide_from_utf8(path).c_str(), 0,
                                           nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_READ | KEY_WRITE | kView, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return fail(status);
  return RegistryKey(std::make_shared<const State>(
      State{std::make_shared<KeyHandle>(key), RegistryAccess::ReadWrite}));
}

RegistryResult<void> RegistryKey::set_value(std::string_view name,
                                            const RegistryValue& value) const {
  if (!may_write(state_->access)) return fail(kErrorAccessDenied);
  if (!valid_name(name)) return fail(kErrorInvalidParameter);
  const auto text = value.text();
  if (text && !valid_utf8(*text)) return fail(kErrorInvalidParameter);
  const auto items = value.strings();
  if (items &&
      !std::ranges::all_of(*items, [](const std::string& item) { return valid_name(item); }))
    return fail(kErrorInvalidParameter);
  const auto data = data_of(value);
  const LSTATUS status = ::RegSetValueExW(state_->key->get(), windows::wide_from_utf8(name).c_str(),
                                          0, static_cast<DWORD>(value.type()), data.data(),
                                          static_cast<DWORD>(data.size()));
  if (status != ERROR_SUCCESS) return fail(status);
  return {};
}

RegistryResult<RegistryValue> RegistryKey::get_value(std::string_view name) const {
  if (!may_read(state_->access)) return fail(kErrorAccessDenied);
  if (!valid_name(name)) return fail(kErrorInvalidParameter);
  return read_value(state_->key->get(), windows::wide_from_utf8(name));
}

RegistryResult<void> RegistryKey::delete_value(std::string_view name) const {
  if (!may_write(state_->access)) return fail(kErrorAccessDenied);
  if (!valid_name(name)) return fail(kErrorInvalidParameter);
  const LSTATUS status =
      ::RegDeleteValueW(state_->key->get(), windows::wide_from_utf8(name).c_str());
  if (status != ERROR_SUCCESS) return fail(status);
  return {};
}

RegistryResult<std::vector<std::string>> RegistryKey::subkey_names() const {
  if (!may_read(state_->access)) return fail(kErrorAccessDenied);
  std::vector<std::string> names;
  // Key names are at most 255 characters.
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(std::size(name));
    const LSTATUS status = ::RegEnumKeyExW(state_->key->get(), index, name, &length, nullptr,
                                           nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return fail(status);
    names.push_back(windows::utf8_from_wide(std::wstring_view(name, length)));
  }
  return names;
}

RegistryResult<std::vector<RegistryNamedValue>> RegistryKey::values() const {
  if (!may_read(state_->access)) return fail(kErrorAccessDenied);
  const HKEY key = state_->key->get();
  DWORD longest_name = 0;
  if (const LSTATUS status =
          ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &longest_name, nullptr, nullptr, nullptr);
      status != ERROR_SUCCESS) {
    return fail(status);
  }
  std::vector<RegistryNamedValue> values;
  std::wstring name(longest_name + 1, L'\0');
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(name.size());
    const LSTATUS status =
        ::RegEnumValueW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_MORE_DATA) {
      // A longer name was added meanwhile: ask again with room for the longest a name can be.
      name.resize(16384);
      --index;
      continue;
    }
    if (status != ERROR_SUCCESS) return fail(status);
    const std::wstring value_name(name.data(), length);
    auto value = read_value(key, value_name);
    // A value deleted between listing and reading is simply not there any more.
    if (!value && value.error().code == kErrorFileNotFound) continue;
    if (!value) return std::unexpected(value.error());
    values.push_back({windows::utf8_from_wide(value_name), std::move(*value)});
  }
  return values;
}

RegistryResult<void> RegistryKey::delete_subkey(std::string_view path) const {
  if (!may_write(state_->access)) return fail(kErrorAccessDenied);
  if (path.empty() || !valid_path(path)) return fail(kErrorInvalidParameter);
  const LSTATUS status =
      ::RegDeleteKeyExW(state_->key->get(), windows::wide_from_utf8(path).c_str(), kView, 0);
  if (status != ERROR_SUCCESS) return fail(status);
  return {};
}

RegistryResult<void> RegistryKey::delete_tree(std::string_view path) const {
  if (!may_write(state_->access)) return fail(kErrorAccessDenied);
  if (!valid_path(path)) return fail(kErrorInvalidParameter);
  if (path.empty()) {
    const LSTATUS status = ::RegDeleteTreeW(state_->key->get(), nullptr);
    if (status != ERROR_SUCCESS) return fail(status);
    return {};
  }
  // Opened in the 64-bit view first, since RegDeleteTree takes the view from the key it is given.
  HKEY key = nullptr;
  LSTATUS status = ::RegOpenKeyExW(state_->key->get(), windows::wide_from_utf8(path).c_str(), 0,
                                   KEY_READ | KEY_WRITE | DELETE | kView, &key);
  if (status != ERROR_SUCCESS) return fail(status);
  status = ::RegDeleteTreeW(key, nullptr);
  ::RegCloseKey(key);
  if (status != ERROR_SUCCESS) return fail(status);
  status = ::RegDeleteKeyExW(state_->key->get(), windows::wide_from_utf8(path).c_str(), kView, 0);
  if (status != ERROR_SUCCESS) return fail(status);
  return {};
}

}  // namespace tovra::platform
