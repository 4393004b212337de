// Word access to the Sercos II dual-port memory: inside a block it reaches
// the memory; past it, or without memory, it is reported and dropped.
#include "SercosDPMWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "ErrorController.h"
#include "SercosErrorTexts.h"

using namespace diagtest;
using namespace sercostest;

namespace {

using SercosDPMWordsTest = DiagFixture;

TEST_F(SercosDPMWordsTest, WordsInsideTheBlockReachTheMemory) {
  InTask([] {
    CL_ErrorController err(kErrorTable, 0);
    std::vector<uint16_t> mem(64, 0);
    // The block starts at word 10 and is nine words long, so offsets 0 to 8 stand for mem[10] to
    // mem[18]; the status landing in mem[17] puts it at offset 7.
    const S_SercosDPMBlock b{mem.data(), 10, 9, &err};
    CL_SercosDPMWords::Write(b, SERCOS_AT_STATUS, 0x1234);
    EXPECT_EQ(mem[17], 0x1234);
    EXPECT_EQ(CL_SercosDPMWords::Read(b, SERCOS_AT_STATUS), 0x1234);
    const uint16_t w[3] = {1, 2, 3};
    // Three words from offset 6 end on offset 8, the last one of the block, so this write just
    // fits. It also replaces the 0x1234 at offset 7.
    CL_SercosDPMWords::WriteBlock(b, 6, w, 3);
    EXPECT_EQ(mem[16], 1);
    EXPECT_EQ(mem[18], 3);
    EXPECT_EQ(CL_SercosDPMWords::DPMBlockToIndex(b), 10);
    EXPECT_TRUE(Texts().empty());
  });
}

TEST_F(SercosDPMWordsTest, AccessPastTheBlockIsReportedAndDropped) {
  struct Case {
    const char* name;
    bool bMemory;
    int iOp;  // 0 read, 1 write, 2 block write
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"read past", true, 0, {"61:Err -475", "62:invalid index"}},
      {"write past", true, 1, {"61:Err -475", "62:invalid index"}},
      {"block past", true, 2, {"61:Err -475", "62:invalid index9"}},
      {"no memory", false, 0, {"61:Err -475", "62:m_puwDPM == NULL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InTask([&] {
      CL_ErrorController err(kErrorTable, 0);
      // The pattern differs from every value written below, so a stray write shows wherever it
      // lands in the 64 words.
      std::vector<uint16_t> mem(64, 0x5555);
      const S_SercosDPMBlock b{c.bMemory ? mem.data() : nullptr, 10, 9, &err};
      const uint16_t w[2] = {1, 2};
      switch (c.iOp) {
        case 0:
          // Offset 9 is the first one past the block. The word there, mem[19], holds 0x5555, so an
          // answer of 0 proves that the memory was not read.
          EXPECT_EQ(CL_SercosDPMWords::Read(b, 9), 0);
          break;
        case 1:
          CL_SercosDPMWords::Write(b, 9, 7);
          break;
        default:
          // Offset 8 is still inside, but the second word would go to offset 9. The write is
          // dropped as a whole: mem[18] must keep the pattern too.
          CL_SercosDPMWords::WriteBlock(b, 8, w, 2);
          break;
      }
      EXPECT_EQ(std::vector<uint16_t>(64, 0x5555), mem);
      EXPECT_EQ(Texts(), c.want);
    });
  }
}

}  // namespace
