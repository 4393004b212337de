// The tag reader over outside bytes: every length is checked against the
// bytes left, nesting is capped, and a failed read leaves the reader where
// it was.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CmpBinTagUtil.h"

namespace {

// Documents are copied into firmware memory (the heap lies there).
struct Doc {
  // A reader works on these bytes in place, so the Doc must outlive each reader set up on it.
  std::vector<RTS_UI8> bytes;
  explicit Doc(std::vector<RTS_UI8> b) : bytes(std::move(b)) {}
  RTS_UI8* data() { return bytes.empty() ? nullptr : bytes.data(); }
  RTS_UI32 size() const { return static_cast<RTS_UI32>(bytes.size()); }
};

// Numbers are stored in groups of 7 bits, lowest first, with the top bit set on each byte but the
// last. 0x81 0x02 is 1 + 2 * 128 = 0x101, and the length 0x90 0x00 is 16, the two inner tags of 8
// bytes each. 0x101 takes two id bytes just as 0x81 does and is still a data tag: the value of the
// id decides, not its size.
TEST(BTagReader, WalksNestedTagsWithMoveResults) {
  // 0x81 { 0x01 "ab.." , 0x101 "cdef" } , 0x02 ""
  Doc d({0x81, 0x01, 0x90, 0x00,                      // container, length 16
         0x01, 0x84, 0x80, 0x00, 'a', 'b', 0, 0,      // data 0x01
         0x81, 0x02, 0x84, 0x00, 'c', 'd', 'e', 'f',  // id 0x101: a data tag
         0x02, 0x80, 0x80, 0x00});
  BINTAGREADER r;
  ASSERT_EQ(ERR_OK, BTagReaderInit(&r, d.data(), d.size()));
  struct Step {
    RTS_I32 moved;
    RTS_UI32 id;  // of the entered tag, when moved == 0
    RTS_I32 data;
  };
  // A move gives 0 for a tag entered, 1 for a tag left and 2 for the end of the document. Data
  // tags are left by a move of their own too, even when nobody read their content.
  const Step steps[] = {{0, 0x81, 0}, {0, 0x01, 1}, {1, 0, 0}, {0, 0x101, 1},
                        {1, 0, 0},    {1, 0, 0},    {0, 0x02, 1}, {1, 0, 0}, {2, 0, 0}};
  for (const Step& s : steps) {
    // 99 is no move result, so a move that succeeds without storing one is noticed.
    RTS_I32 m = 99;
    ASSERT_EQ(ERR_OK, BTagReaderMoveNext(&r, &m));
    ASSERT_EQ(s.moved, m);
    if (m != 0) continue;
    RTS_UI32 id = 0;
    RTS_I32 isData = -1;
    ASSERT_EQ(ERR_OK, BTagReaderGetTagId(&r, &id));
    ASSERT_EQ(ERR_OK, BTagReaderIsDataTag(&r, &isData));
    EXPECT_EQ(s.id, id);
    EXPECT_EQ(s.data, isData);
  }
}

TEST(BTagReader, EmptyDocumentAndEmptyContainer) {
  BINTAGREADER r;
  // A null pointer is accepted together with size 0, and the first move already reports the end.
  ASSERT_EQ(ERR_OK, BTagReaderInit(&r, nullptr, 0));
  RTS_I32 m = 99;
  ASSERT_EQ(ERR_OK, BTagReaderMoveNext(&r, &m));
  EXPECT_EQ(2, m);

  Doc d({0x81, 0x01, 0x80, 0x00});
  ASSERT_EQ(ERR_OK, BTagReaderInit(&r, d.data(), d.size()));
  ASSERT_EQ(ERR_OK, BTagReaderMoveNext(&r, &m));
  EXPECT_EQ(0, m);
  ASSERT_EQ(ERR_OK, BTagReaderMoveNext(&r, &m));
  EXPECT_EQ(1, m);
  ASSERT_EQ(ERR_OK, BTagReaderMoveNext(&r, &m));
  EXPECT_EQ(2, m);

  ASSERT_EQ(ERR_OK, BTagReaderInit(&r, d.data(), d.size()));
  RTS_UI32 cid = 0, tid = 0, len = 0;
  RTS_RESULT res = 0;
  // A container without data tags gives null with ERR_FAILED, which differs from the ERR_NO_OBJECT
  // of a walk that has run out of tags.
  EXPECT_EQ(nullptr, BTagReaderGetFirstTag(&r, &cid, &tid, &len, &res));
  EXPECT_EQ(ERR_FAILED, res);
}

TEST(BTagReader, BadHeadersAreRefusedAndTheReaderStays) {
  struct Case {
    const char* what;
    std::vector<RTS_UI8> bytes;
    int movesFirst;  // moves that succeed before the bad header
    RTS_RESULT expected;
  };
  // In the first case the container ends at byte 8 while the inner content would run from 8 to 16.
  // The inner tag breaks the container's limit, hence OUTSIDE_TAG rather than OUTSIDE_BUFFER. A
  // fifth byte supplies bits 28 and up, so 15 is the most that fits 32 bits and 0x10 is refused.
  // In the last case the header is 6 bytes long, and 6 + 0xFFFFFFFF wraps to 5 in 32 bits: a check
  // that compares such a sum would let it pass, so the length has to be held against the bytes
  // left.
  const Case cases[] = {
      {"inner length past its container", {0x81, 0x01, 0x84, 0x00, 0x01, 0x88, 0x80, 0x00}, 1,
       ERR_BT_OUTSIDE_TAG},
      {"length past the document", {0x01, 0x88, 0x80, 0x00, 0, 0, 0, 0}, 0, ERR_BT_OUTSIDE_BUFFER},
      {"header cut by the document", {0x01, 0x80}, 0, ERR_BT_OUTSIDE_BUFFER},
      {"header cut by its container", {0x81, 0x01, 0x81, 0x00, 0x01, 0, 0, 0}, 1, ERR_BT_OUTSIDE_TAG},
      {"fifth byte above 15", {0x01, 0x80, 0x80, 0x80, 0x80, 0x10, 0x00}, 0, ERR_BT_VALUE_TOO_LARGE},
      {"six-byte id with a sixth group", {0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x00}, 0,
       ERR_BT_VALUE_TOO_LARGE},
      {"length 0xFFFFFFFF", {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0}, 0, ERR_BT_OUTSIDE_BUFFER},
  };
  for (const Case& c : cases) {
    Doc d(c.bytes);
    BINTAGREADER r;
    ASSERT_EQ(ERR_OK, BTagReaderInit(&r, d.data(), d.size()));
    RTS_I32 m;
    for (int i = 0; i < c.movesFirst; i++) ASSERT_EQ(ERR_OK, BTagReaderMoveNext(&r, &m)) << c.what;
    // A copy of the whole reader taken just before the failing move; position and depth must still
    // match it afterwards.
    BINTAGREADER before = r;
    EXPECT_EQ(c.expected, BTagReaderMoveNext(&r, &m)) << c.what;
    EXPECT_EQ(before.ulPos, r.ulPos) << c.what;
    EXPECT_EQ(before.iDepth, r.iDepth) << c.what;
  }
}

// The length takes seven bytes here, more than 32 bits need, and is accepted because the extra
// groups are all zero. The six-byte id among the bad headers fails because its sixth group is not.
// The header is 1 + 7 bytes, so the content starts at offset 8.
TEST(BTagReader, PaddedLengthReadsAsThePlainValue) {
  Doc d({0x01, 0x84, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 1, 2, 3, 4});
  BINTAGREADER r;
  ASSERT_EQ(ERR_OK, BTagReaderInit(&r, d.data(), d.size()));
  RTS_I32 m;
  ASSERT_EQ(ERR_OK, BTagReaderMoveNext(&r, &m));
  RTS_UI8* p;
  RTS_UI32 n;
  ASSERT_EQ(ERR_OK, BTagReaderGetContent(&r, &p, &n));
  EXPECT_EQ(4u, n);
  EXPECT_EQ(d.data() + 8, p);
}

TEST(BTagReader, NestingIsCappedAtAHundred) {
  std::vector<RTS_UI8> b;
  for (int i = 0; i < 101; i++) {
    // Each container claims the rest of the document.
    RTS_UI32 rest = (100 - i) * 4;
    // For i = 0 the rest is 400, stored as 0x90 0x03, that is 16 + 3 * 128. The innermost
    // container gets 0. Since every length is valid, only the depth can make the last move fail.
    b.insert(b.end(), {0x81, 0x01, static_cast<RTS_UI8>(0x80 | (rest & 0x7F)),
                       static_cast<RTS_UI8>(rest >> 7)});
  }
  Doc d(b);
  BINTAGREADER r;
  ASSERT_EQ(ERR_OK, BTagReaderInit(&r, d.data(), d.size()));
  RTS_I32 m;
  for (int i = 0; i < 100; i++) ASSERT_EQ(ERR_OK, BTagReaderMoveNext(&r, &m)) << i;
  EXPECT_EQ(ERR_BT_TOO_DEEP, BTagReaderMoveNext(&r, &m));
}

TEST(BTagReader, ContentAndStrings) {
  struct Case {
    std::vector<RTS_UI8> content;
    RTS_I32 terminate;
    RTS_UI32 len;
    const char* text;
  };
  // Without the terminate flag the length counts the text and its first zero, so the fill bytes
  // after it drop out: 8 bytes of content give 4. For empty content the flag decides between
  // length 1 and 0, yet both give an empty string and not a null pointer.
  const Case cases[] = {
      {{'a', 'b', 'c', 0, 0, 0, 0, 0}, 0, 4, "abc"},
      {{'a', 'b', 'c', 'd'}, 1, 4, "abc"},      // last byte becomes the terminator
      {{}, 1, 1, ""},
      {{}, 0, 0, ""},
  };
  for (const Case& c : cases) {
    // One length byte holds sizes up to 127, and the two bytes after it only pad the header to 4.
    // Content of 8 bytes gives 0x88 0x80 0x00.
    std::vector<RTS_UI8> b = {0x01, static_cast<RTS_UI8>(0x80 | c.content.size()), 0x80, 0x00};
    b.insert(b.end(), c.content.begin(), c.content.end());
    Doc d(b);
    BINTAGREADER r;
    ASSERT_EQ(ERR_OK, BTagReaderInit(&r, d.data(), d.size()));
    RTS_I32 m;
    ASSERT_EQ(ERR_OK, BTagReaderMoveNext(&r, &m));
    char* s = nullptr;
    RTS_UI32 len = 99;
    ASSERT_EQ(ERR_OK, BTagReaderGetString(&r, &s, &len, c.terminate));
    EXPECT_EQ(c.len, len);
    EXPECT_STREQ(c.text, s);
  }
}

TEST(BTagReader, QuestionsWithoutAnEnteredTag) {
  Doc d({0x81, 0x01, 0x80, 0x00});
  BINTAGREADER r;
  ASSERT_EQ(ERR_OK, BTagReaderInit(&r, d.data(), d.size()));
  // Pointer and length start with values other than null and 0, so the checks below show that the
  // refused call clears them.
  RTS_UI8* p = reinterpret_cast<RTS_UI8*>(1);
  RTS_UI32 n = 7, id = 0;
  RTS_I32 f = 0;
  char* s = nullptr;
  EXPECT_EQ(ERR_BT_NO_TAG, BTagReaderSkipContent(&r));
  EXPECT_EQ(ERR_BT_NO_TAG, BTagReaderGetTagId(&r, &id));
  EXPECT_EQ(ERR_BT_NO_TAG, BTagReaderGetTagLen(&r, &n));
  EXPECT_EQ(ERR_BT_NO_TAG, BTagReaderIsDataTag(&r, &f));
  EXPECT_EQ(ERR_BT_NO_TAG, BTagReaderGetComplexContent(&r, &p, &n));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(0u, n);
  EXPECT_EQ(ERR_BT_NO_TAG, BTagReaderGetString(&r, &s, &n, 1));
  RTS_I32 m;
  ASSERT_EQ(ERR_OK, BTagReaderMoveNext(&r, &m));
  // Once a container is entered, GetContent still refuses it, while GetComplexContent takes
  // containers as well and reports the empty one with length 0.
  EXPECT_EQ(ERR_BT_NOT_DATA, BTagReaderGetContent(&r, &p, &n));
  EXPECT_EQ(ERR_OK, BTagReaderGetComplexContent(&r, &p, &n));
  EXPECT_EQ(0u, n);
}

TEST(BTagReader, MoveInsideDataContentFails) {
  Doc d({0x01, 0x84, 0x80, 0x00, 1, 2, 3, 4});
  BINTAGREADER r;
  ASSERT_EQ(ERR_OK, BTagReaderInit(&r, d.data(), d.size()));
  RTS_I32 m;
  ASSERT_EQ(ERR_OK, BTagReaderMoveNext(&r, &m));
  // Entering a data tag puts the position behind its content, here at 8. Two back is 6, inside the
  // content from 4 to 8, where no header can start. Peek and move must both report that instead of
  // reading content bytes as a tag.
  r.ulPos -= 2;  // as after restoring into the content
  EXPECT_EQ(-1, BTagReaderPeekNext(&r));
  EXPECT_EQ(ERR_FAILED, BTagReaderMoveNext(&r, &m));
  EXPECT_EQ(-1, m);
}

// The simple walk hands out data tags only and steps in and out of containers by itself, giving
// the id of the enclosing container with each tag. The length of 4 includes the fill bytes.
TEST(BTagReader, SimpleWalkOverContainers) {
  // 0x81 { 1:"a", 2:"b" }, 0x82 { 3:"c" }
  Doc d({0x81, 0x01, 0x90, 0x00, 0x01, 0x84, 0x80, 0x00, 'a', 0, 0, 0, 0x02, 0x84, 0x80, 0x00, 'b', 0, 0, 0,
         0x82, 0x01, 0x88, 0x00, 0x03, 0x84, 0x80, 0x00, 'c', 0, 0, 0});
  BINTAGREADER r;
  ASSERT_EQ(ERR_OK, BTagReaderInit(&r, d.data(), d.size()));
  struct Want {
    RTS_UI32 cid, tid;
    char c;
  };
  const Want want[] = {{0x81, 1, 'a'}, {0x81, 2, 'b'}, {0x82, 3, 'c'}};
  RTS_UI32 cid = 0, tid = 0, len = 0;
  RTS_RESULT res = 99;
  RTS_UI8* p = BTagReaderGetFirstTag(&r, &cid, &tid, &len, &res);
  for (const Want& w : want) {
    ASSERT_EQ(ERR_OK, res);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(w.cid, cid);
    EXPECT_EQ(w.tid, tid);
    EXPECT_EQ(4u, len);
    EXPECT_EQ(w.c, static_cast<char>(p[0]));
    // Fetches the tag for the next round, so after the loop p and res hold the result of the call
    // that found nothing more.
    p = BTagReaderGetNextTag(&r, &cid, &tid, &len, &res);
  }
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(ERR_NO_OBJECT, res);
  EXPECT_EQ(nullptr, BTagReaderGetFirstTag(&r, nullptr, &tid, &len, &res));
  EXPECT_EQ(ERR_PARAMETER, res);
}

TEST(BTagReader, TopLevelDataTagsReportNoContainer) {
  Doc d({0x05, 0x84, 0x80, 0x00, 'x', 0, 0, 0, 0x06, 0x80, 0x80, 0x00});
  BINTAGREADER r;
  ASSERT_EQ(ERR_OK, BTagReaderInit(&r, d.data(), d.size()));
  RTS_UI32 cid = 0, tid = 0, len = 0;
  RTS_RESULT res;
  ASSERT_NE(nullptr, BTagReaderGetFirstTag(&r, &cid, &tid, &len, &res));
  // 0xFFFFFFFF stands in for the container id when a tag lies in no container.
  EXPECT_EQ(0xFFFFFFFFu, cid);
  EXPECT_EQ(5u, tid);
  // An empty tag still gives a pointer, with length 0. Null means that no tag was found, so
  // callers must not take it for empty content.
  ASSERT_NE(nullptr, BTagReaderGetNextTag(&r, &cid, &tid, &len, &res));
  EXPECT_EQ(6u, tid);
  EXPECT_EQ(0u, len);
  EXPECT_EQ(nullptr, BTagReaderGetNextTag(&r, &cid, &tid, &len, &res));
  EXPECT_EQ(ERR_NO_OBJECT, res);
}

TEST(BTagReader, SavePointReadsTheSameTagsAgain) {
  Doc d({0x01, 0x84, 0x80, 0x00, 'a', 0, 0, 0, 0x02, 0x84, 0x80, 0x00, 'b', 0, 0, 0});
  BINTAGREADER r;
  ASSERT_EQ(ERR_OK, BTagReaderInit(&r, d.data(), d.size()));
  BINTAGREADERSAVEPOINT sp;
  ASSERT_EQ(ERR_OK, BTagReaderCreateSavepoint(&r, &sp));
  RTS_UI32 cid, tid, len;
  RTS_RESULT res;
  BTagReaderGetFirstTag(&r, &cid, &tid, &len, &res);
  BTagReaderGetNextTag(&r, &cid, &tid, &len, &res);
  EXPECT_EQ(2u, tid);
  BINTAGREADERSAVEPOINT ahead;
  ASSERT_EQ(ERR_OK, BTagReaderCreateSavepoint(&r, &ahead));
  ASSERT_EQ(ERR_OK, BTagReaderRestoreSavepoint(&r, &sp));
  // A savepoint can only take the reader back. After the return to sp, the one made behind the
  // second tag lies ahead and is refused; the reader stays at sp, as the next call shows by giving
  // tag 1 again.
  EXPECT_EQ(ERR_PARAMETER, BTagReaderRestoreSavepoint(&r, &ahead));
  BTagReaderGetFirstTag(&r, &cid, &tid, &len, &res);
  EXPECT_EQ(ERR_OK, res);
  EXPECT_EQ(1u, tid);
}

}  // namespace
