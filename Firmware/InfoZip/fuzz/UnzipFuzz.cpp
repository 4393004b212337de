// The extractor on arbitrary bytes as an archive on a card: a test run,
// an extraction into a folder and the listings. Properties: every run
// ends with one of the extractor's result codes, and nothing is written
// anywhere on the card but inside the extraction folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Unzip.h"
#include "card.h"
#include "kernelHost.h"

namespace {

std::string* g_pCard;

void Check(bool ok) {
  if (!ok) abort();
}

void RemoveCard() { std::filesystem::remove_all(*g_pCard); }

void Quiet(void*, const char*, size_t, bool) {}
bool NoInput(void*, char*, size_t) { return false; }
bool NoPassword(void*, const char*, char*, size_t) { return false; }

int Run(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& s : words) argv.push_back(s.data());
  argv.push_back(nullptr);
  const unzip::Callbacks cb{&Quiet, &NoInput, &NoPassword, false, nullptr};
  return unzip::unzip_run(static_cast<int>(words.size()), argv.data(), cb, unzip::RunSetup{});
}

bool ValidCode(int r) {
  static const std::set<int> kCodes{0, 1, 2, 3, 4, 5, 9, 10, 11, 50, 51, 80, 81, 82};
  return kCodes.count(r) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/talo4-unzipfuzzXXXXXX";
  Check(mkdtemp(tmpl) != nullptr);
  g_pCard = new std::string(tmpl);
  atexit(RemoveCard);
  Check(host::cardSetRoot(g_pCard->c_str()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pCard == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  // A small archive may still inflate a thousandfold: keep inputs small.
  if (size > 16 * 1024) return 0;
  std::filesystem::remove_all(*g_pCard + "/OUT");
  std::ofstream(*g_pCard + "/A.ZIP", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  host::runInTaskFn([&] {
    Check(ValidCode(Run({"unzip", "-t", "A.ZIP"})));
    Check(ValidCode(Run({"unzip", "-t", "-q", "-P", "pw", "A.ZIP", "*", "-x", "b*"})));
    Check(ValidCode(Run({"unzip", "-o", "-a", "A.ZIP", "-d", "OUT"})));
    // The listings read every header field and extra field block.
    Check(ValidCode(Run({"unzip", "-v", "A.ZIP"})));
    Check(ValidCode(Run({"zipinfo", "-v", "A.ZIP"})));
    Check(ValidCode(Run({"zipinfo", "-mhtzT", "A.ZIP"})));
  });
  for (const auto& e : std::filesystem::directory_iterator(*g_pCard)) {
    const std::string sName = e.path().filename().string();
    Check(sName == "A.ZIP" || sName == "OUT");
  }
  return 0;
}
