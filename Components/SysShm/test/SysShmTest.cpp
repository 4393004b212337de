// Named shared memory: create and open by name and size, reads and writes
// kept inside the area, close and delete with the open count, mappings at
// a physical address of the board, descriptors beyond the static pool,
// memory found through the named-object table, the IEC wrappers and the
// object per shared memory.
#include "SysShm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Board.h"
#include "CmpMemPool.h"
#include "SysMem.h"
#include "SysObjTab.h"
#include "SysSem.h"
#include "TestCM.h"

namespace {

class SysShmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testcm::Reset();
    ASSERT_EQ(testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, SysShm__Entry}), ERR_OK);
    testcm::InTask([] { testcm::CallHook(CH_INIT_SYSTEM); });
  }
  void TearDown() override {
    testcm::InTask([] { testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true); });
  }
  static RTS_HANDLE Create(const char* name, RTS_UI32 size, RTS_RESULT* pResult, RTS_UINTPTR phys = 0) {
    RTS_HANDLE h = RTS_INVALID_HANDLE;
    testcm::InTask([&] { h = SysSharedMemoryCreate(name, phys, &size, pResult); });
    return h;
  }
  static RTS_HANDLE Open(const char* name, RTS_UI32* pSize, RTS_RESULT* pResult, RTS_UINTPTR phys = 0) {
    RTS_HANDLE h = RTS_INVALID_HANDLE;
    testcm::InTask([&] { h = SysSharedMemoryOpen(name, phys, pSize, pResult); });
    return h;
  }
  static RTS_RESULT Call(RTS_RESULT (*fn)(RTS_HANDLE), RTS_HANDLE h) {
    RTS_RESULT r = ERR_PARAMETER;
    testcm::InTask([&] { r = fn(h); });
    return r;
  }
};

TEST_F(SysShmTest, CreateAndOpenByNameAndSize) {
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE a = Create("A", 100, &r);
  ASSERT_NE(a, RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_OK);

  struct Case {
    const char* name;
    RTS_UI32 size;
    bool same;
    RTS_RESULT result;
    RTS_UI32 sizeBack;
  };
  const Case cases[] = {
      {"A", 0, true, ERR_OK, 100},
      {"A", 100, true, ERR_OK, 100},
      {"A", 50, false, ERR_BUFFERSIZE, 100},
      {"a", 0, false, ERR_NO_OBJECT, 0},  // names are exact
      {"B", 0, false, ERR_NO_OBJECT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.size);
    RTS_UI32 size = c.size;
    RTS_RESULT rr = ERR_FAILED;
    RTS_HANDLE h = Open(c.name, &size, &rr);
    EXPECT_EQ(rr, c.result);
    EXPECT_EQ(h, c.same ? a : RTS_INVALID_HANDLE);
    if (c.result != ERR_NO_OBJECT) {
      EXPECT_EQ(size, c.sizeBack);
    }
  }
  // Created again: the existing handle, reported as a duplicate.
  EXPECT_EQ(Create("A", 100, &r), a);
  EXPECT_EQ(r, ERR_DUPLICATE);
  EXPECT_EQ(Create("A", 70, &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_BUFFERSIZE);
  EXPECT_EQ(Create(nullptr, 10, &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_PARAMETER);
}

TEST_F(SysShmTest, ReadsAndWritesStayInsideTheArea) {
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = Create("Area", 100, &r);
  ASSERT_EQ(r, ERR_OK);
  typedef RTS_UI32 (*Copy)(RTS_HANDLE, RTS_UI32, RTS_UI8*, RTS_UI32, RTS_RESULT*);
  const Copy copies[] = {SysSharedMemoryRead, SysSharedMemoryWrite, SysSharedMemoryReadByte,
                         SysSharedMemoryWriteByte};
  struct Case {
    RTS_UI32 offset, size;
    bool ok;
  };
  const Case cases[] = {
      {0, 100, true}, {99, 1, true}, {100, 0, true}, {40, 20, true},
      {99, 2, false}, {100, 1, false}, {0, 101, false}, {0xFFFFFFFFu, 2, false}, {2, 0xFFFFFFFFu, false},
  };
  std::vector<RTS_UI8> buf(128, 0x5A);
  for (Copy copy : copies) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size);
      RTS_RESULT rr = ERR_FAILED;
      RTS_UI32 n = 7;
      testcm::InTask([&] { n = copy(h, c.offset, buf.data(), c.size, &rr); });
      EXPECT_EQ(rr, c.ok ? ERR_OK : ERR_PARAMETER);
      EXPECT_EQ(n, c.ok ? c.size : 0u);
    }
  }
  // Null buffer, invalid, null and made-up handles.
  RTS_UI8 local[4];
  const RTS_HANDLE bad[] = {RTS_INVALID_HANDLE, nullptr, static_cast<RTS_HANDLE>(local)};
  for (Copy copy : copies) {
    RTS_RESULT rr = ERR_OK;
    testcm::InTask([&] { EXPECT_EQ(copy(h, 0, nullptr, 1, &rr), 0u); });
    EXPECT_EQ(rr, ERR_PARAMETER);
    for (RTS_HANDLE b : bad) {
      rr = ERR_OK;
      testcm::InTask([&] { EXPECT_EQ(copy(b, 0, local, 1, &rr), 0u); });
      EXPECT_EQ(rr, ERR_PARAMETER);
    }
  }
}

