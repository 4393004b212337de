#pragma once
// A fresh card in a temporary folder for each test, with helpers to put
// files on it and read them back from the host side.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "card.h"
#include "kernelHost.h"

namespace filesystest {

class CardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talo4-filesys-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  template <class F>
  void InTask(F&& f) {
    host::runInTaskFn(std::forward<F>(f));
  }
  // A file of the card root (or a path below it with '/').
  void Put(const std::string& sName, const std::string& sBytes) {
    std::filesystem::path p = std::filesystem::path(m_dir) / sName;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << sBytes;
  }
  std::string Get(const std::string& sName) {
    std::ifstream f(std::filesystem::path(m_dir) / sName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool There(const std::string& sName) { return std::filesystem::exists(std::filesystem::path(m_dir) / sName); }
  void MakeDir(const std::string& sName) { std::filesystem::create_directories(std::filesystem::path(m_dir) / sName); }

  std::string m_dir;
};

}  // namespace filesystest
