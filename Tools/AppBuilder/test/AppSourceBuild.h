#pragma once
// Builds an application whose description and one source file a test
// holds as text: the source goes to a temporary folder for the build.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AppBuilder.h"

namespace apptest {

inline bool BuildFromText(const std::string& desc, const std::string& sourceName, const std::string& source,
                          appbuild::Image* pImg) {
  auto dir = std::filesystem::temp_directory_path() /
             ("talo4-appsrc-" + std::to_string(getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(pImg)));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / sourceName) << source;
  appbuild::AppDesc d;
  std::string err;
  bool ok = appbuild::ParseDesc(desc, dir.string(), &d, &err) && appbuild::Build(d, {}, pImg, &err);
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(ok) << err;
  return ok;
}

}  // namespace apptest