TEST_F(SysShmTest, BlockAndByteCopiesMoveTheSameBytes) {
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = Create("Copy", 16, &r);
  ASSERT_EQ(r, ERR_OK);
  RTS_UI8 in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  RTS_UI8 out[8] = {};
  RTS_UI8 outByte[8] = {};
  testcm::InTask([&] {
    EXPECT_EQ(SysSharedMemoryWrite(h, 2, in, 4, nullptr), 4u);
    EXPECT_EQ(SysSharedMemoryWriteByte(h, 6, in + 4, 4, nullptr), 4u);
    EXPECT_EQ(SysSharedMemoryReadByte(h, 2, outByte, 8, nullptr), 8u);
    EXPECT_EQ(SysSharedMemoryRead(h, 2, out, 8, nullptr), 8u);
  });
  EXPECT_EQ(memcmp(in, out, 8), 0);
  EXPECT_EQ(memcmp(in, outByte, 8), 0);
  RTS_UI8* p = nullptr;
  testcm::InTask([&] { p = static_cast<RTS_UI8*>(SysSharedMemoryGetPointer(h, &r)); });
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(p[0], 0);  // fresh memory is zeroed
  EXPECT_EQ(p[2], 1);
  EXPECT_EQ(p[9], 8);
  testcm::InTask([&] { EXPECT_EQ(SysSharedMemoryGetPointer(RTS_INVALID_HANDLE, &r), nullptr); });
  EXPECT_EQ(r, ERR_PARAMETER);
}

TEST_F(SysShmTest, CloseBringsTheOpenCountBackSoDeleteSucceeds) {
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = Create("Life", 32, &r);
  ASSERT_EQ(r, ERR_OK);
  RTS_UI32 size = 0;
  ASSERT_EQ(Open("Life", &size, &r), h);
  EXPECT_EQ(Call(SysSharedMemoryDelete, h), ERR_FAILED);  // still open
  EXPECT_EQ(Call(SysSharedMemoryClose, h), ERR_OK);
  EXPECT_EQ(Call(SysSharedMemoryDelete, h), ERR_OK);
  // More closes than opens leave the count at 0.
  EXPECT_EQ(Call(SysSharedMemoryClose, h), ERR_OK);
  EXPECT_EQ(Call(SysSharedMemoryDelete, h), ERR_OK);
  // The memory stays registered: it opens again with its contents.
  RTS_UI8 v = 0x42;
  testcm::InTask([&] { SysSharedMemoryWrite(h, 5, &v, 1, nullptr); });
  size = 0;
  EXPECT_EQ(Open("Life", &size, &r), h);
  EXPECT_EQ(size, 32u);
  RTS_UI8 back = 0;
  testcm::InTask([&] { SysSharedMemoryRead(h, 5, &back, 1, nullptr); });
  EXPECT_EQ(back, 0x42);
  EXPECT_EQ(Call(SysSharedMemoryClose, RTS_INVALID_HANDLE), ERR_PARAMETER);
  EXPECT_EQ(Call(SysSharedMemoryDelete, nullptr), ERR_PARAMETER);
}

