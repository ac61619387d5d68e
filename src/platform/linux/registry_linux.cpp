// The registry stand-in: one JSON file, <local app data>/Tovra/registry.json, or the file that
// TOVRA_REGISTRY_FILE names (diagnostics read a recorded registry that way). Every change is a
// load-change-write under a process mutex plus an flock on a lock file, written to a temporary
// file and renamed over the old one, so writers in several threads and processes lose nothing.
// Reads share one parsed copy of the file until the file changes.
// A key marked "unreadable": true in the file stands for one the user may not open.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/json.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "platform/file_replace.hpp"
#include "platform/known_folders.hpp"
#include "platform/linux/file_version.hpp"
#include "platform/own_folders.hpp"
#include "platform/registry.hpp"
#include "platform/stored_file.hpp"

namespace tovra::platform {

// What an open key remembers: a place in the registry, not a pointer into a tree. Each operation
// resolves the path afresh in the tree it has just obtained, so a handle survives rewrites of the
// file, and a key deleted meanwhile is noticed. An empty path is the hive itself.
struct RegistryKey::State {
  RegistryHive hive;
  std::vector<std::string> path;
  RegistryAccess access;
};

namespace {

using Json = nlohmann::ordered_json;

// The stand-in holds a few thousand keys at most; a file far beyond that is not one we wrote.
constexpr std::uint64_t kMaxRegistryFileBytes = 64ull << 20;

// Values and subkeys keep the order they were added in. Names within either list are unique when
// ASCII case is ignored: the reader rejects duplicates, and create and set_value search before
// they append.
struct Node {
  std::string name;
  std::vector<RegistryNamedValue> values;
  std::vector<Node> subkeys;
  // Tested when a key is opened or created, not again when an open key is used. It is written back
  // with the key, so a rewrite of the file keeps the mark.
  bool unreadable = false;
};

// The two root nodes have no name of their own; in the file, the member that holds each one names
// it.
struct Tree {
  Node current_user;
  Node local_machine;
  Node& hive(RegistryHive hive) {
    return hive == RegistryHive::CurrentUser ? current_user : local_machine;
  }
  const Node& hive(RegistryHive hive) const {
    return hive == RegistryHive::CurrentUser ? current_user : local_machine;
  }
};

// The result converts to a RegistryResult of whatever type the caller returns, so one helper
// serves them all.
std::unexpected<RegistryError> fail(long code) {
  return std::unexpected(registry_error(code));
}

// Windows folds case over all of Unicode; ASCII folding covers the names this program uses.
char fold(char c) {
  // The bytes of a multi-byte UTF-8 character are all outside a to z and pass unchanged, so
  // folding cannot damage one. It also means that names differing only in the case of an accented
  // letter are different names here.
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_name(std::string_view a, std::string_view b) {
  // The sizes must be compared first: this form of std::equal reads as many bytes from b as a has.
  // Folding never changes a length, so names of unequal size cannot match.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return fold(x) == fold(y); });
}

bool name_before(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Plain char may be signed, which would sort non-ASCII names before ASCII ones; the casts put
    // them after. Folding to upper case also matters for the order: "AB" comes before "A_",
    // because B is 0x42 and the underscore 0x5F.
    return static_cast<unsigned char>(fold(x)) < static_cast<unsigned char>(fold(y));
  });
}

bool valid_utf8(std::string_view text) {
  // Text counts as valid when lossy decoding gives it back unchanged. Names and text values are
  // checked before they enter the tree, because the JSON writer throws on invalid UTF-8.
  return text::decode_utf8_lossy(text) == text;
}

// ---- the tree --------------------------------------------------------------------------------

template <typename Items>
auto find_named(Items& items, std::string_view name) {
  // A linear search that gives end() when nothing matches. Items may be const or not, and the
  // iterator follows suit, so the same helper serves readers and writers.
  return std::find_if(items.begin(), items.end(),
                      [&](const auto& item) { return same_name(item.name, name); });
}

// N is Node or const Node. An empty path gives `from` itself, and a missing step gives null. The
// pointer leads into the vectors of the tree, so it holds only while the tree lives and those
// vectors are not changed.
template <typename N>
N* resolve(N& from, const std::vector<std::string>& path) {
  N* node = &from;
  for (const auto& part : path) {
    auto it = find_named(node->subkeys, part);
    if (it == node->subkeys.end()) return nullptr;
    node = &*it;
  }
  return node;
}

// Whether a key on the path (the key itself included) may not be opened.
bool denied_on_path(const Node& from, const std::vector<std::string>& path) {
  const Node* node = &from;
  for (const auto& part : path) {
    auto it = find_named(node->subkeys, part);
    // A missing key is not a denied one: open goes on to report it as not found, and create may
    // add it. Below a marked key the answer is still true, since the marked key is met first.
    if (it == node->subkeys.end()) return false;
    node = &*it;
    if (node->unreadable) return true;
  }
  return false;
}

// Splits at backslashes: "Software\Microsoft" gives two parts, and an empty path gives none, which
// stands for the starting key. A leading, trailing or doubled backslash makes an empty part and is
// refused.
RegistryResult<std::vector<std::string>> split_path(std::string_view path) {
  std::vector<std::string> parts;
  if (path.empty()) return parts;
  if (!valid_utf8(path)) return fail(kErrorInvalidParameter);
  std::size_t start = 0;
  for (;;) {
    const auto end = path.find('\\', start);
    const auto part = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    // This also catches a trailing backslash. For "Software\" the second round starts at 9, the
    // size of the text, where substr is still allowed and gives an empty part.
    if (part.empty()) return fail(kErrorInvalidParameter);
    parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// Checks a string value, or each item of a multi-string. Numbers and binary data hold no text and
// pass.
bool value_text_is_valid(const RegistryValue& value) {
  if (auto text = value.text()) return valid_utf8(*text);
  if (auto items = value.strings()) return std::ranges::all_of(*items, valid_utf8);
  return true;
}

// ---- the file format -------------------------------------------------------------------------

constexpr std::pair<RegistryValueType, std::string_view> kTypeNames[] = {
    {RegistryValueType::String, "REG_SZ"},
    {RegistryValueType::ExpandString, "REG_EXPAND_SZ"},
    {RegistryValueType::MultiString, "REG_MULTI_SZ"},
    {RegistryValueType::Dword, "REG_DWORD"},
    {RegistryValueType::DwordBigEndian, "REG_DWORD_BIG_ENDIAN"},
    {RegistryValueType::Qword, "REG_QWORD"},
    {RegistryValueType::Binary, "REG_BINARY"},
};

// The table has an entry for each type that value_to_json handles. A new type needs an entry
// there, a case in value_to_json and a branch in value_from_json, or it will not survive a write
// and a read.
std::string_view type_name(RegistryValueType type) {
  for (const auto& [t, name] : kTypeNames) {
    if (t == type) return name;
  }
  return "";
}

// Thrown at any depth of the reader to give up on the whole file. It does not leave load, which
// turns it into an empty tree marked unreadable.
struct BadFile : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void require(bool condition, const char* what) {
  if (!condition) throw BadFile(what);
}

// Writes two lower-case digits for each byte, the high half first: 0xA5 is split into 10 and 5 and
// becomes "a5".
Json hex_of(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::vector<std::uint8_t> bytes_of_hex(const std::string& hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw BadFile("binary data is not hex");
  };
  // With an even length, each digit at i has a partner at i + 1. The pair "a5" then gives 10 * 16
  // + 5 = 165.
  require(hex.size() % 2 == 0, "binary data has an odd length");
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  }
  return bytes;
}

// Each case reads the value through the accessor of its own type, so the dereferenced result is
// present. Binary data goes out as hex because JSON has no type for bytes.
Json value_to_json(const RegistryNamedValue& named) {
  const auto& value = named.value;
  Json data;
  switch (value.type()) {
    case RegistryValueType::String:
    case RegistryValueType::ExpandString:
      data = *value.text();
      break;
    case RegistryValueType::MultiString:
      data = *value.strings();
      break;
    case RegistryValueType::Dword:
      data = *value.dword();
      break;
    case RegistryValueType::DwordBigEndian:
      data = *value.dword_big_endian();
      break;
    case RegistryValueType::Qword:
      data = *value.qword();
      break;
    case RegistryValueType::Binary:
      data = hex_of(*value.bytes());
      break;
  }
  return Json{{"name", named.name}, {"type", type_name(value.type())}, {"data", std::move(data)}};
}

// The reverse of value_to_json. Data whose JSON type does not fit the named registry type is
// rejected, not converted.
RegistryValue value_from_json(const std::string& type, const Json& data) {
  if (type == "REG_SZ" || type == "REG_EXPAND_SZ") {
    require(data.is_string(), "text value is not a string");
    auto text = data.get<std::string>();
    return type == "REG_SZ" ? RegistryValue::of_string(std::move(text))
                            : RegistryValue::of_expand_string(std::move(text));
  }
  if (type == "REG_MULTI_SZ") {
    require(data.is_array(), "REG_MULTI_SZ is not an array");
    std::vector<std::string> items;
    for (const auto& item : data) {
      require(item.is_string(), "REG_MULTI_SZ item is not a string");
      items.push_back(item.get<std::string>());
    }
    return RegistryValue::of_multi_string(std::move(items));
  }
  if (type == "REG_DWORD" || type == "REG_DWORD_BIG_ENDIAN" || type == "REG_QWORD") {
    // The parser stores -1 as a signed number, and 5.0 or an integer beyond 64 bits as a
    // floating-point one, so this single test refuses them all.
    require(data.is_number_unsigned(), "number value is not a non-negative integer");
    const auto number = data.get<std::uint64_t>();
    if (type == "REG_QWORD") return RegistryValue::of_qword(number);
    // Must come before the cast, which would keep only the low 32 bits and turn 4294967296 into 0.
    // A REG_QWORD has already returned, as its full range is allowed.
    require(number <= 0xFFFFFFFFu, "REG_DWORD out of range");
    const auto dword = static_cast<std::uint32_t>(number);
    return type == "REG_DWORD" ? RegistryValue::of_dword(dword)
                               : RegistryValue::of_dword_big_endian(dword);
  }
  if (type == "REG_BINARY") {
    require(data.is_string(), "REG_BINARY is not a string");
    return RegistryValue::of_binary(bytes_of_hex(data.get<std::string>()));
  }
  // Skipping such a value instead would let the next change write the file without it.
  throw BadFile("unknown value type");
}

// Recursive, one call per key. The hive roots are written without a name, and the mark appears
// only on keys that carry it.
Json node_to_json(const Node& node, bool with_name) {
  Json out = Json::object();
  if (with_name) out["name"] = node.name;
  if (node.unreadable) out["unreadable"] = true;
  Json values = Json::array();
  for (const auto& value : node.values) values.push_back(value_to_json(value));
  Json subkeys = Json::array();
  for (const auto& sub : node.subkeys) subkeys.push_back(node_to_json(sub, true));
  out["values"] = std::move(values);
  out["subkeys"] = std::move(subkeys);
  return out;
}

std::string string_field(const Json& object, const char* key) {
  const auto it = object.find(key);
  require(it != object.end() && it->is_string(), "missing name or type");
  return it->get<std::string>();
}

// Absent "values" or "subkeys" count as empty, so an empty object is a valid key. Members other
// than those read here are ignored and are gone after the next write. A hive root has neither its
// name nor an unreadable mark read.
Node node_from_json(const Json& json, bool with_name) {
  require(json.is_object(), "key is not an object");
  Node node;
  if (with_name) {
    node.name = string_field(json, "name");
    // split_path can produce neither an empty part nor one with a backslash, so no path could ever
    // reach a key with such a name.
    require(!node.name.empty() && node.name.find('\\') == std::string::npos, "bad key name");
    if (const auto it = json.find("unreadable"); it != json.end()) {
      require(it->is_boolean(), "unreadable is not a boolean");
      node.unreadable = it->get<bool>();
    }
  }
  if (const auto it = json.find("values"); it != json.end()) {
    require(it->is_array(), "values is not an array");
    for (const auto& item : *it) {
      // The test for "data" has to come first: indexing a const JSON object with a key it lacks is
      // undefined. The value's name, unlike a key's, may be empty.
      require(item.is_object() && item.contains("data"), "value is not an object with data");
      RegistryNamedValue named{string_field(item, "name"),
                               value_from_json(string_field(item, "type"), item["data"])};
      // Names that differ only in ASCII case, such as "Path" and "PATH", count as duplicates.
      // Searches stop at the first match, so the second could never be reached.
      require(find_named(node.values, named.name) == node.values.end(), "duplicate value name");
      node.values.push_back(std::move(named));
    }
  }
  if (const auto it = json.find("subkeys"); it != json.end()) {
    require(it->is_array(), "subkeys is not an array");
    for (const auto& item : *it) {
      auto sub = node_from_json(item, true);
      require(find_named(node.subkeys, sub.name) == node.subkeys.end(), "duplicate key name");
      node.subkeys.push_back(std::move(sub));
    }
  }
  return node;
}

constexpr const char* kCurrentUser = "HKEY_CURRENT_USER";
constexpr const char* kLocalMachine = "HKEY_LOCAL_MACHINE";

// Windows keys nest at most 512 deep; each key takes two JSON levels here (object, subkeys).
// Anything deeper is not a registry and would only exhaust the stack of the recursive reader.
constexpr std::size_t kMaxFileDepth = 2 * 512 + 2;

// Throws BadFile for anything that is not a registry. Either hive may be absent and then stays
// empty; the contains tests are needed because the JSON object is const.
Tree tree_from_text(const std::string& text) {
  auto parsed = tovra::json::parse_ordered(text, kMaxFileDepth);
  if (!parsed) throw BadFile(parsed.error());
  const Json json = std::move(*parsed);
  require(json.is_object(), "top level is not an object");
  Tree tree;
  if (json.contains(kCurrentUser)) tree.current_user = node_from_json(json[kCurrentUser], false);
  if (json.contains(kLocalMachine)) tree.local_machine = node_from_json(json[kLocalMachine], false);
  return tree;
}

// Both hives are written even when empty. The dump throws on invalid UTF-8, which mutate catches.
std::string tree_to_text(const Tree& tree) {
  Json json = Json::object();
  json[kCurrentUser] = node_to_json(tree.current_user, false);
  json[kLocalMachine] = node_to_json(tree.local_machine, false);
  return json.dump(2) + "\n";
}

// ---- the store -------------------------------------------------------------------------------

std::mutex g_write_mutex;

struct Loaded {
  Tree tree;
  // Concerns the file as a whole, unlike the mark on a single Node. The tree beside it is then
  // empty.
  bool unreadable = false;  // the file exists but does not hold a registry
};

// Asked again on each operation, so the environment decides anew each time. A variable that is set
// but empty counts as not set.
std::optional<std::filesystem::path> store_file() {
  if (const char* chosen = std::getenv("TOVRA_REGISTRY_FILE"); chosen && *chosen) return chosen;
  auto local = local_app_data_folder();
  if (!local) return std::nullopt;
  return *local / kOwnFolderName / "registry.json";
}

// A registry that has never been written holds the keys every Windows installation has.
Tree fresh_tree() {
  // Built from the innermost key outwards, because each node takes a copy of its child. Both hives
  // end up with Software\Microsoft\Windows\CurrentVersion\Run.
  const Node run{"Run", {}, {}};
  const Node current_version{"CurrentVersion", {}, {run}};
  const Node windows{"Windows", {}, {current_version}};
  const Node microsoft{"Microsoft", {}, {windows}};
  const Node software{"Software", {}, {microsoft}};
  Tree tree;
  tree.current_user.subkeys.push_back(software);
  tree.local_machine.subkeys.push_back(software);
  return tree;
}

// There are three outcomes: a tree, an empty tree marked unreadable for content that is no
// registry, and an error when the file could not be read at all.
RegistryResult<Loaded> load(const std::filesystem::path& file) {
  auto text = read_stored_file(file, kMaxRegistryFileBytes);
  if (!text) {
    switch (text.error().fault) {
      case StoredFileFault::Missing:
        return Loaded{fresh_tree(), false};
      case StoredFileFault::TooLarge:
        return Loaded{Tree{}, true};  // no registry we wrote; handled like a damaged one
      case StoredFileFault::NotRegular:
      // The content may be perfectly good here, so this must be an error. An empty tree would let
      // the next change replace the file with almost nothing.
      case StoredFileFault::Unreadable:
        return fail(kErrorRegistryIoFailed);
    }
  }
  try {
    return Loaded{tree_from_text(*text), false};
  } catch (const std::exception&) {
    // Reads see an empty registry; the next change moves the file aside before writing.
    return Loaded{Tree{}, true};
  }
}

// Renames the damaged file within its folder, so its content stays available. The name gets
// ".bad-" and the time in seconds, then "-1", "-2" and so on while the name is taken.
bool move_aside(const std::filesystem::path& file) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  auto target = file;
  target += ".bad-" + std::to_string(now);
  std::error_code ec;
  // The search for a free name matters because a rename replaces an existing target. exists
  // answers false on an error too, so ec is tested as well; otherwise a failed check would pass
  // for a free name.
  for (int n = 1; std::filesystem::exists(target, ec) || ec; ++n) {
    if (ec) return false;
    target = file;
    target += ".bad-" + std::to_string(now) + "-" + std::to_string(n);
  }
  std::filesystem::rename(file, target, ec);
  if (ec) return false;
  log::app_warn("registry file could not be read; moved aside to " + target.filename().string());
  return true;
}

// The trees in here are const and shared between readers; a writer changes a tree of its own that
// it loads from the file.
ParsedFileCache<Tree> g_read_cache;

RegistryResult<std::shared_ptr<const Tree>> read_tree() {
  const auto file = store_file();
  if (!file) return fail(kErrorRegistryIoFailed);
  // The version is taken before the content. If a writer replaces the file in between, newer
  // content is kept under the old version and a later read simply parses again. The other order
  // could keep old content under the new version.
  const auto version = file_version(*file);
  if (version) {
    if (auto cached = g_read_cache.find(*file, *version)) return cached;
  }
  // Reached on a cache miss, and on every read while the file has no version. No lock is taken, as
  // writers swap in a whole file by renaming. The unreadable flag is dropped, so a damaged file
  // reads as empty.
  auto loaded = load(*file);
  if (!loaded) return std::unexpected(loaded.error());
  auto tree = std::make_shared<const Tree>(std::move(loaded->tree));
  if (version) g_read_cache.keep(*file, *version, tree);
  return tree;
}

// `change` edits the tree and answers whether anything changed; only a change is written.
template <typename Change>
RegistryResult<void> mutate(Change&& change) {
  const auto store = store_file();
  if (!store) return fail(kErrorRegistryIoFailed);
  const auto& file = *store;

  // Held, like the file lock below, until the function returns. Loading, changing and writing must
  // happen as one step, or two writers could start from the same tree and the later one would undo
  // the other's change.
  std::lock_guard guard(g_write_mutex);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail(kErrorRegistryIoFailed);
  // The lock needs a file of its own: the registry file is replaced by a rename, and a lock on the
  // old file would not stop a writer that opens the new one.
  auto lock_path = file;
  lock_path += ".lock";
  const auto lock = ExclusiveFileLock::acquire(lock_path);
  if (!lock) return fail(kErrorRegistryIoFailed);

  auto loaded = load(file);
  if (!loaded) return std::unexpected(loaded.error());
  // Edits touch only the tree in memory, so a change that fails halfway leaves the file as it was.
  RegistryResult<bool> changed = change(loaded->tree);
  if (!changed) return std::unexpected(changed.error());
  // Leaving the file alone also keeps the parsed copy that readers share usable.
  if (!*changed) return {};

  std::string text;
  try {
    // The text is made before anything on disk is moved or replaced, so a tree that cannot be
    // written costs nothing.
    text = tree_to_text(loaded->tree);
  } catch (const Json::exception&) {
    return fail(kErrorInvalidParameter);
  }
  // A damaged file is moved only now, when there is new content to take its place. If it cannot be
  // moved, the change is given up and the file stays.
  if (loaded->unreadable && !move_aside(file)) return fail(kErrorRegistryIoFailed);
  remove_abandoned_replacements(file);
  if (!replace_file_contents(file, text)) return fail(kErrorRegistryIoFailed);
  return {};
}

// The open key's node, or the error Windows gives for a key deleted under an open handle.
template <typename T>
auto own_node(T& tree, const RegistryKey::State& state)
    -> RegistryResult<decltype(resolve(tree.hive(state.hive), state.path))> {
  // The result is a pointer to const exactly when the tree is const. Only the path counts: a key
  // deleted and created again at the same place is found through an old handle.
  auto* node = resolve(tree.hive(state.hive), state.path);
  if (node == nullptr) return fail(kErrorKeyDeleted);
  return node;
}

// Tested against the opposite access, so that ReadWrite passes both this check and can_write.
bool can_read(const RegistryKey::State& state) {
  return state.access != RegistryAccess::Write;
}
bool can_write(const RegistryKey::State& state) {
  return state.access != RegistryAccess::Read;
}

}  // namespace

