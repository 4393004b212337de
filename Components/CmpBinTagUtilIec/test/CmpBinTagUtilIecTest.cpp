// The binary-tag IEC functions as an IEC program calls them: records in
// firmware memory, handles of heap blocks and of the program's memory,
// invalid handles, a document written and read back, fill bytes and save
// points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CmpBinTagUtilIec.h"
#include "CmpIecHandle.h"
#include "SysMem.h"
#include "TestCM.h"

namespace {

template <class R>
void Call(const char* pszName, R* pRecord) {
  ASSERT_TRUE(testcm::CallExport(CMPID_CmpBinTagUtilIec, pszName, pRecord)) << pszName;
}

template <class T>
RTS_UI32 A32(T* p) {
  return static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(p));
}

// Program memory lies in firmware memory, as an application's areas do.
alignas(4) RTS_UI8 s_mem[2][2048];
alignas(4) RTS_UI8 s_doc[256];

struct Components {
  Components() {
    testcm::Reset();
    EXPECT_EQ(ERR_OK, testcm::Load({SysMem__Entry, CmpBinTagUtil__Entry, CmpBinTagUtilIec__Entry}));
    testcm::CallHook(CH_INIT_SYSTEM);
    testcm::CallHook(CH_INIT);
  }
  ~Components() {
    testcm::CallHook(CH_EXIT, 0, 0, true);
    testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    testcm::Reset();
  }
};

RTS_UI32 NewWriter() {
  RTS_RESULT r = 99;
  btagcreatedynamic_struct c = {};
  c.pResult.set(&r);
  Call("btagwritercreatedynamic", &c);
  EXPECT_EQ(ERR_OK, r);
  return c.hHandle;
}

}  // namespace

TEST(BinTagUtilIec, AllFunctionsAreOfferedByName) {
  testcm::InTask([] {
    Components c;
    std::vector<testcm::Offer> offers = testcm::Exports(CMPID_CmpBinTagUtilIec);
    ASSERT_EQ(32u, offers.size());
    for (const testcm::Offer& o : offers) {
      if (o.name == "btagswapheader") { EXPECT_EQ(0x5C8E76D6u, o.sig); }
      else if (o.name == "btagwriterinit2") EXPECT_EQ(0x2F371786u, o.sig);
      else EXPECT_EQ(0u, o.sig) << o.name;
    }
  });
}

TEST(BinTagUtilIec, HandlesInTheProgramsMemoryNeedTheWholeBlock) {
  testcm::InTask([] {
    Components c;
    struct Case {
      const char* fn;
      RTS_UI32 need;
    };
    for (Case k : {Case{"btagwritercreate", 1640}, Case{"btagreadercreate", 1232}}) {
      SCOPED_TRACE(k.fn);
      RTS_RESULT r = 0;
      btagcreate_struct rec = {};
      rec.pMemory.set(s_mem[0]);
      rec.ulSize = k.need - 1;
      rec.pResult.set(&r);
      Call(k.fn, &rec);
      EXPECT_EQ(ERR_NOMEMORY, r);
      EXPECT_EQ(RTS_IEC_INVALID_HANDLE, rec.hHandle);
      memset(s_mem[0], 0x5A, sizeof(s_mem[0]));
      rec.ulSize = k.need;
      Call(k.fn, &rec);
      EXPECT_EQ(ERR_OK, r);
      EXPECT_EQ(A32(s_mem[0]), rec.hHandle);
      EXPECT_EQ(0u, *reinterpret_cast<RTS_UI32*>(s_mem[0]));
      // Destroying leaves the program's memory as it is.
      btaghandle_struct d = {rec.hHandle, 99};
      Call(k.fn[4] == 'w' ? "btagwriterdestroy" : "btagreaderdestroy", &d);
      EXPECT_EQ(ERR_OK, d.Result);
      EXPECT_EQ(0x5A, s_mem[0][k.need]);
      rec.pMemory.set(nullptr);
      Call(k.fn, &rec);
      EXPECT_EQ(ERR_PARAMETER, r);
    }
  });
}

