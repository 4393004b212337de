#pragma once
// A profile table of the test's own on a card folder of its own: made
// and emptied in a task, as the firmware does; Put writes a file onto the
// card. Public: the tests' helpers beside the fixture reach it too.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "ProfilContr.h"
#include "card.h"
#include "kernelHost.h"

class ProfilTableTest : public ::testing::Test {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/talo4-profil-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
    host::runInTaskFn([this] { m_pContr = new CL_ProfilContr(); });
  }
  void TearDown() override {
    host::runInTaskFn([this] {
      m_pContr->ProfilDeleteAllData();
      delete m_pContr;
    });
    CL_ProfilContr::m_pfnSysClkRate = nullptr;
    std::filesystem::remove_all(m_dir);
  }
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(std::filesystem::path(m_dir) / name, std::ios::binary) << bytes;
  }
  template <class F>
  void InTask(F&& f) {
    host::runInTaskFn(std::forward<F>(f));
  }
  S_PROFILE_ELEMENT& Entry(int32_t lId) { return m_pContr->m_pProfileTable[CL_ProfilContr::ProfilGetIndex(lId)]; }

  std::string m_dir;
  CL_ProfilContr* m_pContr = nullptr;
};