RegistryResult<RegistryKey> RegistryKey::open(RegistryHive hive, std::string_view path,
                                              RegistryAccess access) {
  auto parts = split_path(path);
  if (!parts) return std::unexpected(parts.error());
  auto tree = read_tree();
  if (!tree) return std::unexpected(tree.error());
  // Must come before the search, so that a path below an unreadable key is denied whether or not
  // the key exists.
  if (denied_on_path((*tree)->hive(hive), *parts)) return fail(kErrorAccessDenied);
  if (resolve((*tree)->hive(hive), *parts) == nullptr) return fail(kErrorFileNotFound);
  return RegistryKey(std::make_shared<const State>(State{hive, std::move(*parts), access}));
}

// Opens the key if it exists and otherwise adds each missing step of the path. When nothing was
// missing, nothing is written. The handle returned can both read and write.
RegistryResult<RegistryKey> RegistryKey::create(RegistryHive hive, std::string_view path) {
  auto parts = split_path(path);
  if (!parts) return std::unexpected(parts.error());
  auto done = mutate([&](Tree& tree) -> RegistryResult<bool> {
    if (denied_on_path(tree.hive(hive), *parts)) return fail(kErrorAccessDenied);
    bool changed = false;
    Node* node = &tree.hive(hive);
    for (const auto& part : *parts) {
      auto it = find_named(node->subkeys, part);
      if (it == node->subkeys.end()) {
        node->subkeys.push_back(Node{part, {}, {}});
        // push_back may have moved the vector's elements, so the iterator is taken anew. `node`
        // itself stays valid, because it lives in its parent's vector, which is not touched.
        it = node->subkeys.end() - 1;
        changed = true;
      }
      node = &*it;
    }
    return changed;
  });
  if (!done) return std::unexpected(done.error());
  return RegistryKey(
      std::make_shared<const State>(State{hive, std::move(*parts), RegistryAccess::ReadWrite}));
}