TEST_F(SysShmTest, MappingAtAPhysicalAddressOfTheBoard) {
  const std::string nvram = ::testing::TempDir() + "shm-nvram-" + std::to_string(getpid());
  std::unique_ptr<Board> board = Board::create(*boardVariant(0), nvram.c_str());
  ASSERT_NE(board, nullptr);
  // The FPGA's option-slot window is memory on the board.
  const uintptr_t phys = board->windowBase(0x10EE, 0x0302, 0);
  ASSERT_NE(phys, 0u);
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = Create("Slots", 0x1000, &r, phys);
  ASSERT_NE(h, RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_OK);
  void* p = nullptr;
  testcm::InTask([&] { p = SysSharedMemoryGetPointer(h, nullptr); });
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p), phys);
  RTS_UI8 bytes[3] = {7, 8, 9};
  testcm::InTask([&] { EXPECT_EQ(SysSharedMemoryWriteByte(h, 0x10, bytes, 3, &r), 3u); });
  EXPECT_EQ(reinterpret_cast<volatile RTS_UI8*>(phys)[0x11], 8);

  // Mappings are not entered in the named-object table.
  PLC_OBJ_TAB_ENTRY e;
  testcm::InTask([&] { EXPECT_EQ(objTabFind("Slots", OBJTAB_TYPE_SHM, &e), ERR_NO_OBJECT); });
  // Created again while one user holds it: fine; by a second: a duplicate.
  EXPECT_EQ(Create("Slots", 0x1000, &r, phys), h);
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(Create("Slots", 0x1000, &r, phys), h);
  EXPECT_EQ(r, ERR_DUPLICATE);
  RTS_UI32 size = 0;
  EXPECT_EQ(Open("Slots", &size, &r, phys + 0x1000), RTS_INVALID_HANDLE);  // another address
  EXPECT_EQ(r, ERR_NO_OBJECT);

  EXPECT_EQ(Call(SysSharedMemoryClose, h), ERR_OK);
  EXPECT_EQ(Call(SysSharedMemoryClose, h), ERR_OK);
  EXPECT_EQ(Call(SysSharedMemoryDelete, h), ERR_OK);
  // Gone: the handle is refused, the name unknown, the board's memory kept.
  testcm::InTask([&] { EXPECT_EQ(SysSharedMemoryGetPointer(h, &r), nullptr); });
  EXPECT_EQ(r, ERR_PARAMETER);
  EXPECT_EQ(Open("Slots", &size, &r, phys), RTS_INVALID_HANDLE);
  EXPECT_EQ(reinterpret_cast<volatile RTS_UI8*>(phys)[0x12], 9);
  for (const std::string& v : board->takeViolations()) ADD_FAILURE() << v;
  board.reset();
  std::remove(nvram.c_str());
}

