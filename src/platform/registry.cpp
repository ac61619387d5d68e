#include "platform/registry.hpp"

namespace tovra::platform {

RegistryValue RegistryValue::of_string(std::string text) {
  return RegistryValue(RegistryValueType::String, std::move(text));
}
RegistryValue RegistryValue::of_expand_string(std::string text) {
  return RegistryValue(RegistryValueType::ExpandString, std::move(text));
}
RegistryValue RegistryValue::of_multi_string(std::vector<std::string> items) {
  return RegistryValue(RegistryValueType::MultiString, std::move(items));
}
RegistryValue RegistryValue::of_dword(std::uint32_t number) {
  return RegistryValue(RegistryValueType::Dword, number);
}
RegistryValue RegistryValue::of_dword_big_endian(std::uint32_t number) {
  return RegistryValue(RegistryValueType::DwordBigEndian, number);
}
RegistryValue RegistryValue::of_qword(std::uint64_t number) {
  return RegistryValue(RegistryValueType::Qword, number);
}
RegistryValue RegistryValue::of_binary(std::vector<std::uint8_t> bytes) {
  return RegistryValue(RegistryValueType::Binary, std::move(bytes));
}

std::optional<std::string> RegistryValue::text() const {
  if (type_ != RegistryValueType::String && type_ != RegistryValueType::ExpandString) {
    return std::nullopt;
  }
  return std::get<std::string>(data_);
}

std::optional<std::vector<std::string>> RegistryValue::strings() const {
  if (type_ != RegistryValueType::MultiString) return std::nullopt;
  return std::get<std::vector<std::string>>(data_);
}

std::optional<std::uint32_t> RegistryValue::dword() const {
  if (type_ != RegistryValueType::Dword) return std::nullopt;
  return std::get<std::uint32_t>(data_);
}

std::optional<std::uint32_t> RegistryValue::dword_big_endian() const {
  if (type_ != RegistryValueType::DwordBigEndian) return std::nullopt;
  return std::get<std::uint32_t>(data_);
}

std::optional<std::uint64_t> RegistryValue::qword() const {
  if (type_ != RegistryValueType::Qword) return std::nullopt;
  return std::get<std::uint64_t>(data_);
}

std::optional<std::vector<std::uint8_t>> RegistryValue::bytes() const {
  if (type_ != RegistryValueType::Binary) return std::nullopt;
  return std::get<std::vector<std::uint8_t>>(data_);
}

RegistryError registry_error(long code) {
  switch (code) {
    case kErrorFileNotFound:
      return {code, "The system cannot find the file specified."};
    case kErrorAccessDenied:
      return {code, "Access is denied."};
    case kErrorInvalidParameter:
      return {code, "The parameter is incorrect."};
    case kErrorRegistryIoFailed:
      return {code, "An I/O operation initiated by the registry failed unrecoverably."};
    case kErrorKeyDeleted:
      return {code,
              "Illegal operation attempted on a registry key that has been marked for deletion."};
    default:
      return {code, "Registry error " + std::to_string(code) + "."};
  }
}

}  // namespace tovra::platform