RegistryResult<void> RegistryKey::set_value(std::string_view name,
                                            const RegistryValue& value) const {
  if (!can_write(*state_)) return fail(kErrorAccessDenied);
  // Refused here, before any lock is taken or file read.
  if (!valid_utf8(name) || !value_text_is_valid(value)) return fail(kErrorInvalidParameter);
  return mutate([&](Tree& tree) -> RegistryResult<bool> {
    auto node = own_node(tree, *state_);
    if (!node) return std::unexpected(node.error());
    auto& values = (*node)->values;
    if (auto it = find_named(values, name); it != values.end()) {
      it->value = value;  // the name keeps the case it was created with
    } else {
      values.push_back(RegistryNamedValue{std::string(name), value});
    }
    // Counts as a change even when the new value equals the old one, so each successful call
    // writes the file.
    return true;
  });
}

RegistryResult<RegistryValue> RegistryKey::get_value(std::string_view name) const {
  if (!can_read(*state_)) return fail(kErrorAccessDenied);
  auto tree = read_tree();
  if (!tree) return std::unexpected(tree.error());
  // `node` points into the shared tree, so `tree` has to stay in scope until the value has been
  // copied out.
  auto node = own_node(**tree, *state_);
  if (!node) return std::unexpected(node.error());
  const auto& values = (*node)->values;
  const auto it = find_named(values, name);
  if (it == values.end()) return fail(kErrorFileNotFound);
  return it->value;
}