TEST(BinTagUtilIec, InvalidHandlesAreRefusedWith2) {
  testcm::InTask([] {
    Components c;
    for (RTS_UI32 h : {0u, RTS_IEC_INVALID_HANDLE}) {
      btaghandle_struct d = {h, 99};
      for (const char* fn : {"btagwriterdestroy", "btagreaderdestroy", "btagwriterdestroysavepoint",
                             "btagreaderskipcontent"}) {
        d.Result = 99;
        Call(fn, &d);
        EXPECT_EQ(ERR_PARAMETER, d.Result) << fn;
      }
      btagreaderpeeknext_struct pk = {h, 99};
      Call("btagreaderpeeknext", &pk);
      EXPECT_EQ(ERR_PARAMETER, pk.Result);
      btaginit_struct in = {h, {}, 10, 99};
      Call("btagwriterinit", &in);
      EXPECT_EQ(ERR_PARAMETER, in.Result);
      btagwriterrestoresavepoint_struct rs = {h, h, 99};
      Call("btagwriterrestoresavepoint", &rs);
      EXPECT_EQ(ERR_PARAMETER, rs.Result);
      RTS_RESULT r = 0;
      btagwritercreatesavepointdynamic_struct sp = {h, {}, 0};
      sp.pResult.set(&r);
      Call("btagwritercreatesavepointdynamic", &sp);
      EXPECT_EQ(ERR_PARAMETER, r);
      EXPECT_EQ(RTS_IEC_INVALID_HANDLE, sp.hSavepoint);
    }
  });
}

TEST(BinTagUtilIec, DocumentWrittenAndReadBack) {
  testcm::InTask([] {
    Components c;
    RTS_UI32 hw = NewWriter();
    EXPECT_EQ(1u, *static_cast<RTS_UI32*>(FromIecHandle(hw)));
    btaginit_struct in = {hw, {}, sizeof(s_doc), 99};
    in.pBuffer.set(s_doc);
    Call("btagwriterinit", &in);
    ASSERT_EQ(ERR_OK, in.Result);
    btagwriterstarttag_struct st = {hw, 0x01, BTAG_ALIGN(4, 0), 0, 99};
    Call("btagwriterstarttag", &st);
    ASSERT_EQ(ERR_OK, st.Result);
    static RTS_UI8 abc[3] = {'a', 'b', 'c'};
    btagwriterappendblob_struct bl = {hw, {}, 3, 99};
    bl.pData.set(abc);
    Call("btagwriterappendblob", &bl);
    ASSERT_EQ(ERR_OK, bl.Result);
    // Modulus 4, remainder 0 after three content bytes: one fill byte.
    btagwriterfill_struct fill = {hw, 0xEE, {}, BTAG_ALIGN(4, 0), 99};
    Call("btagwriterappendfillbytes", &fill);
    ASSERT_EQ(ERR_OK, fill.Result);
    btagwriterendtag_struct et = {hw, 0x01, 99};
    Call("btagwriterendtag", &et);
    ASSERT_EQ(ERR_OK, et.Result);
    static Ptr32<RTS_UI8> pDoc;
    static RTS_UI32 ulDoc = 0;
    btagpointerlength_struct fin = {hw, {}, {}, 99};
    fin.ppBuffer.set(&pDoc);
    fin.pulSize.set(&ulDoc);
    Call("btagwriterfinish", &fin);
    ASSERT_EQ(ERR_OK, fin.Result);
    EXPECT_EQ(s_doc, pDoc.get());
    ASSERT_GE(ulDoc, 6u);

    RTS_RESULT r = 0;
    btagcreate_struct cr = {};
    cr.pMemory.set(s_mem[1]);
    cr.ulSize = sizeof(s_mem[1]);
    cr.pResult.set(&r);
    Call("btagreadercreate", &cr);
    ASSERT_EQ(ERR_OK, r);
    btaginit_struct ri = {cr.hHandle, {}, ulDoc, 99};
    ri.pBuffer.set(pDoc.get());
    Call("btagreaderinit", &ri);
    ASSERT_EQ(ERR_OK, ri.Result);
    static RTS_UI32 ulMoved = 99, ulId = 0, ulLen = 0;
    btagreadervalue_struct mv = {cr.hHandle, {}, 99};
    mv.pulValue.set(&ulMoved);
    Call("btagreadermovenext", &mv);
    ASSERT_EQ(ERR_OK, mv.Result);
    EXPECT_EQ(static_cast<RTS_UI32>(BTAG_MOVE_ENTERED), ulMoved);
    btagreadervalue_struct id = {cr.hHandle, {}, 99};
    id.pulValue.set(&ulId);
    Call("btagreadergettagid", &id);
    EXPECT_EQ(1u, ulId);
    static RTS_UI8 bData = 7;
    btagreaderisdatatag_struct dt = {cr.hHandle, {}, 99};
    Call("btagreaderisdatatag", &dt);
    EXPECT_EQ(ERR_PARAMETER, dt.Result);
    dt.pbData.set(&bData);
    Call("btagreaderisdatatag", &dt);
    EXPECT_EQ(ERR_OK, dt.Result);
    EXPECT_EQ(1, bData);
    static Ptr32<RTS_UI8> pContent;
    btagpointerlength_struct gc = {cr.hHandle, {}, {}, 99};
    gc.ppBuffer.set(&pContent);
    gc.pulSize.set(&ulLen);
    Call("btagreadergetcontent", &gc);
    ASSERT_EQ(ERR_OK, gc.Result);
    ASSERT_EQ(4u, ulLen);
    EXPECT_EQ(0, memcmp(pContent.get(), "abc\xEE", 4));

    btaghandle_struct d = {hw, 99};
    Call("btagwriterdestroy", &d);
    EXPECT_EQ(ERR_OK, d.Result);
  });
}

