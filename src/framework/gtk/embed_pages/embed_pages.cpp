// Build tool: compresses every file of a page build with Brotli and writes a C++ source holding
// them as a perfect-hash table (framework::EmbeddedAssets).
//   tovra_embed_pages <folder> <output.cpp> <namespace> <function> <header>
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/application.hpp"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string key;
  std::vector<std::uint8_t> stored;
  std::size_t size = 0;
};

std::vector<std::uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), bytes.data(), &size, out.data()))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

// Smallest power-of-two table of at least twice the entries, and the first seed that puts every
// key in a slot of its own; a table that no seed of a generous budget fits is doubled.
std::pair<std::uint64_t, std::vector<std::int32_t>> perfect_hash(
    const std::vector<Entry>& entries) {
  constexpr std::uint64_t kSeedsPerSize = 1 << 16;
  std::size_t size = 1;
  while (size < entries.size() * 2) size *= 2;
  for (std::uint64_t seed = 0;; ++seed) {
    if (seed == kSeedsPerSize) {
      seed = 0;
      size *= 2;
    }
    std::vector<std::int32_t> slots(size, -1);
    bool clash = false;
    for (std::size_t i = 0; i < entries.size() && !clash; ++i) {
      auto& slot = slots[tovra::framework::asset_key_hash(entries[i].key, seed) % size];
      clash = slot != -1;
      slot = static_cast<std::int32_t>(i);
    }
    if (!clash) return {seed, slots};
  }
}

std::string escaped(const std::string& key) {
  std::string out;
  for (const char c : key) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs("usage: tovra_embed_pages <folder> <output.cpp> <namespace> <function> <header>\n",
               stderr);
    return 2;
  }
  const fs::path root = argv[1];
  std::vector<Entry> entries;
  try {
    std::set<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(root))
      if (item.is_regular_file()) files.insert(item.path());
    for (const auto& file : files) {
      const auto bytes = read_all(file);
      entries.push_back(
          {"/" + fs::relative(file, root).generic_string(), compress(bytes), bytes.size()});
    }
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "tovra_embed_pages: %s\n", ex.what());
    return 1;
  }

  std::ostringstream out;
  out << "// Generated from " << root.generic_string() << " by tovra_embed_pages; do not edit.\n"
      << "#include <cstdint>\n\n#include \"" << argv[5] << "\"\n\nnamespace " << argv[3] << " {\n";
  if (entries.empty()) {
    out << "\ntovra::framework::EmbeddedAssets " << argv[4] << "() { return {}; }\n";
  } else {
    const auto [seed, slots] = perfect_hash(entries);
    out << "namespace {\n\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      out << "// " << entries[i].key << "\nconstexpr std::uint8_t kAsset" << i << "[] = {";
      for (std::size_t b = 0; b < entries[i].stored.size(); ++b)
        out << (b % 24 == 0 ? "\n" : "") << static_cast<int>(entries[i].stored[b]) << ',';
      out << "};\n\n";
    }
    out << "constexpr tovra::framework::EmbeddedAsset kEntries[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i)
      out << "    {\"" << escaped(entries[i].key) << "\", kAsset" << i << ", " << entries[i].size
          << "},\n";
    out << "};\n\nconstexpr std::int32_t kSlots[] = {";
    for (const auto slot : slots) out << slot << ',';
    out << "};\n\n}  // namespace\n\ntovra::framework::EmbeddedAssets " << argv[4]
        << "() {\n  return {kEntries, kSlots, " << seed << "u};\n}\n";
  }
  out << "\n}  // namespace " << argv[3] << "\n";

  const fs::path output = argv[2];
  fs::create_directories(output.parent_path());
  std::ofstream(output, std::ios::binary) << out.str();
  return 0;
}