RegistryResult<void> RegistryKey::delete_value(std::string_view name) const {
  if (!can_write(*state_)) return fail(kErrorAccessDenied);
  return mutate([&](Tree& tree) -> RegistryResult<bool> {
    auto node = own_node(tree, *state_);
    if (!node) return std::unexpected(node.error());
    auto& values = (*node)->values;
    const auto it = find_named(values, name);
    // Deleting a value that is not there is an error, and the file is not written.
    if (it == values.end()) return fail(kErrorFileNotFound);
    values.erase(it);
    return true;
  });
}

RegistryResult<std::vector<std::string>> RegistryKey::subkey_names() const {
  if (!can_read(*state_)) return fail(kErrorAccessDenied);
  auto tree = read_tree();
  if (!tree) return std::unexpected(tree.error());
  auto node = own_node(**tree, *state_);
  if (!node) return std::unexpected(node.error());
  std::vector<std::string> names;
  for (const auto& sub : (*node)->subkeys) names.push_back(sub.name);
  // Stored order is order of creation, so the names are sorted on the way out, ignoring ASCII
  // case. Only direct subkeys are listed.
  std::ranges::stable_sort(names, name_before);
  return names;
}

RegistryResult<std::vector<RegistryNamedValue>> RegistryKey::values() const {
  if (!can_read(*state_)) return fail(kErrorAccessDenied);
  auto tree = read_tree();
  if (!tree) return std::unexpected(tree.error());
  auto node = own_node(**tree, *state_);
  if (!node) return std::unexpected(node.error());
  // A copy in stored order; unlike the subkey names, values are not sorted.
  return (*node)->values;
}