TEST(BinTagUtilIec, SavePointRestoresTheWriter) {
  testcm::InTask([] {
    Components c;
    RTS_UI32 hw = NewWriter();
    btaginit_struct in = {hw, {}, sizeof(s_doc), 99};
    in.pBuffer.set(s_doc);
    Call("btagwriterinit", &in);
    RTS_RESULT r = 99;
    btagwritercreatesavepoint_struct sp = {hw, {}, 1615, {}, 0};
    sp.pMemory.set(s_mem[0]);
    sp.pResult.set(&r);
    Call("btagwritercreatesavepoint", &sp);
    EXPECT_EQ(ERR_NOMEMORY, r);
    sp.ulSize = 1616;
    Call("btagwritercreatesavepoint", &sp);
    ASSERT_EQ(ERR_OK, r);
    btagwriterstarttag_struct st = {hw, 0x02, BTAG_ALIGN(4, 0), 0, 99};
    Call("btagwriterstarttag", &st);
    ASSERT_EQ(ERR_OK, st.Result);
    btagwriterrestoresavepoint_struct rs = {hw, sp.hSavepoint, 99};
    Call("btagwriterrestoresavepoint", &rs);
    ASSERT_EQ(ERR_OK, rs.Result);
    // Nothing open after the restore: the finish succeeds with no bytes.
    static Ptr32<RTS_UI8> pDoc;
    static RTS_UI32 ulDoc = 99;
    btagpointerlength_struct fin = {hw, {}, {}, 99};
    fin.ppBuffer.set(&pDoc);
    fin.pulSize.set(&ulDoc);
    Call("btagwriterfinish", &fin);
    EXPECT_EQ(ERR_OK, fin.Result);
    EXPECT_EQ(0u, ulDoc);
    Call("btagwriterinit", &in);
    btagwritercreatesavepointdynamic_struct spd = {hw, {}, 0};
    spd.pResult.set(&r);
    Call("btagwritercreatesavepointdynamic", &spd);
    ASSERT_EQ(ERR_OK, r);
    EXPECT_EQ(1u, *static_cast<RTS_UI32*>(FromIecHandle(spd.hSavepoint)));
    btaghandle_struct d = {spd.hSavepoint, 99};
    Call("btagwriterdestroysavepoint", &d);
    EXPECT_EQ(ERR_OK, d.Result);
  });
}
