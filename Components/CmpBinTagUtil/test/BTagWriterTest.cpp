// The tag writer: golden bytes, alignment, widening of length fields,
// save points, buffer switches and the refusals that keep a reply sound.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CmpBinTagUtil.h"

namespace {

// Writer buffers must lie in firmware memory: statics and the heap do,
// the test thread's stack does not.
alignas(4) RTS_UI8 g_buf[4096];

std::vector<RTS_UI8> Bytes(const RTS_UI8* p, size_t n) { return std::vector<RTS_UI8>(p, p + n); }

struct WriterFixture : ::testing::Test {
  BINTAGWRITER w;
  void SetUp() override {
    memset(g_buf, 0xEE, sizeof(g_buf));
    ASSERT_EQ(ERR_OK, BTagWriterInit(&w, g_buf, sizeof(g_buf)));
  }
  std::vector<RTS_UI8> Written() { return Bytes(w.pBuffer.get(), w.ulPos); }
};

using BTagWriter = WriterFixture;

TEST_F(BTagWriter, GoldenDataTagAndErrorTag) {
  const RTS_UI8 content[] = {0x34, 0x12};
  ASSERT_EQ(ERR_OK, BTagWriteSingleTag(&w, 0x01, BTAG_ALIGN(4, 0), 1, content, 2));
  EXPECT_EQ((std::vector<RTS_UI8>{0x01, 0x84, 0x80, 0x00, 0x34, 0x12, 0x00, 0x00}), Written());

  BINTAGWRITER e;
  alignas(4) static RTS_UI8 buf2[64];
  ASSERT_EQ(ERR_OK, BTagWriterInit(&e, buf2, sizeof(buf2)));
  RTS_UI16 code = 769;
  ASSERT_EQ(ERR_OK, BTagWriteSingleTag(&e, 0xFF7F, BTAG_ALIGN(4, 2), 0, &code, 2));
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0;
  ASSERT_EQ(ERR_OK, BTagWriterFinish(&e, &p, &n));
  EXPECT_EQ((std::vector<RTS_UI8>{0xFF, 0xFE, 0x03, 0x82, 0x80, 0x00, 0x01, 0x03}), Bytes(p, n));
}

TEST_F(BTagWriter, HeaderLengthMeetsTheAskedRemainder) {
  struct Case {
    RTS_UI32 id;
    RTS_UI32 rem;
    RTS_UI32 reserve;
    std::vector<RTS_UI8> header;
  };
  const Case cases[] = {
      {0x01, 0, 0, {0x01, 0x80, 0x80, 0x00}},          // one id byte, three length bytes
      {0x4000, 2, 0, {0x80, 0x80, 0x01, 0x80, 0x80, 0x00}},  // three id bytes, three length bytes
      {0x01, 2, 0, {0x01, 0x00}},                      // one length byte
      {0x81, 0, 0, {0x81, 0x01, 0x80, 0x00}},          // container, bit 7 of the value
      {0x01, 0, 5, {0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}},  // reserve 5 → 7 bytes
  };
  for (const Case& c : cases) {
    SetUp();
    ASSERT_EQ(ERR_OK, BTagWriterStartTag(&w, c.id, BTAG_ALIGN(4, c.rem), c.reserve)) << c.id;
    EXPECT_EQ(c.header, Written()) << std::hex << c.id;
    EXPECT_EQ(c.rem, w.ulPos % 4);
  }
}

TEST_F(BTagWriter, WideningByAnAppendMovesContentAndGrowsTheContainer) {
  ASSERT_EQ(ERR_OK, BTagWriterStartTag(&w, 0x81, BTAG_ALIGN(4, 0), 0));
  ASSERT_EQ(ERR_OK, BTagWriterStartTag(&w, 0x01, BTAG_ALIGN(4, 2), 0));
  EXPECT_EQ(1, w.tagStack[1].ucLenBytes);
  RTS_UI32 before = w.tagStack[0].ulContentLen;
  RTS_UI8 data[200];
  for (int i = 0; i < 200; i++) data[i] = static_cast<RTS_UI8>(i);
  ASSERT_EQ(ERR_OK, BTagWriterAppendBlob(&w, data, sizeof(data)));
  EXPECT_EQ(5, w.tagStack[1].ucLenBytes);
  EXPECT_EQ(before + 204, w.tagStack[0].ulContentLen);
  // The content still starts at remainder 2 and follows the wide field.
  const RTS_UI8* b = w.pBuffer.get();
  EXPECT_EQ((std::vector<RTS_UI8>{0x01, 0xC8, 0x81, 0x80, 0x80, 0x00}), Bytes(b + 4, 6));
  EXPECT_EQ(0, memcmp(b + 10, data, sizeof(data)));
  ASSERT_EQ(ERR_OK, BTagWriterAppendFillBytes(&w, 0, BTAG_ALIGN(4, 0)));
  ASSERT_EQ(ERR_OK, BTagWriterEndTag(&w, 0x01));
  ASSERT_EQ(ERR_OK, BTagWriterEndTag(&w, 0x81));

  BINTAGREADER r;
  ASSERT_EQ(ERR_OK, BTagReaderInit(&r, w.pBuffer.get(), w.ulPos));
  RTS_I32 m;
  ASSERT_EQ(ERR_OK, BTagReaderMoveNext(&r, &m));
  ASSERT_EQ(ERR_OK, BTagReaderMoveNext(&r, &m));
  RTS_UI8* p;
  RTS_UI32 n;
  ASSERT_EQ(ERR_OK, BTagReaderGetContent(&r, &p, &n));
  ASSERT_EQ(202u, n);  // with its fill bytes
  EXPECT_EQ(0, memcmp(p, data, 200));
}

TEST(BTagWriterLarge, LengthReaching0x200000WidensThreeBytesToSeven) {
  const RTS_UI32 size = 0x200000 + 64;
  std::vector<RTS_UI8> buf(size + 8);  // the heap lies in firmware memory
  RTS_UI8* aligned = buf.data() + ((4 - reinterpret_cast<uintptr_t>(buf.data()) % 4) % 4);
  BINTAGWRITER w;
  ASSERT_EQ(ERR_OK, BTagWriterInit(&w, aligned, size));
  ASSERT_EQ(ERR_OK, BTagWriterStartTag(&w, 0x01, BTAG_ALIGN(4, 0), 0));
  EXPECT_EQ(3, w.tagStack[0].ucLenBytes);
  ASSERT_EQ(ERR_OK, BTagWriterAppendDummyBytes(&w, 0xAB, 0x1FFFFF));
  EXPECT_EQ(3, w.tagStack[0].ucLenBytes);
  ASSERT_EQ(ERR_OK, BTagWriterAppendDummyBytes(&w, 0xAB, 1));
  EXPECT_EQ(7, w.tagStack[0].ucLenBytes);
  EXPECT_EQ(0x200000u, w.tagStack[0].ulContentLen);
  ASSERT_EQ(ERR_OK, BTagWriterEndTag(&w, 0x01));

  BINTAGREADER r;
  ASSERT_EQ(ERR_OK, BTagReaderInit(&r, w.pBuffer.get(), w.ulPos));
  RTS_I32 m;
  ASSERT_EQ(ERR_OK, BTagReaderMoveNext(&r, &m));
  RTS_UI32 len = 0;
  ASSERT_EQ(ERR_OK, BTagReaderGetTagLen(&r, &len));
  EXPECT_EQ(0x200000u, len);
  RTS_UI8* p;
  ASSERT_EQ(ERR_OK, BTagReaderGetContent(&r, &p, &len));
  EXPECT_EQ(8u, static_cast<RTS_UI32>(p - w.pBuffer.get()));
}

TEST_F(BTagWriter, RestoringASavePointTakenBeforeAWideningGivesTheEarlierBytes) {
  // A three-byte container id leaves a one-byte length field: both
  // fields widen below.
  ASSERT_EQ(ERR_OK, BTagWriterStartTag(&w, 0x4080, BTAG_ALIGN(4, 0), 0));
  ASSERT_EQ(1, w.tagStack[0].ucLenBytes);
  ASSERT_EQ(ERR_OK, BTagWriteSingleTag(&w, 0x02, BTAG_ALIGN(4, 0), 1, "ab", 2));
  ASSERT_EQ(ERR_OK, BTagWriterStartTag(&w, 0x03, BTAG_ALIGN(4, 2), 0));
  ASSERT_EQ(ERR_OK, BTagWriterAppendBlob(&w, "xy", 2));
  BINTAGSAVEPOINT sp;
  ASSERT_EQ(ERR_OK, BTagWriterCreateSavepoint(&w, &sp));
  std::vector<RTS_UI8> atSave = Written();

  RTS_UI8 big[300];
  memset(big, 0x5A, sizeof(big));
  ASSERT_EQ(ERR_OK, BTagWriterAppendBlob(&w, big, sizeof(big)));
  ASSERT_EQ(5, w.tagStack[1].ucLenBytes);
  ASSERT_EQ(5, w.tagStack[0].ucLenBytes);
  ASSERT_EQ(ERR_OK, BTagWriterRestoreSavepoint(&w, &sp));
  EXPECT_EQ(atSave, Written());
  EXPECT_EQ(1, w.tagStack[1].ucLenBytes);
  EXPECT_EQ(1, w.tagStack[0].ucLenBytes);

  // The document goes on from there as if nothing had been written.
  ASSERT_EQ(ERR_OK, BTagWriterEndTag(&w, 0x03));
  ASSERT_EQ(ERR_OK, BTagWriterEndTag(&w, 0x4080));
  RTS_UI8* p;
  RTS_UI32 n;
  ASSERT_EQ(ERR_OK, BTagWriterFinish(&w, &p, &n));
  BINTAGREADER r;
  ASSERT_EQ(ERR_OK, BTagReaderInit(&r, p, n));
  RTS_UI32 cid, tid, len;
  RTS_RESULT res;
  RTS_UI8* c = BTagReaderGetFirstTag(&r, &cid, &tid, &len, &res);
  ASSERT_EQ(ERR_OK, res);
  EXPECT_EQ(0x4080u, cid);
  EXPECT_EQ(0x02u, tid);
  EXPECT_EQ(0, memcmp(c, "ab", 2));
  c = BTagReaderGetNextTag(&r, &cid, &tid, &len, &res);
  ASSERT_EQ(ERR_OK, res);
  EXPECT_EQ(0x03u, tid);
  EXPECT_EQ(2u, len);
  BTagReaderGetNextTag(&r, &cid, &tid, &len, &res);
  EXPECT_EQ(ERR_NO_OBJECT, res);
}

TEST_F(BTagWriter, SavePointAheadOfTheWriterIsRefused) {
  ASSERT_EQ(ERR_OK, BTagWriterStartTag(&w, 0x01, BTAG_ALIGN(4, 0), 0));
  ASSERT_EQ(ERR_OK, BTagWriterAppendBlob(&w, "abcd", 4));
  BINTAGSAVEPOINT sp;
  ASSERT_EQ(ERR_OK, BTagWriterCreateSavepoint(&w, &sp));
  sp.ulPos += 100;
  EXPECT_EQ(ERR_PARAMETER, BTagWriterRestoreSavepoint(&w, &sp));
  // A save point whose tag does not match the bytes written is refused.
  ASSERT_EQ(ERR_OK, BTagWriterCreateSavepoint(&w, &sp));
  sp.tagStack[0].ulContentLen = 100;
  EXPECT_EQ(ERR_PARAMETER, BTagWriterRestoreSavepoint(&w, &sp));
}

TEST_F(BTagWriter, FinishWithOpenTagOrAfterFailedGrowth) {
  ASSERT_EQ(ERR_OK, BTagWriterStartTag(&w, 0x01, BTAG_ALIGN(4, 0), 0));
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 99;
  EXPECT_EQ(ERR_BT_TAGS_OPEN, BTagWriterFinish(&w, &p, &n));
  EXPECT_EQ(0u, n);

  // No room: nothing written, the writer in error, everything refused.
  RTS_UI32 posBefore = w.ulPos;
  static RTS_UI8 big[5000];
  EXPECT_EQ(ERR_BT_OUTSIDE_BUFFER, BTagWriterAppendBlob(&w, big, sizeof(big)));
  EXPECT_EQ(posBefore, w.ulPos);
  EXPECT_EQ(ERR_BT_OUTSIDE_BUFFER, BTagWriterAppendBlob(&w, "x", 1));
  EXPECT_EQ(ERR_BT_OUTSIDE_BUFFER, BTagWriterEndTag(&w, 0x01));
  EXPECT_EQ(0u, BTagWriterGetAvailableBuffer(&w));
  n = 99;
  EXPECT_EQ(ERR_BT_OUTSIDE_BUFFER, BTagWriterFinish(&w, &p, &n));
  EXPECT_EQ(0u, n);
}

TEST_F(BTagWriter, FailedGrowthUndoneByASavePoint) {
  ASSERT_EQ(ERR_OK, BTagWriterStartTag(&w, 0x01, BTAG_ALIGN(4, 0), 0));
  BINTAGSAVEPOINT sp;
  ASSERT_EQ(ERR_OK, BTagWriterCreateSavepoint(&w, &sp));
  RTS_UI32 avail = BTagWriterGetAvailableBuffer(&w);
  static RTS_UI8 big[5000];
  ASSERT_EQ(ERR_BT_OUTSIDE_BUFFER, BTagWriterAppendBlob(&w, big, avail + 1));
  ASSERT_EQ(ERR_OK, BTagWriterRestoreSavepoint(&w, &sp));
  // What the writer called available really fits.
  ASSERT_EQ(ERR_OK, BTagWriterAppendBlob(&w, big, avail));
  EXPECT_LE(w.ulPos, w.ulCapacity);
}

TEST_F(BTagWriter, RefusalsLeaveTheWriterUnchanged) {
  struct Case {
    const char* what;
    RTS_RESULT expected;
    RTS_RESULT (*op)(BINTAGWRITER*);
  };
  const Case cases[] = {
      {"modulus 8", ERR_BT_ALIGNMENT,
       [](BINTAGWRITER* x) { return BTagWriterStartTag(x, 1, BTAG_ALIGN(8, 0), 0); }},
      {"container at remainder 2", ERR_BT_ALIGNMENT,
       [](BINTAGWRITER* x) { return BTagWriterStartTag(x, 0x81, BTAG_ALIGN(4, 2), 0); }},
      {"remainder beyond modulus", ERR_BT_ALIGNMENT,
       [](BINTAGWRITER* x) { return BTagWriterStartTag(x, 1, BTAG_ALIGN(4, 5), 0); }},
      {"end without tag", ERR_BT_NO_TAG, [](BINTAGWRITER* x) { return BTagWriterEndTag(x, 1); }},
      {"append without tag", ERR_BT_NOT_DATA,
       [](BINTAGWRITER* x) { return BTagWriterAppendBlob(x, "a", 1); }},
      {"fill without tag", ERR_BT_NO_TAG,
       [](BINTAGWRITER* x) { return BTagWriterAppendFillBytes(x, 0, BTAG_ALIGN(4, 0)); }},
      {"fill modulus 0", ERR_PARAMETER,
       [](BINTAGWRITER* x) { return BTagWriterAppendFillBytes(x, 0, BTAG_ALIGN(0, 0)); }},
      {"fill remainder unreachable", ERR_PARAMETER,
       [](BINTAGWRITER* x) { return BTagWriterAppendFillBytes(x, 0, BTAG_ALIGN(4, 4)); }},
      {"finish service without header", ERR_PARAMETER,
       [](BINTAGWRITER* x) { return BTagWriterFinishService(x, nullptr, nullptr); }},
  };
  for (const Case& c : cases) {
    SetUp();
    BINTAGWRITER before = w;
    EXPECT_EQ(c.expected, c.op(&w)) << c.what;
    EXPECT_EQ(0, memcmp(&before, &w, sizeof(w))) << c.what;
  }
}

TEST_F(BTagWriter, TagRulesInsideTags) {
  ASSERT_EQ(ERR_OK, BTagWriterStartTag(&w, 0x81, BTAG_ALIGN(4, 0), 0));
  EXPECT_EQ(ERR_BT_NOT_DATA, BTagWriterAppendBlob(&w, "a", 1));
  EXPECT_EQ(ERR_BT_NOT_DATA, BTagWriterAppendFillBytes(&w, 0, BTAG_ALIGN(4, 0)));
  ASSERT_EQ(ERR_OK, BTagWriterStartTag(&w, 0x01, BTAG_ALIGN(4, 0), 0));
  EXPECT_EQ(ERR_BT_IN_DATA, BTagWriterStartTag(&w, 0x02, BTAG_ALIGN(4, 0), 0));
  ASSERT_EQ(ERR_OK, BTagWriterAppendBlob(&w, "abc", 3));
  EXPECT_EQ(ERR_PARAMETER, BTagWriterEndTag(&w, 0x02));
  EXPECT_EQ(ERR_BT_ALIGNMENT, BTagWriterEndTag(&w, 0x01));
  ASSERT_EQ(ERR_OK, BTagWriterAppendFillBytes(&w, 0, BTAG_ALIGN(4, 0)));
  EXPECT_EQ(ERR_OK, BTagWriterEndTag(&w, 0x01));
  EXPECT_EQ(ERR_OK, BTagWriterEndTag(&w, 0x81));
}

TEST_F(BTagWriter, NinetyNineOpenTagsAtMost) {
  int opened = 0;
  RTS_RESULT r = ERR_OK;
  while ((r = BTagWriterStartTag(&w, 0x81, BTAG_ALIGN(4, 0), 0)) == ERR_OK) opened++;
  EXPECT_EQ(ERR_BT_TOO_DEEP, r);
  EXPECT_EQ(99, opened);
  for (int i = 0; i < opened; i++) ASSERT_EQ(ERR_OK, BTagWriterEndTag(&w, 0x81));
  RTS_UI8* p;
  RTS_UI32 n;
  ASSERT_EQ(ERR_OK, BTagWriterFinish(&w, &p, &n));
}

TEST(BTagWriterInit, RefusesUnusableBuffers) {
  alignas(4) static RTS_UI8 buf[64];
  BINTAGWRITER w;
  EXPECT_EQ(ERR_PARAMETER, BTagWriterInit(&w, nullptr, 64));
  EXPECT_EQ(ERR_PARAMETER, BTagWriterInit(&w, buf, 0));
  EXPECT_EQ(ERR_BT_ALIGNMENT, BTagWriterInit(&w, buf + 1, 60));
  // Less than the header reserve would wrap the capacity around.
  EXPECT_EQ(ERR_PARAMETER, BTagWriterInit(&w, buf, 19));
  ASSERT_EQ(ERR_OK, BTagWriterInit(&w, buf, 20));
  EXPECT_EQ(0u, w.ulCapacity);
  EXPECT_EQ(ERR_BT_OUTSIDE_BUFFER, BTagWriterStartTag(&w, 1, BTAG_ALIGN(4, 0), 0));
  // A finished writer is cleared and refuses further use.
  ASSERT_EQ(ERR_OK, BTagWriterInit(&w, buf, 64));
  RTS_UI8* p;
  RTS_UI32 n;
  ASSERT_EQ(ERR_OK, BTagWriterFinish(&w, &p, &n));
  EXPECT_EQ(ERR_PARAMETER, BTagWriterStartTag(&w, 1, BTAG_ALIGN(4, 0), 0));
}

TEST_F(BTagWriter, ServiceHeaderInFrontOfTheContent) {
  ASSERT_EQ(ERR_OK, BTagWriterStartService(&w, 0x11223344, 0xCD55, 0x10030001, 7));
  // Once only, and never after content.
  EXPECT_EQ(ERR_PARAMETER, BTagWriterStartService(&w, 1, 0xCD55, 1, 1));
  ASSERT_EQ(ERR_OK, BTagWriteSingleTag(&w, 0x01, BTAG_ALIGN(4, 0), 1, "abcd", 4));
  RTS_UI8* pHdr = nullptr;
  RTS_UI32 total = 0;
  ASSERT_EQ(ERR_OK, BTagWriterFinishService(&w, &pHdr, &total));
  EXPECT_EQ(g_buf, pHdr);
  EXPECT_EQ(28u, total);
  HEADER_TAG h;
  memcpy(&h, pHdr, sizeof(h));
  EXPECT_EQ(0xCD55, h.usProtocolId);
  EXPECT_EQ(16, h.usHeaderSize);
  EXPECT_EQ(0x0001, h.usServiceGroup);
  EXPECT_EQ(0x1003, h.usServiceGroupHigh);
  EXPECT_EQ(7, h.usServiceId);
  EXPECT_EQ(0x11223344u, h.ulSessionId);
  EXPECT_EQ(8u, h.ulContentSize);
  EXPECT_EQ(0, h.usReserved);
}

TEST(BTagSwapHeader, SwappedHeaderSwapsBackToTheWrittenValues) {
  alignas(4) static RTS_UI8 buf[64];
  BINTAGWRITER w;
  ASSERT_EQ(ERR_OK, BTagWriterInit2(&w, buf, sizeof(buf), 1));
  ASSERT_EQ(ERR_OK, BTagWriterStartService(&w, 0xA1B2C3D4, 0xCD55, 0x10030002, 0x0102));
  ASSERT_EQ(ERR_OK, BTagWriteSingleTag(&w, 0x01, BTAG_ALIGN(4, 0), 1, "ab", 2));
  RTS_UI8* pHdr;
  RTS_UI32 total;
  ASSERT_EQ(ERR_OK, BTagWriterFinishService(&w, &pHdr, &total));
  HEADER_TAG h;
  memcpy(&h, pHdr, sizeof(h));
  EXPECT_EQ(0x55CD, h.usProtocolId);
  ASSERT_EQ(ERR_OK, BTagSwapHeader(&h, 1));
  EXPECT_EQ(0xCD55, h.usProtocolId);
  EXPECT_EQ(16, h.usHeaderSize);
  EXPECT_EQ(0x0002, h.usServiceGroup);
  EXPECT_EQ(0x1003, h.usServiceGroupHigh);
  EXPECT_EQ(0x0102, h.usServiceId);
  EXPECT_EQ(0xA1B2C3D4u, h.ulSessionId);
  EXPECT_EQ(8u, h.ulContentSize);
  HEADER_TAG same = h;
  ASSERT_EQ(ERR_OK, BTagSwapHeader(&h, 0));
  EXPECT_EQ(0, memcmp(&same, &h, sizeof(h)));
}

TEST_F(BTagWriter, SwitchBufferCarriesHeaderAndContent) {
  ASSERT_EQ(ERR_OK, BTagWriterStartService(&w, 5, 0xCD55, 2, 3));
  ASSERT_EQ(ERR_OK, BTagWriteSingleTag(&w, 0x01, BTAG_ALIGN(4, 0), 1, "abcdef", 6));
  alignas(4) static RTS_UI8 bigger[256];
  alignas(4) static RTS_UI8 tiny[30];
  RTS_UI8* old = nullptr;
  // The new buffer must hold the header reserve and what was written.
  EXPECT_EQ(ERR_BT_OUTSIDE_BUFFER, BTagWriterSwitchBuffer(&w, tiny, sizeof(tiny), &old));
  ASSERT_EQ(ERR_OK, BTagWriterSwitchBuffer(&w, bigger, sizeof(bigger), &old));
  EXPECT_EQ(g_buf, old);
  EXPECT_EQ(bigger + 20, w.pBuffer.get());
  EXPECT_EQ(236u, w.ulCapacity);
  RTS_UI8* pHdr;
  RTS_UI32 total;
  ASSERT_EQ(ERR_OK, BTagWriterFinishService(&w, &pHdr, &total));
  EXPECT_EQ(bigger, pHdr);
  EXPECT_EQ(32u, total);
  EXPECT_EQ(0, memcmp(bigger + 24, "abcdef", 6));
}

TEST_F(BTagWriter, AvailableBufferKeepsRoomForWideningFields) {
  alignas(4) static RTS_UI8 small[220];
  ASSERT_EQ(ERR_OK, BTagWriterInit(&w, small, sizeof(small)));
  ASSERT_EQ(200u, BTagWriterGetAvailableBuffer(&w));
  ASSERT_EQ(ERR_OK, BTagWriterStartTag(&w, 0x81, BTAG_ALIGN(4, 0), 0));
  ASSERT_EQ(ERR_OK, BTagWriterStartTag(&w, 0x01, BTAG_ALIGN(4, 2), 0));
  // 194 free; filling them would widen the data tag's one-byte field.
  EXPECT_EQ(190u, BTagWriterGetAvailableBuffer(&w));
  static RTS_UI8 data[190];
  EXPECT_EQ(ERR_OK, BTagWriterAppendBlob(&w, data, 190));
  EXPECT_EQ(w.ulCapacity, w.ulPos);
  EXPECT_EQ(0u, BTagWriterGetAvailableBuffer(&w));
}

TEST_F(BTagWriter, StringsAndPieces) {
  ASSERT_EQ(ERR_OK, BTagWriterStartTag(&w, 0x01, BTAG_ALIGN(4, 0), 0));
  ASSERT_EQ(ERR_OK, BTagWriterAppendString(&w, "abc"));
  const RTS_WCHAR ws[] = {'x', 'y', 0};
  ASSERT_EQ(ERR_OK, BTagWriterAppendWString(&w, ws));
  EXPECT_EQ(4u + 6u, w.tagStack[0].ulContentLen);
  RTS_UI8* raw = nullptr;
  ASSERT_EQ(ERR_OK, BTagWriterAppendRaw(&w, &raw, 2));
  raw[0] = 'R';
  raw[1] = 'S';
  ASSERT_EQ(ERR_OK, BTagWriterEndTag(&w, 0x01));
  const RTS_UI8 expect[] = {'a', 'b', 'c', 0, 'x', 0, 'y', 0, 0, 0, 'R', 'S'};
  EXPECT_EQ(0, memcmp(w.pBuffer.get() + 4, expect, sizeof(expect)));

  const void* pieces[] = {"12", "34", "zz"};
  const RTS_UI32 sizes[] = {2, 2, 0, 2};
  ASSERT_EQ(ERR_OK, BTagWriteSingleTag2(&w, 0x02, BTAG_ALIGN(4, 0), pieces, sizes));
  EXPECT_EQ(0, memcmp(w.pBuffer.get() + 16 + 4, "1234", 4));
  EXPECT_EQ(24u, w.ulPos);
}

}  // namespace

