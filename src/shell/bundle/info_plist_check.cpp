// Build-time check of the bundle's property list: it must parse, and carry
// the keys the system and the relauncher read. Usage:
//   info_plist_check Info.plist EXECUTABLE_NAME VERSION
#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Counted by complain, so main reports every mismatch in one run and exits with 1 if any occurred.
int failures = 0;

void complain(const std::string& message) {
  std::fprintf(stderr, "Info.plist: %s\n", message.c_str());
  ++failures;
}

// Returns an empty string for a missing key or a non-string value, so expect_text reports such a
// key as having the value "". The string the library allocates is copied and then freed.
std::string text_of(plist_t dict, const char* key) {
  plist_t node = plist_dict_get_item(dict, key);
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return {};
  char* value = nullptr;
  plist_get_string_val(node, &value);
  std::string out = value ? value : "";
  std::free(value);
  return out;
}

void expect_text(plist_t dict, const char* key, const std::string& wanted) {
  const std::string value = text_of(dict, key);
  if (value != wanted) complain(std::string(key) + " is \"" + value + "\", not \"" + wanted + "\"");
}

// An empty string counts as missing.
void expect_present(plist_t dict, const char* key) {
  if (text_of(dict, key).empty()) complain(std::string(key) + " is missing or empty");
}

// Entries of CFBundleURLTypes without a CFBundleURLSchemes array are skipped. A scheme is compared
// only when a string value came back.
bool declares_scheme(plist_t dict, const std::string& scheme) {
  plist_t types = plist_dict_get_item(dict, "CFBundleURLTypes");
  if (types == nullptr || plist_get_node_type(types) != PLIST_ARRAY) return false;
  for (uint32_t i = 0; i < plist_array_get_size(types); ++i) {
    plist_t schemes = plist_dict_get_item(plist_array_get_item(types, i), "CFBundleURLSchemes");
    if (schemes == nullptr || plist_get_node_type(schemes) != PLIST_ARRAY) continue;
    for (uint32_t j = 0; j < plist_array_get_size(schemes); ++j) {
      char* value = nullptr;
      plist_get_string_val(plist_array_get_item(schemes, j), &value);
      const bool match = value && scheme == value;
      std::free(value);
      if (match) return true;
    }
  }
  return false;
}

}  // namespace

// Exits with 2 for wrong usage, 1 for any failed check and 0 when all checks pass. The executable
// name and version come from the arguments; the other expected values are fixed.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: info_plist_check Info.plist EXECUTABLE VERSION\n");
    return 2;
  }
  // An unreadable file gives empty data, which then fails the dictionary check.
  std::ifstream file(argv[1], std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  plist_t root = nullptr;
  // Only XML property lists are read; if nothing parses, root stays null.
  plist_from_xml(data.data(), static_cast<uint32_t>(data.size()), &root);
  if (root == nullptr || plist_get_node_type(root) != PLIST_DICT) {
    complain("not a property list with a dictionary at the top");
    // The other checks are skipped, since there is no dictionary to look in.
    return 1;
  }
  expect_text(root, "CFBundleExecutable", argv[2]);
  expect_text(root, "CFBundleIdentifier", "nl.lindevaart.app");
  expect_text(root, "CFBundleName", "Lindevaart");
  expect_text(root, "CFBundlePackageType", "APPL");
  expect_text(root, "CFBundleShortVersionString", argv[3]);
  // Both version keys must equal the same argument.
  expect_text(root, "CFBundleVersion", argv[3]);
  expect_text(root, "LSMinimumSystemVersion", "11.0");
  expect_present(root, "NSCameraUsageDescription");
  expect_present(root, "NSMicrophoneUsageDescription");
  if (!declares_scheme(root, "lindevaart")) complain("the URL scheme lindevaart is not declared");
  plist_free(root);
  return failures == 0 ? 0 : 1;
}
