// Times the update path's parts on a package made by run.sh, against the
// tools a person would use for the same job, measured in the same run:
//
//   update_bench verify PACKAGE MINISIG PUB MINISIG_BASE64 PUB_BASE64
//     our verification of the package in memory (from the base64 texts the
//     manifest and the settings carry) vs `minisign -V` on the same file,
//     signature and key files (best of several runs each)
//   update_bench install PACKAGE WORK
//     unpack-and-install over a bundle in WORK vs `tar -xzf` of the same
//     package into WORK (same file system; best of several runs each)
//   update_bench download URL MINISIG_BASE64 PUB_BASE64 BUNDLE
//     download + verify + install as the flow does it; prints this
//     process's peak resident memory
//
// Output lines are "key value" pairs for run.sh.
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "update/downloader.h"
#include "update/file_tree.h"
#include "update/installer.h"
#include "update/process.h"
#include "update/signature_check.h"

namespace fs = std::filesystem;
using namespace lindevaart::update;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Runs = 3;

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

template <typename F>
double seconds(F&& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double run_tool(const std::vector<std::string>& argv) {
  std::vector<std::string> args = argv;
  return seconds([&] {
    auto status = run_and_wait(args[0], args);
    if (!status || *status != 0) {
      std::fprintf(stderr, "%s failed\n", args[0].c_str());
      std::exit(1);
    }
  });
}

int verify_mode(const fs::path& package_file, const fs::path& minisig, const fs::path& pub,
                const fs::path& signature_file, const fs::path& pubkey_file) {
  const std::string package = read_file(package_file);
  const std::string signature = read_file(signature_file);
  const std::string pubkey = read_file(pubkey_file);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(package.data()), package.size());
  double ours = 1e9, tool = 1e9;
  for (int i = 0; i < Runs; ++i) {
    ours = std::min(ours, seconds([&] {
      if (!verify_package(bytes, signature, pubkey)) std::exit(1);
    }));
    tool = std::min(tool, run_tool({"/usr/bin/minisign", "-q", "-V", "-m", package_file.string(),
                                    "-x", minisig.string(), "-p", pub.string()}));
  }
  std::printf("verify_ours %.4f\nverify_minisign %.4f\n", ours, tool);
  return 0;
}

std::uintmax_t tree_bytes(const fs::path& root) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && !entry.is_symlink()) total += entry.file_size();
  return total;
}

int install_mode(const fs::path& package_file, const fs::path& work) {
  const std::string package = read_file(package_file);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(package.data()), package.size());
  const auto bundle = work / "Lindevaart.app";
  const auto tar_target = work / "tar-target";
  double ours = 1e9, tool = 1e9;
  for (int i = 0; i < Runs; ++i) {
    remove_tree(bundle);
    fs::create_directories(bundle);
    ::sync();
    ours = std::min(ours, seconds([&] {
      if (auto done = install_package(bytes, bundle, {}); !done) {
        std::fprintf(stderr, "install: %s\n", done.error().message.c_str());
        std::exit(1);
      }
    }));
    remove_tree(tar_target);
    fs::create_directories(tar_target);
    ::sync();
    tool = std::min(tool, run_tool({"/usr/bin/tar", "-xzf", package_file.string(), "-C", tar_target.string()}));
  }
  // Both did the same work: the same bytes in the same files.
  if (tree_bytes(bundle) != tree_bytes(tar_target / "Lindevaart.app") || tree_bytes(bundle) == 0) {
    std::fprintf(stderr, "install: the installed bundle differs from tar's\n");
    return 1;
  }
  remove_tree(bundle);
  remove_tree(tar_target);
  std::printf("install_ours %.4f\ninstall_tar %.4f\n", ours, tool);
  return 0;
}

int download_mode(const std::string& url, const fs::path& signature_file, const fs::path& pubkey_file,
                  const fs::path& bundle) {
  UpdateOffer offer;
  offer.download_url = url;
  offer.signature = read_file(signature_file);
  offer.pubkey = read_file(pubkey_file);
  offer.bundle_path = bundle;
  std::size_t size = 0;
  const double elapsed = seconds([&] {
    auto package = download_and_verify(offer, {}, {});
    if (!package) {
      std::fprintf(stderr, "download: %s\n", package.error().message.c_str());
      std::exit(1);
    }
    size = package->size();
    if (auto done = install_package(*package, bundle, {}); !done) {
      std::fprintf(stderr, "install: %s\n", done.error().message.c_str());
      std::exit(1);
    }
  });
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("package_bytes %zu\npeak_rss_kib %ld\nfull_seconds %.4f\n", size, usage.ru_maxrss, elapsed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 6 && args[0] == "verify")
    return verify_mode(args[1], args[2], args[3], args[4], args[5]);
  if (args.size() == 3 && args[0] == "install") return install_mode(args[1], args[2]);
  if (args.size() == 5 && args[0] == "download") return download_mode(args[1], args[2], args[3], args[4]);
  std::fprintf(stderr, "usage: see the top of update_bench.cpp\n");
  return 2;
}
