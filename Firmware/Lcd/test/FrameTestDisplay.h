#pragma once
// The frames' tests: a 20 × 4 display that keeps its screen in its text
// image only, made in a task on a card folder whose language file the test
// gives; frames are shown as during a replacement dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Frame.h"
#include "LcdM410M610N610.h"
#include "QuorvaneTestBoard.h"

namespace frametest {

class ScreenLcd : public CL_LcdM410M610N610 {
 public:
  ScreenLcd() : CL_LcdM410M610N610(nullptr) {}
  explicit ScreenLcd(CL_FastDeviceReplacementManager* pM) : CL_LcdM410M610N610(pM) {}
  // The four lines of the screen.
  std::vector<std::string> Screen() const {
    std::vector<std::string> v;
    const std::string s = SystemText();
    for (size_t i = 0; i < 4; ++i) v.push_back(s.substr(i * 20, 20));
    return v;
  }

 protected:
  bool HasDriver() const override { return true; }
  int SendToDriver(const char*, bool) override { return 0; }
};

class FrameFixture : public quorvanetest::QuorvaneFixture {
 protected:
  // The language file the display reads; empty: none (the built-in set).
  virtual std::string LanguageFile() const = 0;
  virtual CL_FastDeviceReplacementManager* Manager() { return nullptr; }
  void SetUp() override {
    QuorvaneFixture::SetUp();
    const std::string s = LanguageFile();
    if (!s.empty()) {
      std::filesystem::create_directories(m_dir + "/QSYSTEM/languages");
      std::ofstream(m_dir + "/QSYSTEM/languages/test.xml") << s;
    }
    InTask([this] {
      m_pLcd = new ScreenLcd(Manager());
      m_pLcd->SetFDRInProgress(true);
    });
  }
  void TearDown() override {
    InTask([this] { delete m_pLcd; });
    QuorvaneFixture::TearDown();
  }
  template <class F>
  auto Do(F&& f) {
    decltype(f()) r{};
    InTask([&] { r = f(); });
    return r;
  }

  ScreenLcd* m_pLcd = nullptr;
};

}  // namespace frametest
