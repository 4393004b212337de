// XmlCheck in the shell of a running talo4: a file on its card reads, a
// cut one and a missing one give their errors.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

namespace {

const std::string kFile = std::string("\xEF\xBB\xBF") + "<?xml version=\"1.0\"?>\n<retaindata>\n\t<imageinfo>\n\t\tT\n" +
                          "\t</imageinfo>\n</retaindata>\n";

TEST(XmlCheckE2E, AFileOnTheCardIsReadAndItsErrorsArePlaced) {
  const std::string sCut = kFile.substr(0, kFile.find("<imageinfo>") - 1);
  Talo4Process t({}, {}, {CardFile{"T.XML", kFile}, CardFile{"CUT.XML", sCut}});
  ASSERT_TRUE(t.started()) << t.output();
  struct Case {
    const char* pcLine;
    const char* pcPrinted;
    const char* pcValue;
  };
  const Case aCases[] = {
      // The shell makes "\T" a plain T: the name is taken in the root.
      {"XmlCheck \"ide0:\\T.XML\"", "ok, 2 elements\n", "value = 0 = 0x0\n"},
      {"XmlCheck \"ide0:\\\\T.XML\"", "ok, 2 elements\n", "value = 0 = 0x0\n"},
      {"XmlCheck \"ide0:\\\\CUT.XML\"", "error 1 at line 3, column 1: Warning: Unmatched end tag\n",
       "value = 1 = 0x1\n"},
      {"XmlCheck \"ide0:\\\\NONE.XML\"", "error 12 at line 0, column 0: Error: File not found\n",
       "value = 12 = 0xc\n"},
  };
  size_t at = t.output().size();
  for (const Case& c : aCases) {
    EXPECT_EQ(t.shell(c.pcLine), c.pcValue) << c.pcLine;
    EXPECT_TRUE(t.waitForOutputPast(c.pcPrinted, &at)) << c.pcLine << "\n" << t.output();
  }
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

}  // namespace