TEST_F(SysShmTest, ASixthDescriptorExtendsThePoolByOneBlock) {
  const char* names[] = {"S1", "S2", "S3", "S4", "S5", "S6", "S7"};
  std::vector<RTS_HANDLE> handles;
  auto extensions = [](RTS_HANDLE h) {
    RTS_BCB* pBcb = reinterpret_cast<RTS_BCB*>(static_cast<RTS_UI8*>(h) - sizeof(RTS_BCB));
    int n = 0;
    for (MEMPOOL_EXTENSION* p = pBcb->pPool->pExtensions.get(); p != nullptr; p = p->pNext.get()) n++;
    return n;
  };
  for (const char* n : names) {
    RTS_RESULT r = ERR_FAILED;
    handles.push_back(Create(n, 8, &r));
    ASSERT_EQ(r, ERR_OK) << n;
    if (handles.size() == 5) {
      EXPECT_EQ(extensions(handles[0]), 0);
    } else if (handles.size() == 6) {
      EXPECT_EQ(extensions(handles[0]), 1);
    }
  }
  EXPECT_EQ(extensions(handles[0]), 2);
  for (size_t i = 0; i < handles.size(); i++)
    for (size_t j = i + 1; j < handles.size(); j++) EXPECT_NE(handles[i], handles[j]);
}