RegistryResult<void> RegistryKey::delete_subkey(std::string_view path) const {
  if (!can_write(*state_)) return fail(kErrorAccessDenied);
  auto parts = split_path(path);
  if (!parts) return std::unexpected(parts.error());
  // An empty path would mean the open key itself, which this call does not delete.
  if (parts->empty()) return fail(kErrorInvalidParameter);
  return mutate([&](Tree& tree) -> RegistryResult<bool> {
    auto node = own_node(tree, *state_);
    if (!node) return std::unexpected(node.error());
    // For "A\B\C" this is A\B, and C is looked up in it. For a single part it is empty, and the
    // parent is the open key itself.
    const std::vector<std::string> parent_path(parts->begin(), parts->end() - 1);
    Node* parent = resolve(**node, parent_path);
    if (parent == nullptr) return fail(kErrorFileNotFound);
    const auto it = find_named(parent->subkeys, parts->back());
    if (it == parent->subkeys.end()) return fail(kErrorFileNotFound);
    // Only a key without subkeys may go; its values do not prevent it and are deleted with it.
    if (!it->subkeys.empty()) return fail(kErrorAccessDenied);
    parent->subkeys.erase(it);
    return true;
  });
}

RegistryResult<void> RegistryKey::delete_tree(std::string_view path) const {
  if (!can_write(*state_)) return fail(kErrorAccessDenied);
  auto parts = split_path(path);
  if (!parts) return std::unexpected(parts.error());
  return mutate([&](Tree& tree) -> RegistryResult<bool> {
    auto node = own_node(tree, *state_);
    if (!node) return std::unexpected(node.error());
    if (parts->empty()) {
      // Recorded before the clearing, which would make it false every time. An empty path empties
      // the open key but keeps it, so the handle goes on working.
      const bool changed = !(*node)->subkeys.empty() || !(*node)->values.empty();
      (*node)->subkeys.clear();
      (*node)->values.clear();
      return changed;
    }
    const std::vector<std::string> parent_path(parts->begin(), parts->end() - 1);
    Node* parent = resolve(**node, parent_path);
    if (parent == nullptr) return fail(kErrorFileNotFound);
    const auto it = find_named(parent->subkeys, parts->back());
    if (it == parent->subkeys.end()) return fail(kErrorFileNotFound);
    // Each node owns its subkeys, so this one erase removes everything below the key too.
    parent->subkeys.erase(it);
    return true;
  });
}

}  // namespace tovra::platform
