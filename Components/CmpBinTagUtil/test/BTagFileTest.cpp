// The tag writer on a file and the reader over one: the file holds what
// the memory writer produces for the same calls, widened length fields
// included, and reads back tag by tag through a small scratch area.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CmpBinTagUtil.h"
#include "CmpIecHandle.h"
#include "SysFile.h"
#include "card.h"

namespace {

using Bytes = std::vector<RTS_UI8>;

// Writer buffers and reader scratch areas lie in firmware memory.
alignas(4) RTS_UI8 g_mem[1024];
// A file reader's scratch area also bounds its read position, and each
// content read takes scratch room: it must hold the document.
alignas(4) RTS_UI8 g_scratch[4096];

struct BTagFile : ::testing::Test {
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/btagfileXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(dir.c_str()));
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  Bytes FileBytes(const std::string& name) {
    std::ifstream f(dir + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
};

// The calls of one document: a service, a container, a data tag with one
// reserved length byte that two appends of 100 bytes outgrow.
RTS_RESULT WriteDocument(BINTAGWRITER* w, RTS_RESULT* pSecondAppend) {
  Bytes first(100, 0x11), second(100, 0x22);
  RTS_RESULT r = BTagWriterStartService(w, 0x1234, 0xCD55, 0x10002, 7);
  if (r == ERR_OK) r = BTagWriterStartTag(w, 0x81, BTAG_ALIGN(4, 0), 0);
  if (r == ERR_OK) r = BTagWriterStartTag(w, 0x01, BTAG_ALIGN(4, 2), 1);
  if (r == ERR_OK) r = BTagWriterAppendBlob(w, first.data(), 100);
  if (r == ERR_OK) *pSecondAppend = BTagWriterAppendBlob(w, second.data(), 100);
  if (r == ERR_OK) r = BTagWriterAppendFillBytes(w, 0, BTAG_ALIGN(4, 0));
  if (r == ERR_OK) r = BTagWriterEndTag(w, 0x01);
  if (r == ERR_OK) r = BTagWriterEndTag(w, 0x81);
  return r;
}

TEST_F(BTagFile, FileWriterWidensLengthFieldsAsTheMemoryWriterDoes) {
  BINTAGWRITER m;
  ASSERT_EQ(ERR_OK, BTagWriterInit(&m, g_mem, sizeof(g_mem)));
  RTS_RESULT rSecond = -1;
  ASSERT_EQ(ERR_OK, WriteDocument(&m, &rSecond));
  ASSERT_EQ(ERR_OK, rSecond);
  RTS_UI8* pHeader = nullptr;
  RTS_UI32 ulTotal = 0;
  ASSERT_EQ(ERR_OK, BTagWriterFinishService(&m, &pHeader, &ulTotal));
  ASSERT_EQ(232u, ulTotal);
  const Bytes expected(pHeader, pHeader + ulTotal);

  BINTAGWRITER f;
  ASSERT_EQ(ERR_OK, BTagWriterFileInit2(&f, "doc.bin"));
  rSecond = -1;
  ASSERT_EQ(ERR_OK, WriteDocument(&f, &rSecond));
  EXPECT_EQ(ERR_OK, rSecond) << "the widening reads back what the file holds";
  ASSERT_EQ(ERR_OK, BTagWriterFinishService(&f, &pHeader, &ulTotal));
  RTS_HANDLE hFile = FromIecHandle(f.hFile);
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0;
  ASSERT_EQ(ERR_OK, BTagWriterFinish(&f, &p, &n));
  ASSERT_EQ(ERR_OK, SysFileClose(hFile));
  EXPECT_EQ(expected, FileBytes("doc.bin"));

  EXPECT_EQ(ERR_PARAMETER, BTagWriterFileInit2(&f, nullptr));
}

// A document written to a file without a service header reads back tag
// by tag, each content through the scratch area.
TEST_F(BTagFile, FileReaderWalksWhatTheFileWriterWrote) {
  BINTAGWRITER w;
  ASSERT_EQ(ERR_OK, BTagWriterFileInit2(&w, "tags.bin"));
  const char text[] = "abc";
  Bytes big(300, 0x5A);
  ASSERT_EQ(ERR_OK, BTagWriterStartTag(&w, 0x81, BTAG_ALIGN(4, 0), 0));
  ASSERT_EQ(ERR_OK, BTagWriteSingleTag(&w, 0x10, BTAG_ALIGN(4, 0), 1, text, sizeof(text)));
  ASSERT_EQ(ERR_OK, BTagWriteSingleTag(&w, 0x101, BTAG_ALIGN(4, 0), 1, big.data(), 300));
  ASSERT_EQ(ERR_OK, BTagWriterEndTag(&w, 0x81));
  ASSERT_EQ(ERR_OK, BTagWriteSingleTag(&w, 0x02, BTAG_ALIGN(4, 0), 1, nullptr, 0));
  RTS_HANDLE hFile = FromIecHandle(w.hFile);
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0;
  ASSERT_EQ(ERR_OK, BTagWriterFinish(&w, &p, &n));
  ASSERT_EQ(ERR_OK, SysFileClose(hFile));

  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = SysFileOpen("tags.bin", AM_READ, &r);
  ASSERT_EQ(ERR_OK, r);
  BINTAGREADER rd;
  ASSERT_EQ(ERR_OK, BTagReaderFileInit(&rd, g_scratch, sizeof(g_scratch), h));
  struct Step {
    RTS_I32 moved;
    RTS_UI32 id;
    Bytes content;  // data tags: with their fill bytes
  };
  const Step steps[] = {{0, 0x81, {}},
                        {0, 0x10, {'a', 'b', 'c', 0}},
                        {1, 0, {}},
                        {0, 0x101, big},
                        {1, 0, {}},
                        {1, 0, {}},
                        {0, 0x02, {}},
                        {1, 0, {}}};
  for (const Step& s : steps) {
    RTS_I32 moved = 99;
    ASSERT_EQ(ERR_OK, BTagReaderMoveNext(&rd, &moved));
    ASSERT_EQ(s.moved, moved);
    if (moved != 0) continue;
    RTS_UI32 id = 0;
    ASSERT_EQ(ERR_OK, BTagReaderGetTagId(&rd, &id));
    EXPECT_EQ(s.id, id);
    RTS_I32 bData = 0;
    ASSERT_EQ(ERR_OK, BTagReaderIsDataTag(&rd, &bData));
    if (!bData) continue;
    RTS_UI8* pc = nullptr;
    RTS_UI32 nc = 0;
    ASSERT_EQ(ERR_OK, BTagReaderGetContent(&rd, &pc, &nc));
    EXPECT_EQ(s.content, Bytes(pc, pc + nc)) << std::hex << id;
  }
  // The reader knows no file size: the end of the file is the error of
  // a document that ends early.
  RTS_I32 moved = 99;
  EXPECT_EQ(ERR_BT_OUTSIDE_BUFFER, BTagReaderMoveNext(&rd, &moved));
  EXPECT_EQ(ERR_OK, SysFileClose(h));
}

// Appending nothing, with or without bytes, changes nothing; only bytes
// promised without a pointer are refused.
TEST_F(BTagFile, EmptyAppendsNeedNoBytes) {
  BINTAGWRITER w;
  ASSERT_EQ(ERR_OK, BTagWriterInit(&w, g_mem, sizeof(g_mem)));
  ASSERT_EQ(ERR_OK, BTagWriterStartTag(&w, 0x01, BTAG_ALIGN(4, 0), 0));
  const RTS_UI32 pos = w.ulPos;
  EXPECT_EQ(ERR_OK, BTagWriterAppendBlob(&w, nullptr, 0));
  EXPECT_EQ(ERR_OK, BTagWriterAppendBlob(&w, g_scratch, 0));
  EXPECT_EQ(pos, w.ulPos);
  EXPECT_EQ(ERR_PARAMETER, BTagWriterAppendBlob(&w, nullptr, 4));
  EXPECT_EQ(ERR_OK, BTagWriterEndTag(&w, 0x01));
  EXPECT_EQ(ERR_OK, BTagWriteSingleTag(&w, 0x02, BTAG_ALIGN(4, 0), 1, nullptr, 0));
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0;
  ASSERT_EQ(ERR_OK, BTagWriterFinish(&w, &p, &n));
  EXPECT_EQ((Bytes{0x01, 0x80, 0x80, 0x00, 0x02, 0x80, 0x80, 0x00}), Bytes(p, p + n));
}

}  // namespace