TEST_F(SysShmTest, MemoryOfAnotherUserIsFoundThroughTheTable) {
  static RTS_UI8 s_area[64];  // another runtime's block, low as all firmware memory
  PLC_OBJ_TAB_ENTRY e = {OBJTAB_TYPE_SHM, 0, 0, sizeof(s_area)};
  ASSERT_TRUE(Addr32From(s_area, &e.ulValue1));
  ASSERT_TRUE(Addr32From(objTabNameCopy("Other"), &e.pszName));
  testcm::InTask([&] { ASSERT_EQ(objTabAdd(&e), ERR_OK); });
  s_area[3] = 0x33;
  RTS_UI32 size = 0;
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = Open("Other", &size, &r, 0x1234);  // the address is not compared here
  ASSERT_NE(h, RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(size, sizeof(s_area));
  RTS_UI8 v = 0;
  testcm::InTask([&] { SysSharedMemoryRead(h, 3, &v, 1, &r); });
  EXPECT_EQ(v, 0x33);
  // Known here now; deleting it leaves the other user's memory alone.
  EXPECT_EQ(Open("Other", &size, &r), h);
  EXPECT_EQ(Call(SysSharedMemoryClose, h), ERR_OK);
  EXPECT_EQ(Call(SysSharedMemoryDelete, h), ERR_OK);
  EXPECT_EQ(s_area[3], 0x33);
}

TEST_F(SysShmTest, NothingBeforeTheStartHook) {
  testcm::InTask([] { testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true); });
  testcm::Reset();
  ASSERT_EQ(testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, SysShm__Entry}), ERR_OK);
  RTS_RESULT r = ERR_OK;
  EXPECT_EQ(Create("Early", 8, &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_NOTINITIALIZED);
  RTS_UI32 size = 0;
  EXPECT_EQ(Open("Early", &size, &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_NOTINITIALIZED);
  testcm::InTask([] { testcm::CallHook(CH_INIT_SYSTEM); });
}

TEST_F(SysShmTest, IecWrappersWithThirtyTwoBitHandles) {
  std::vector<std::string> names;
  for (const testcm::Offer& o : testcm::Exports(CMPID_SysShm)) names.push_back(o.name);
  const std::vector<std::string> expect = {
      "syssharedmemorywrite", "syssharedmemoryreadbyte", "syssharedmemorycreate", "syssharedmemorydelete",
      "syssharedmemorygetpointer", "syssharedmemoryopen2", "syssharedmemoryread", "syssharedmemoryclose",
      "syssharedmemoryopen", "syssharedmemorywritebyte"};
  EXPECT_EQ(names, expect);
  typedef void (*OpenFn)(syssharedmemoryopen_struct*);
  typedef void (*CopyFn)(syssharedmemoryread_struct*);
  auto open = reinterpret_cast<OpenFn>(testcm::Export(CMPID_SysShm, "syssharedmemoryopen"));
  auto open2 = reinterpret_cast<OpenFn>(testcm::Export(CMPID_SysShm, "syssharedmemoryopen2"));
  auto write = reinterpret_cast<CopyFn>(testcm::Export(CMPID_SysShm, "syssharedmemorywrite"));
  auto read = reinterpret_cast<CopyFn>(testcm::Export(CMPID_SysShm, "syssharedmemoryread"));
  ASSERT_TRUE(open && open2 && write && read);
  // IEC data lies low: statics.
  static char s_name[] = "Iec";
  static RTS_UI32 s_size;
  static RTS_RESULT s_r;
  static RTS_UI8 s_data[4] = {9, 8, 7, 6};
  static RTS_UI8 s_back[4];
  testcm::InTask([&] {
    syssharedmemoryopen_struct o{};
    o.pszName.set(s_name);
    o.pulSize.set(&s_size);
    o.pResult.set(&s_r);
    s_size = 16;
    open2(&o);
    EXPECT_EQ(o.SysSharedMemoryCreate, 0xFFFFFFFFu);
    EXPECT_EQ(s_r, ERR_NO_OBJECT);
    open(&o);  // creates what it cannot open
    EXPECT_EQ(s_r, ERR_OK);
    const RTS_UI32 h = o.SysSharedMemoryCreate;
    ASSERT_NE(h, 0xFFFFFFFFu);
    s_size = 0;
    open(&o);
    EXPECT_EQ(o.SysSharedMemoryCreate, h);
    EXPECT_EQ(s_size, 16u);

    syssharedmemoryread_struct c{};
    c.hShm = h;
    c.ulOffset = 12;
    c.pbyData.set(s_data);
    c.ulSize = 4;
    c.pResult.set(&s_r);
    write(&c);
    EXPECT_EQ(c.Result, 4u);
    c.pbyData.set(s_back);
    read(&c);
    EXPECT_EQ(c.Result, 4u);
    EXPECT_EQ(memcmp(s_data, s_back, 4), 0);
    c.ulOffset = 13;  // one byte past the end
    read(&c);
    EXPECT_EQ(c.Result, 0u);
    EXPECT_EQ(s_r, ERR_PARAMETER);
  });
}

TEST_F(SysShmTest, OneObjectPerSharedMemory) {
  ISysShm* a = testcm::Get<ISysShm>(CLASSID_CSysShm, ITFID_ISysShm);
  ISysShm* b = testcm::Get<ISysShm>(CLASSID_CSysShm, ITFID_ISysShm);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  RTS_RESULT r = ERR_OK;
  EXPECT_EQ(a->QueryInterface(a, 271, &r), nullptr);
  EXPECT_EQ(r, ERR_NOTIMPLEMENTED);
  a->Release(a);  // the query's reference
  b->Release(b);
  testcm::InTask([&] {
    RTS_UI32 size = 8;
    EXPECT_EQ(a->ISysSharedMemoryCreate("Obj", 0, &size, &r), a);
    EXPECT_EQ(r, ERR_OK);
    size = 0;
    EXPECT_EQ(b->ISysSharedMemoryOpen("Obj", 0, &size, &r), b);
    EXPECT_EQ(size, 8u);
    RTS_UI8 v = 5, back = 0;
    EXPECT_EQ(a->ISysSharedMemoryWrite(1, &v, 1, &r), 1u);
    EXPECT_EQ(b->ISysSharedMemoryReadByte(1, &back, 1, &r), 1u);
    EXPECT_EQ(back, 5);
    EXPECT_EQ(b->ISysSharedMemoryGetPointer(&r), a->ISysSharedMemoryGetPointer(&r));
    // Close and delete end each object; the open count falls to 0 first.
    EXPECT_EQ(b->ISysSharedMemoryClose(), ERR_OK);
    EXPECT_EQ(a->ISysSharedMemoryDelete(), ERR_OK);
  });
}

}  // namespace
