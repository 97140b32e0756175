// Package archives: the gzip and tar readers and the unpacker's path rules,
// unpacking into a fresh folder inside a sandbox folder. Besides not
// crashing, nothing may appear beside the destination: the sandbox holds
// the destination and one marker file, before and after.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>

#include "update/file_tree.h"
#include "update/unpacker.h"

namespace fs = std::filesystem;
using namespace lindevaart::update;

namespace {

const fs::path& sandbox() {
  static const fs::path path = [] {
    auto made = make_temporary_folder(fs::temp_directory_path(), "lv-unpack-fuzz-");
    if (!made) std::abort();
    fs::create_directory(*made / "marker");
    return *made;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path destination = sandbox() / "unpacked";
  remove_tree(destination);
  fs::create_directory(destination);
  (void)unpack_package(std::span(data, size), destination);
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(sandbox())) {
    (void)entry;
    ++entries;
  }
  if (entries != 2) std::abort();  // something was written beside the destination
  remove_tree(destination);
  return 0;
}