#if __has_include("SysMem.h")
namespace {

// The shared stream buffer: one writer at a time, grown on the heap with
// the header moving along.
TEST(BTagStreamWriter, OneAtATimeAndGrowsPastTheStaticBuffer) {
  RTS_HANDLE hFile = reinterpret_cast<RTS_HANDLE>(0x1000);
  BINTAGWRITER w, second;
  ASSERT_EQ(ERR_OK, BTagWriterFileStreamInit(&w, hFile));
  EXPECT_EQ(ERR_NOMEMORY, BTagWriterFileStreamInit(&second, hFile));
  EXPECT_EQ(ERR_PARAMETER, BTagWriterFileStreamInit(&second, RTS_INVALID_HANDLE));
  ASSERT_EQ(ERR_OK, BTagWriterStartService(&w, 1, 0xCD55, 2, 3));
  ASSERT_EQ(ERR_OK, BTagWriterStartTag(&w, 0x01, BTAG_ALIGN(4, 0), 0));
  std::vector<RTS_UI8> data(200000, 0x5A);
  ASSERT_EQ(ERR_OK, BTagWriterAppendBlob(&w, data.data(), static_cast<RTS_UI32>(data.size())));
  EXPECT_GT(w.ulCapacity, 200000u);
  HEADER_TAG h;
  memcpy(&h, w.pBuffer.get() - 20, sizeof(h));
  EXPECT_EQ(0xCD55, h.usProtocolId);
  EXPECT_EQ(3, h.usServiceId);
  EXPECT_EQ(0, memcmp(w.pBuffer.get() + 4, data.data(), data.size()));
  ASSERT_EQ(ERR_OK, BTagWriterEndTag(&w, 0x01));
  // Abandoned in error, the writer still gives the shared buffer back.
  w.bError = 1;
  RTS_UI8* p;
  RTS_UI32 n;
  EXPECT_EQ(ERR_BT_OUTSIDE_BUFFER, BTagWriterFinish(&w, &p, &n));
  ASSERT_EQ(ERR_OK, BTagWriterFileStreamInit(&second, hFile));
  EXPECT_EQ(ERR_OK, BTagWriterFinish(&second, &p, &n));
}

}  // namespace
#endif
