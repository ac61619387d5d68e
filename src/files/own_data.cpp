#include "files/own_data.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "core/text_case.hpp"
#include "platform/folder_listing.hpp"
#include "platform/own_folders.hpp"
#include "platform/utf8_path.hpp"

namespace tovra::files {
namespace {

namespace fs = std::filesystem;

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// A path as the comparison takes it: lower case, every separator a "/".
std::string path_key(std::string_view path) {
  std::string key = text::to_lower(path);
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

// The same for a folder, without trailing separators but for a root.
std::string folder_key(std::string_view folder) {
  std::string key = path_key(folder);
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

// `path` from path_key, `key` from folder_key.
bool key_holds(std::string_view path, std::string_view key) {
  if (key.empty() || !path.starts_with(key)) return false;
  return path.size() == key.size() || key.back() == '/' || path[key.size()] == '/';
}

std::vector<std::string> keys_of(const std::vector<std::string>& folders) {
  std::vector<std::string> keys;
  for (const auto& folder : folders)
    if (auto key = folder_key(folder); !key.empty()) keys.push_back(std::move(key));
  return keys;
}

std::string path_text(const fs::path& path) {
  return text::decode_utf8_lossy(platform::utf8_from_path(path));
}

// `path` as the system reaches it: its folder resolved through links and "..", the last step
// kept as written.
fs::path resolved_entry(const fs::path& path) {
  std::string written = platform::utf8_from_path(path);
  while (written.size() > 1 && is_separator(written.back())) written.pop_back();
  const fs::path entry = platform::path_from_utf8(written);
  const auto name = entry.filename();
  if (name.empty() || name == "." || name == "..") return platform::resolve_links(entry);
  return platform::resolve_links(entry.parent_path()) / name;
}

}  // namespace

bool lies_below(std::string_view path, std::string_view folder) {
  return key_holds(path_key(path), folder_key(folder));
}

void retain_files_not_below(std::vector<FileInfo>& files, const std::vector<std::string>& folders) {
  const auto keys = keys_of(folders);
  if (keys.empty()) return;
  std::erase_if(files, [&](const FileInfo& file) {
    const std::string path = path_key(file.path);
    return std::any_of(keys.begin(), keys.end(),
                       [&](const std::string& key) { return key_holds(path, key); });
  });
}

OwnData::OwnData() : OwnData(platform::own_data_folders()) {}

OwnData::OwnData(const std::vector<fs::path>& folders) {
  for (const auto& folder : folders) {
    add(folder);
    add(folder.lexically_normal());
    const auto resolved = platform::resolve_links(folder);
    add(resolved);
    resolved_.push_back(resolved);
  }
}

void OwnData::add(const fs::path& form) {
  auto text = path_text(form);
  if (text.empty() || std::find(texts_.begin(), texts_.end(), text) != texts_.end()) return;
  keys_.push_back(folder_key(text));
  texts_.push_back(std::move(text));
}

OwnData OwnData::reached_through(const std::vector<std::string>& walked) const {
  OwnData out = *this;
  for (const auto& written : walked) {
    const fs::path top = platform::path_from_utf8(written);
    if (written.empty()) continue;
    const auto resolved_top = platform::resolve_links(top);
    for (const auto& folder : resolved_) {
      const auto inside = folder.lexically_relative(resolved_top);
      if (inside.empty() || *inside.begin() == "..") continue;
      out.add(inside == "." ? top : top / inside);
    }
  }
  return out;
}

bool OwnData::holds(std::string_view path) const {
  const std::string key = path_key(path);
  return std::any_of(keys_.begin(), keys_.end(),
                     [&](const std::string& folder) { return key_holds(key, folder); });
}

bool OwnData::reached_by_removal(const fs::path& path) const {
  const std::string entry = folder_key(path_text(resolved_entry(path)));
  return std::any_of(keys_.begin(), keys_.end(), [&](const std::string& folder) {
    return key_holds(entry, folder) || key_holds(folder, entry);
  });
}

void OwnData::leave_out(std::vector<FileInfo>& files) const {
  retain_files_not_below(files, texts_);
}

}  // namespace tovra::files
