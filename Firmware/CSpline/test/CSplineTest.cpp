// The spline calculators: the coefficients they compute (against each
// other and against splines known in closed form), their codes, the
// coefficient files they write on the card, the profiles they hand to the
// profile table, and the elimination's pivot test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CSpline.h"
#include "CSpline2.h"
#include "CSpline3.h"
#include "CSplineSolve.h"
#include "FileSys.h"
#include "GlobalDebug.h"
#include "ProfilAnwenderExt.h"
#include "ProfilContr.h"
#include "card.h"
#include "kernelHost.h"
#include "msgQLib.h"

// Nothrow allocations fail on request of the calling task, so that the
// paths for no memory can be reached: every array, the arrays of one
// size, or the objects. Weak: a build that brings its own operator new
// keeps it, and the cases that need this one are skipped.
namespace {
// nArraySize is a size in bytes that must match exactly, with 0 for no match. bObjects acts on the
// single-object form, the other two on the array form. A default plan lets all allocations
// through.
struct S_FailPlan {
  bool bAllArrays = false;
  size_t nArraySize = 0;
  bool bObjects = false;
};
// One plan per thread: it must be set on the thread that makes the allocations, so the tests set
// it inside the function they run in the task.
thread_local S_FailPlan t_fail;

// malloc(0) may return null, which a caller would take for a failed allocation, so one byte is
// asked for instead.
void* Allocate(size_t n) { return malloc(n == 0 ? 1 : n); }
// The throwing forms do not look at the plan, so containers and strings keep working while nothrow
// allocations are made to fail.
void* AllocateOrThrow(size_t n) {
  void* p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

__attribute__((weak)) void* operator new(size_t n) { return AllocateOrThrow(n); }
__attribute__((weak)) void* operator new[](size_t n) { return AllocateOrThrow(n); }
__attribute__((weak)) void* operator new(size_t n, const std::nothrow_t&) noexcept {
  return t_fail.bObjects ? nullptr : Allocate(n);
}
__attribute__((weak)) void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  // Comparing the size lets a test pass the work arrays and fail a later, smaller array of the
  // same call.
  if (t_fail.bAllArrays || (t_fail.nArraySize != 0 && n == t_fail.nArraySize)) return nullptr;
  return Allocate(n);
}
// All the forms of new above take their memory from malloc, so the matching deletes, sized and
// nothrow ones included, have to end in free. Replace or drop the whole set together.
__attribute__((weak)) void operator delete(void* p) noexcept { free(p); }
__attribute__((weak)) void operator delete[](void* p) noexcept { free(p); }
__attribute__((weak)) void operator delete(void* p, size_t) noexcept { free(p); }
__attribute__((weak)) void operator delete[](void* p, size_t) noexcept { free(p); }
__attribute__((weak)) void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
__attribute__((weak)) void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }

namespace {

// The calculators take char*, while the tests pass literals. This holds only as long as the callee
// does not write through the pointer.
char* Name(const char* pc) { return const_cast<char*>(pc); }

using Record = std::array<double, 4>;

// A point file, field by field.
struct PointFile {
  int32_t lHeaderWord = 4711;
  // Type 1 is the default because CL_CSpline answers -4 to types 0 and 2; a default file thus
  // suits both file calculators.
  int32_t lType = 1;
  double dStart = 0.0, dEnd = 0.0;
  std::vector<double> y;

  // Appends the fields one by one, so no padding of the struct gets into the file. The head takes
  // 4 + 4 + 8 + 8 = 24 bytes and a value 8 more: three values give 48 bytes.
  std::string Binary() const {
    std::string s;
    auto put = [&s](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
    put(&lHeaderWord, 4);
    put(&lType, 4);
    put(&dStart, 8);
    put(&dEnd, 8);
    put(y.data(), y.size() * sizeof(double));
    return s;
  }
  std::string Text() const {
    std::ostringstream s;
    // 17 significant digits bring a double back unchanged, so the text file describes the same
    // points as its binary twin.
    s.precision(17);
    s << lHeaderWord << ' ' << lType << '\n' << dStart << ' ' << dEnd << '\n';
    // The line feed after the last value is needed: a number that ends with the file is not
    // counted.
    for (double d : y) s << d << '\n';
    return s.str();
  }
};

// The defaults stand for a file that could not be parsed: no records, a count of 0 and bExactSize
// false.
struct CoefficientFile {
  std::string sHeader;
  int32_t lHeaderWord = 0, lN = 0, lEndMark = 0;
  std::vector<Record> records;
  bool bExactSize = false;
};

// Splits a file into 64 bytes of header line, two 4-byte words, 32 bytes per interval and the
// 4-byte end mark. Three points give two records and 72 + 64 + 4 = 140 bytes. A file that is too
// short comes back without records rather than being read past its end.
CoefficientFile Parse(const std::string& s) {
  CoefficientFile f;
  if (s.size() < 72) return f;
  f.sHeader = s.substr(0, 64);
  memcpy(&f.lHeaderWord, &s[64], 4);
  memcpy(&f.lN, &s[68], 4);
  // Below 2 there is no interval, and a negative count would turn into a huge size in the next
  // step.
  if (f.lN < 2) return f;
  const size_t nEnd = 72 + 32 * static_cast<size_t>(f.lN - 1);
  if (s.size() < nEnd + 4) return f;
  f.records.resize(f.lN - 1);
  for (int32_t i = 0; i < f.lN - 1; ++i) memcpy(f.records[i].data(), &s[72 + 32 * i], 32);
  memcpy(&f.lEndMark, &s[nEnd], 4);
  f.bExactSize = s.size() == nEnd + 4;
  return f;
}

// n equally spaced positions from 0 to 1. n = 0 gives an empty list, which the row without values
// uses; n = 1 would divide 0 by 0.
std::vector<double> Grid(int n) {
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = static_cast<double>(i) / (n - 1);
  return x;
}
template <class F>
std::vector<double> Sample(int n, F f) {
  std::vector<double> y;
  for (double x : Grid(n)) y.push_back(f(x));
  return y;
}

// Coefficients reach some hundreds; compare relative to their size.
void ExpectSameRecords(const std::vector<Record>& exp, const std::vector<Record>& act, const std::string& what) {
  // The loop indexes both lists by the size of the first, so unequal sizes must end the helper
  // here. The tolerance grows with the expected value: for 300 it is 3e-7, below 1 it stays at
  // 1e-9.
  ASSERT_EQ(exp.size(), act.size()) << what;
  for (size_t i = 0; i < exp.size(); ++i)
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(exp[i][k], act[i][k], 1e-9 * std::max(1.0, std::fabs(exp[i][k])))
          << what << ": interval " << i << " coefficient " << k;
}

// The spline's value, slope and curvature at the end of interval i.
std::array<double, 3> AtEnd(const Record& r, double h) {
  // A record is a polynomial in the distance from the start of its interval. For {0.5, 1, 0, 0}
  // and h = 0.5 the end has value 1, slope 1 and curvature 0, which the next record must take up
  // as a, b and 2c.
  return {r[0] + r[1] * h + r[2] * h * h + r[3] * h * h * h, r[1] + 2 * r[2] * h + 3 * r[3] * h * h,
          2 * r[2] + 6 * r[3] * h};
}

// Gives a test a temporary folder as the card and a profile table of its own. The Run helpers
// execute a calculator inside a task and hand back its result code; Put, Get and Exists work on
// the card folder from outside, while ProfileRecords and Eval look at what arrived in the table.
class CSplineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the name has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/talo4-cspline-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
    InTask([this] {
      m_pFileSys = new CL_FileSys();
      m_pContr = new CL_ProfilContr();
    });
  }
  void TearDown() override {
    // Takes things down in reverse order of SetUp: the profiles, the table, the file system
    // object, and after them the folder.
    InTask([this] {
      m_pContr->ProfilDeleteAllData();
      delete m_pContr;
      delete m_pFileSys;
    });
    std::filesystem::remove_all(m_dir);
  }
  template <class F>
  void InTask(F&& f) {
    // The callers capture locals by reference and read them right after this call, so the function
    // has to be finished when it returns.
    host::runInTaskFn(std::forward<F>(f));
  }
  void Put(const std::string& name, const std::string& bytes) {
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete before a calculator opens it. An existing file is replaced.
    std::ofstream(std::filesystem::path(m_dir) / name, std::ios::binary) << bytes;
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(std::filesystem::path(m_dir) / name); }
  // A file that cannot be opened gives an empty string, which Parse answers with a result without
  // records.
  std::string Get(const std::string& name) {
    std::ifstream f(std::filesystem::path(m_dir) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  size_t FileCount() {
    return std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator());
  }

  int32_t RunCSpline(const char* pcIn, const char* pcOut) {
    int32_t r = 1;
    InTask([&] {
      CL_CSpline c;
      r = c.CSpline(Name(pcIn), Name(pcOut));
    });
    return r;
  }
  int32_t RunCSpline2(const char* pcIn, const char* pcOut) {
    // The file calculators answer 0 or a negative code, so a 1 left over shows that the call did
    // not take place.
    int32_t r = 1;
    InTask([&] {
      CL_CSpline2 c;
      r = c.CSpline(Name(pcIn), Name(pcOut));
    });
    return r;
  }
  int32_t RunCSpline3(int32_t lType, int32_t lN, double s0, double s1, double* pdX, double* pdY,
                      S_FailPlan plan = {}) {
    int32_t r = 1;
    InTask([&] {
      CL_CSpline3 c;
      // The plan is active just for the call and is cleared before the task function ends, so
      // later allocations on this thread are not hit.
      t_fail = plan;
      r = c.CSpline(lType, lN, s0, s1, pdX, pdY);
      t_fail = {};
    });
    return r;
  }
  // Whether the allocations above are the ones in use.
  bool FailureHooked() {
    // Finds out whether the operators above are in use by asking for memory that the plan must
    // refuse. If another operator new is linked, the request succeeds, and the block is given back
    // below.
    bool bHooked = false;
    InTask([&] {
      t_fail.bAllArrays = true;
      // A call, not a new-expression: the compiler may leave those out.
      void* p = ::operator new[](16, std::nothrow);
      t_fail = {};
      bHooked = p == nullptr;
      ::operator delete[](p);
    });
    return bHooked;
  }
  // The records of a file calculator's run on pts, or none on failure.
  std::vector<Record> FileRecords(int lCalculator, const PointFile& pts) {
    // PTS.DAT and OUT.QVK are overwritten by the next run; the records are therefore returned as a
    // copy and earlier results stay valid for comparison.
    Put("PTS.DAT", pts.Binary());
    const int32_t r = lCalculator == 1 ? RunCSpline("PTS", "OUT") : RunCSpline2("PTS", "OUT");
    // The fatal ASSERT macros need a void function, so a failure is noted here and an empty list
    // returned, which then fails the caller's size check.
    EXPECT_EQ(0, r) << "calculator " << lCalculator << " type " << pts.lType;
    if (r != 0) return {};
    return Parse(Get("OUT.QVK")).records;
  }
  // An id is not a table index, so ProfilGetIndex translates it first; callers check that the id
  // is above 0 before they come here. The profile stays owned by the table. Null means an empty
  // place or a profile of another type.
  CL_ProfilAnwenderExt* Profile(int32_t lId) {
    CL_Profil* p = m_pContr->m_pProfileTable[CL_ProfilContr::ProfilGetIndex(lId)].lProfileInstance.get();
    return dynamic_cast<CL_ProfilAnwenderExt*>(p);
  }
  std::vector<Record> ProfileRecords(int32_t lId) {
    CL_ProfilAnwenderExt* p = Profile(lId);
    if (p == nullptr) return {};
    std::vector<Record> v;
    // m_lN of the profile counts intervals, whereas lN in a coefficient file counts points: 11
    // points give 11 in the file and 10 here.
    for (int32_t i = 0; i < p->m_lN; ++i) v.push_back({p->m_pdA[i], p->m_pdB[i], p->m_pdC[i], p->m_pdD[i]});
    return v;
  }
  double Eval(int32_t lId, double u) {
    // Starting from NaN makes a later EXPECT_NEAR fail if the table stores no value, since NaN is
    // near to nothing.
    double y = NAN;
    InTask([&] { EXPECT_EQ(0, m_pContr->ProfilCompute(lId, u, 0.0, 0.0, 1.0, 1.0, &y)); });
    return y;
  }

  std::string m_dir;
  CL_FileSys* m_pFileSys = nullptr;
  CL_ProfilContr* m_pContr = nullptr;
};

// The first and last value are both 0, so the list is also a closed one for the periodic type; the
// jumps between the others keep the second derivatives away from zero.
const std::vector<double> kRough = {0, 3, -2, 7, 1, 0, 5, 9, -4, 2, 0};

// ---- the elimination ----------------------------------------------------------------

TEST(CSplineSolve, SolvesTridiagonalAndCyclicSystems) {
  // Diagonally dominant systems with a known solution; the cyclic ones
  // include the two-unknown case, where both couplings meet.
  for (int n : {1, 2, 3, 7}) {
    for (bool bCyclic : {false, true}) {
      // One unknown has no neighbour to wrap around to; the cyclic solver refuses fewer than two.
      if (bCyclic && n < 2) continue;
      std::vector<double> sub(n), diag(n), sup(n), x(n), rhs(n, 0.0), col(n), row(n);
      for (int k = 0; k < n; ++k) {
        // The entries differ from row to row, so a mixed-up index shows in the solution. The
        // diagonal stays the largest: for k = 6 it is 9 against 1.1 + 0.4.
        sub[k] = 0.5 + 0.1 * k;
        sup[k] = 0.7 - 0.05 * k;
        diag[k] = 3.0 + k;
        x[k] = 1.0 - 0.3 * k * k;
      }
      for (int k = 0; k < n; ++k) {
        // Multiplies the matrix by the chosen x to get the right side. In the cyclic case with n =
        // 2, both couplings of row 0 meet x[1] = 0.7: 3·1 + 0.7·0.7 + 0.5·0.7 = 3.84.
        rhs[k] += diag[k] * x[k];
        if (k > 0) rhs[k] += sub[k] * x[k - 1];
        if (k < n - 1) rhs[k] += sup[k] * x[k + 1];
        if (bCyclic && k == 0) rhs[k] += sub[0] * x[n - 1];
        if (bCyclic && k == n - 1) rhs[k] += sup[n - 1] * x[0];
      }
      const int32_t r = bCyclic ? CSplineSolveCyclic(n, sub.data(), diag.data(), sup.data(), rhs.data(),
                                                     col.data(), row.data(), 1e-5)
                                : CSplineSolveTridiag(n, sub.data(), diag.data(), sup.data(), rhs.data(), 1e-5);
      ASSERT_EQ(0, r) << n << bCyclic;
      // The solver leaves the solution in the array of the right side, so rhs now holds x.
      for (int k = 0; k < n; ++k) EXPECT_NEAR(x[k], rhs[k], 1e-12) << "n " << n << " cyclic " << bCyclic;
    }
  }
}

TEST(CSplineSolve, SingularSystemsAnswerThePivotCode) {
  // Row 2 is row 1 twice: the second pivot vanishes. A zero first pivot
  // and a small last one are caught too.
  {
    std::vector<double> sub = {0, 2}, diag = {1, 2}, sup = {1, 0}, rhs = {1, 2};
    // The first step takes 2/1 = 2 times row 0 from row 1, which leaves 2 − 2·1 = 0 on the
    // diagonal.
    EXPECT_EQ(ERR_CSPLINE_PIVOT, CSplineSolveTridiag(2, sub.data(), diag.data(), sup.data(), rhs.data(), 1e-5));
  }
  {
    std::vector<double> sub = {0, 1, 1}, diag = {0, 4, 4}, sup = {1, 1, 0}, rhs = {1, 1, 1};
    // The test comes before the division, so a zero in the first row is reported and never divided
    // by.
    EXPECT_EQ(ERR_CSPLINE_PIVOT, CSplineSolveTridiag(3, sub.data(), diag.data(), sup.data(), rhs.data(), 1e-5));
  }
  {
    std::vector<double> sub = {0}, diag = {1e-6}, sup = {0}, rhs = {1};
    // With a single row the elimination loop does not run; the separate test of the last pivot has
    // to catch 1e-6 against the limit of 1e-5.
    EXPECT_EQ(ERR_CSPLINE_PIVOT, CSplineSolveTridiag(1, sub.data(), diag.data(), sup.data(), rhs.data(), 1e-5));
  }
  {
    // Cyclic rows 1, 1, 0 … that sum to zero in every column: singular.
    std::vector<double> sub = {-1, -1, -1}, diag = {2, 2, 2}, sup = {-1, -1, -1}, rhs = {0, 0, 0}, col(3), row(3);
    // The pivots are 2 and 1.5; the last diagonal entry goes from 2 to 1.5 in the first step and
    // to 1.5 − 1.5 = 0 in the second, so the failure appears only after the loop.
    EXPECT_EQ(ERR_CSPLINE_PIVOT, CSplineSolveCyclic(3, sub.data(), diag.data(), sup.data(), rhs.data(), col.data(),
                                                    row.data(), 1e-5));
  }
}

// ---- coefficients ----------------------------------------------------------------

TEST_F(CSplineTest, ThreePointsOnALineWithSlopeOneGiveTheLine) {
  PointFile pts;
  pts.dStart = pts.dEnd = 1.0;
  pts.y = {0.0, 0.5, 1.0};
  std::vector<double> y = pts.y;
  const int32_t lId = RunCSpline3(1, 3, 1.0, 1.0, nullptr, y.data());
  ASSERT_GT(lId, 0);
  // Both steps rise by 0.5 over a length of 0.5, the same slope 1 as given at the ends. All right
  // sides are then 0, there is no curvature, and a and b alone remain.
  const std::vector<Record> line = {{0, 1, 0, 0}, {0.5, 1, 0, 0}};
  ExpectSameRecords(line, FileRecords(1, pts), "CL_CSpline");
  ExpectSameRecords(line, FileRecords(2, pts), "CL_CSpline2");
  ExpectSameRecords(line, ProfileRecords(lId), "CL_CSpline3");
}

// Takes CL_CSpline2 as the reference because it knows all three types, and compares the other two
// calculators with it. The sine list ends at 10 but starts at 0, so the periodic type is also
// compared on points that do not close.
TEST_F(CSplineTest, CalculatorsAgreeOnElevenPoints) {
  struct Row {
    const char* pcWhat;
    std::vector<double> y;
    double dStart, dEnd;
  };
  const std::vector<Row> rows = {
      {"rough", kRough, 2.0, -3.0},
      {"sine", Sample(11, [](double x) { return 50.0 * std::sin(2 * M_PI * x) + 10.0 * x; }), 300.0, 320.0},
  };
  for (const Row& row : rows) {
    for (int32_t lType : {0, 1, 2}) {
      const std::string what = std::string(row.pcWhat) + " type " + std::to_string(lType);
      PointFile pts;
      pts.lType = lType;
      pts.dStart = row.dStart;
      pts.dEnd = row.dEnd;
      pts.y = row.y;
      const std::vector<Record> ref = FileRecords(2, pts);
      // CL_CSpline accepts type 1 alone; for the other types FileRecords would report its -4 as a
      // failure.
      if (lType == 1) ExpectSameRecords(ref, FileRecords(1, pts), what + ": CL_CSpline");
      std::vector<double> y = row.y;
      const int32_t lId = RunCSpline3(lType, 11, row.dStart, row.dEnd, nullptr, y.data());
      // Stops here on an error code, since the next line uses the id to reach into the table.
      ASSERT_GT(lId, 0) << what;
      ExpectSameRecords(ref, ProfileRecords(lId), what + ": CL_CSpline3");
    }
  }
}

TEST_F(CSplineTest, SplinesMeetTheirDefiningProperties) {
  const int n = 11;
  const double h = 0.1;
  const std::vector<double> x = Grid(n);
  // y = x³ with its own end slopes is reproduced exactly.
  PointFile cube;
  cube.dStart = 0.0;
  // The slope of x³ is 3x², which gives 0 at the start and 3 at the end.
  cube.dEnd = 3.0;
  cube.y = Sample(n, [](double v) { return v * v * v; });
  for (int lCalc : {1, 2}) {
    const std::vector<Record> r = FileRecords(lCalc, cube);
    ASSERT_EQ(10u, r.size());
    for (int i = 0; i < n - 1; ++i) {
      // Expanding (x + t)³ gives x³ + 3x²·t + 3x·t² + t³. The interval that starts at 0.5
      // therefore has 0.125, 0.75, 1.5 and 1.
      const Record exp = {x[i] * x[i] * x[i], 3 * x[i] * x[i], 3 * x[i], 1.0};
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(exp[k], r[i][k], 1e-9) << lCalc << " interval " << i << " " << k;
    }
  }
  // Natural: no curvature at either end; continuous inside.
  PointFile pts;
  pts.y = kRough;
  pts.lType = 0;
  std::vector<Record> r = FileRecords(2, pts);
  ASSERT_EQ(10u, r.size());
  // c is half the second derivative at the start of an interval. The far end has no record of its
  // own, so its curvature is worked out from the last one.
  EXPECT_NEAR(0.0, 2 * r[0][2], 1e-9);
  EXPECT_NEAR(0.0, AtEnd(r[9], h)[2], 1e-9);
  // Ten intervals have nine inner joints; at a joint the end of one record must agree with the
  // start of the next in value, slope and curvature.
  for (int i = 0; i < n - 2; ++i) {
    const auto e = AtEnd(r[i], h);
    EXPECT_NEAR(r[i + 1][0], e[0], 1e-9) << i;
    EXPECT_NEAR(r[i + 1][1], e[1], 1e-9) << i;
    EXPECT_NEAR(2 * r[i + 1][2], e[2], 1e-8) << i;
  }
  // Periodic with y_n = y_1: slope and curvature meet across the ends;
  // with y_n != y_1 it still computes.
  pts.lType = 2;
  r = FileRecords(2, pts);
  ASSERT_EQ(10u, r.size());
  EXPECT_NEAR(r[0][1], AtEnd(r[9], h)[1], 1e-9);
  EXPECT_NEAR(2 * r[0][2], AtEnd(r[9], h)[2], 1e-8);
  // The first value stays 0, so the ends no longer meet. Ten records show that the run answered 0
  // and wrote its file; the coefficients themselves are not checked.
  pts.y.back() = 4.0;
  EXPECT_EQ(10u, FileRecords(2, pts).size());
  // A line stays a line: natural, and clamped with its own slope.
  pts.y = Sample(n, [](double v) { return 2.0 - 5.0 * v; });
  // The slopes matter for type 1 only. The natural type finds the line by itself, because equal
  // steps give right sides of 0.
  pts.dStart = pts.dEnd = -5.0;
  for (int32_t lType : {0, 1}) {
    pts.lType = lType;
    r = FileRecords(2, pts);
    ASSERT_EQ(10u, r.size());
    for (int i = 0; i < n - 1; ++i) {
      EXPECT_NEAR(2.0 - 5.0 * x[i], r[i][0], 1e-12);
      EXPECT_NEAR(-5.0, r[i][1], 1e-9);
      EXPECT_NEAR(0.0, r[i][2], 1e-9);
      EXPECT_NEAR(0.0, r[i][3], 1e-9);
    }
  }
}

// ---- counts and codes of the file calculators ---------------------------------------

TEST_F(CSplineTest, FileCalculatorsAnswerTheirCodes) {
  struct Row {
    const char* pcWhat;
    int lCalc;
    int32_t lType;
    int nValues;
    int32_t lResult;
  };
  // The counts lie on both sides of the limits: 361 is the most CL_CSpline takes, 10000 the most
  // CL_CSpline2 takes, and 2 is one too few for both. The type rows use 11 values, so the count
  // cannot be what is refused.
  const Row rows[] = {
      {"361 values", 1, 1, 361, 0},     {"362 values", 1, 1, 362, -1},       {"2 values", 1, 1, 2, -1},
      {"type 0", 1, 0, 11, -4},         {"type 2", 1, 2, 11, -4},            {"10000 values", 2, 1, 10000, 0},
      {"10001 values", 2, 0, 10001, -1}, {"2 values", 2, 1, 2, -1},          {"type 5", 2, 5, 11, -4},
      {"type -1", 2, -1, 11, -4},       {"no values", 2, 0, 0, -1},
  };
  for (const Row& row : rows) {
    PointFile pts;
    pts.lType = row.lType;
    pts.y = Sample(row.nValues, [](double v) { return v * v; });
    Put("PTS.DAT", pts.Binary());
    // A file left by the row before would make Exists true for a run that failed.
    std::filesystem::remove(std::filesystem::path(m_dir) / "OUT.QVK");
    const int32_t r = row.lCalc == 1 ? RunCSpline("PTS", "OUT") : RunCSpline2("PTS", "OUT");
    EXPECT_EQ(row.lResult, r) << row.lCalc << ": " << row.pcWhat;
    EXPECT_EQ(r == 0, Exists("OUT.QVK")) << row.lCalc << ": " << row.pcWhat;
    if (r == 0) {
      EXPECT_EQ(row.nValues, Parse(Get("OUT.QVK")).lN) << row.pcWhat;
    }
  }
  EXPECT_EQ(-3, RunCSpline("MISSING", "OUT"));
  EXPECT_EQ(-3, RunCSpline2("MISSING", "OUT"));
  EXPECT_EQ(-3, RunCSpline2("missing.asc", "OUT"));
  // A header cut short is unreadable, not a type or count.
  Put("SHORT.DAT", PointFile().Binary().substr(0, 20));
  // 20 of the 24 head bytes are there, so the cut falls inside the second slope.
  EXPECT_EQ(-3, RunCSpline("SHORT", "OUT"));
  EXPECT_EQ(-3, RunCSpline2("SHORT", "OUT"));
  // The last row of the table removed OUT.QVK and was refused, so a file here could only come from
  // one of the failing calls since then.
  EXPECT_FALSE(Exists("OUT.QVK"));
}

TEST_F(CSplineTest, MoreValuesThanTheWorkAreaAreCountedNotStored) {
  // The arrays follow each other in the object: a 362nd value stored
  // would land in the first coefficient.
  PointFile pts;
  pts.y.assign(362, 7.0);
  Put("LONG.DAT", pts.Binary());
  InTask([&] {
    auto c = std::make_unique<CL_CSpline>();
    // The marker differs from the 7.0 that fills the file and is set before the read, so a value
    // written past the point array would show up here.
    c->m_adA[0] = -123.0;
    EXPECT_EQ(-1, c->readCSplineInDat(Name("LONG")));
    EXPECT_EQ(-123.0, c->m_adA[0]);
  });
}

// A slope or value that is no finite number would be carried into every
// coefficient: a binary file with one is refused as a text file is.
TEST_F(CSplineTest, PointFilesWithValuesThatAreNoNumbersAreRefused) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* pcWhat;
    double dStart;
    double dValue;
  };
  const Row rows[] = {
      {"a value NaN", 0.0, kNaN},
      {"a value infinite", 0.0, -kInf},
      {"a slope NaN", kNaN, 1.0},
      {"a slope infinite", kInf, 1.0},
  };
  for (const Row& row : rows) {
    for (int lCalc : {1, 2}) {
      PointFile pts;
      pts.dStart = row.dStart;
      // Type 1 and four values are fine for both calculators, which leaves the bad number as the
      // reason for -3. In the slope rows the third value is an ordinary 1.0.
      pts.y = {0.0, 0.5, row.dValue, 1.0};
      Put("PTS.DAT", pts.Binary());
      EXPECT_EQ(-3, lCalc == 1 ? RunCSpline("PTS", "OUT") : RunCSpline2("PTS", "OUT")) << lCalc << ": " << row.pcWhat;
      EXPECT_FALSE(Exists("OUT.QVK")) << lCalc << ": " << row.pcWhat;
    }
  }
}

// Finite points near the ends of the number range overflow in the solve:
// the coefficients are refused before a file exists, as the point-list
// calculator refuses them (-9), for both file calculators.
TEST_F(CSplineTest, PointsThatOverflowTheSolveWriteNoFile) {
  // The largest double is about 1.8e308. A step from -1e308 to 1e308 is 2e308 and already
  // infinite, although both points are finite and pass the reading.
  const struct {
    const char* pcWhat;
    int32_t lType;
    std::vector<double> y;
  } rows[] = {
      {"natural, from -1e308 to 1e308", 0, {-1e308, 1e308, -1e308, 1e308}},
      {"given slopes, the steps overflow", 1, {1.7e308, -1.7e308, 1.7e308}},
      {"periodic", 2, {1e308, -1e308, 1e308, -1e308, 1e308}},
  };
  for (const auto& row : rows) {
    for (int lCalc : {1, 2}) {
      if (lCalc == 1 && row.lType != 1) continue;
      PointFile pts;
      pts.lType = row.lType;
      pts.y = row.y;
      Put("PTS.DAT", pts.Binary());
      EXPECT_EQ(-9, lCalc == 1 ? RunCSpline("PTS", "OUT") : RunCSpline2("PTS", "OUT")) << lCalc << ": " << row.pcWhat;
      EXPECT_FALSE(Exists("OUT.QVK")) << lCalc << ": " << row.pcWhat;
    }
  }
  // Large but solvable points still give their file.
  PointFile pts;
  pts.lType = 0;
  // The steps are 2e300 and the second derivatives reach about 7e301, well inside the range, so
  // size alone is no reason to refuse a list.
  pts.y = {-1e300, 1e300, -1e300, 1e300};
  Put("PTS.DAT", pts.Binary());
  EXPECT_EQ(0, RunCSpline2("PTS", "OUT"));
  EXPECT_TRUE(Exists("OUT.QVK"));
}

// ---- files --------------------------------------------------------------------

TEST_F(CSplineTest, CoefficientFileHasTheHeaderLineAndTheRecords) {
  PointFile pts;
  pts.lHeaderWord = 0x1234567;
  pts.dStart = pts.dEnd = 1.0;
  pts.y = {0.0, 0.5, 1.0};
  Put("PTS.DAT", pts.Binary());
  ASSERT_EQ(0, RunCSpline("PTS", "CAM1"));
  const std::string s = Get("CAM1.QVK");
  // The base name CAM1.QVK has 8 characters and is set to the right in a field of 12, behind four
  // spaces. Its dot then falls on column 8 and is shown as a space.
  EXPECT_EQ("    CAM1 QVK 00 12345678     CSpline-Koeffizienten-Output-Datei\n", s.substr(0, 64));
  const CoefficientFile f = Parse(s);
  EXPECT_EQ(0x1234567, f.lHeaderWord);
  EXPECT_EQ(3, f.lN);
  EXPECT_TRUE(f.bExactSize);
  ASSERT_GE(s.size(), 4u);
  // All four bytes of the end mark are equal, so this comparison does not depend on the byte
  // order.
  EXPECT_EQ(std::string(4, '\x5A'), s.substr(s.size() - 4));
  // What it wrote is what the profile table loads.
  int32_t lId = 0;
  InTask([&] { lId = m_pContr->ProfilLoad(Name("CAM1"), false); });
  ASSERT_GT(lId, 0);
  // The points lie on y = x, so the loaded profile must return its argument.
  EXPECT_NEAR(0.25, Eval(lId, 0.25), 1e-12);
}

// Checks how the output name becomes a path and a header field, and that a refused name leaves the
// card as it was. The file count is taken after the point file is written, so that file does not
// count as a change.
TEST_F(CSplineTest, OutputNamesAndPaths) {
  PointFile pts;
  pts.y = kRough;
  Put("PTS.DAT", pts.Binary());
  // Nine characters and ".QVK" make a base name of 13: refused before
  // any file is made.
  const size_t nBefore = FileCount();
  EXPECT_EQ(-8, RunCSpline("PTS", "ABCDEFGHI"));
  EXPECT_EQ(-8, RunCSpline2("PTS", "ABCDEFGHI"));
  EXPECT_EQ(nBefore, FileCount());
  // Eight characters and ".QVK" make exactly 12, the longest base name allowed.
  EXPECT_EQ(0, RunCSpline("PTS", "ABCDEFGH"));
  EXPECT_TRUE(Exists("ABCDEFGH.QVK"));
  EXPECT_EQ("ABCDEFGH QVK", Get("ABCDEFGH.QVK").substr(0, 12));
  // A full path is taken as it is, without an extension.
  EXPECT_EQ(0, RunCSpline2("PTS", "ide0:\\OUT.BIN"));
  // Seven characters are set to the right behind five spaces, which puts the dot on column 8
  // again.
  EXPECT_EQ("     OUT BIN", Get("OUT.BIN").substr(0, 12));
  // A folder that does not exist cannot take the file.
  EXPECT_EQ(-3, RunCSpline("PTS", "ide0:\\NODIR\\CAM.QVK"));
  EXPECT_EQ(-3, RunCSpline2("PTS", "ide0:\\NODIR\\CAM.QVK"));
}

// The same points are stored as text and as binary, and all ways of reading them must give the
// records of REF. "pts.Asc" in mixed case does not count as a text name; it gets ".DAT" added and
// so leads to the binary file pts.Asc.DAT.
TEST_F(CSplineTest, InputNamesChooseTextOrBinary) {
  PointFile pts;
  pts.lType = 0;
  pts.y = kRough;
  Put("pts.asc", pts.Text());
  Put("pts.Asc.DAT", pts.Binary());
  Put("PTS.DAT", pts.Binary());
  ASSERT_EQ(0, RunCSpline2("PTS", "REF"));
  ASSERT_EQ(0, RunCSpline2("pts.asc", "TXT"));
  ASSERT_EQ(0, RunCSpline2("pts.Asc", "BIN"));
  ASSERT_EQ(0, RunCSpline2("ide0:\\pts.asc", "PATH"));
  const std::vector<Record> ref = Parse(Get("REF.QVK")).records;
  for (const char* pc : {"TXT.QVK", "BIN.QVK", "PATH.QVK"}) ExpectSameRecords(ref, Parse(Get(pc)).records, pc);
  // Without its binary twin, ".Asc" is no text file.
  std::filesystem::remove(std::filesystem::path(m_dir) / "pts.Asc.DAT");
  // pts.asc is still on the card, but it is not used in place of the binary file.
  EXPECT_EQ(-3, RunCSpline2("pts.Asc", "BIN"));
}

TEST_F(CSplineTest, TextInput) {
  struct Row {
    const char* pcWhat;
    std::string sText;
    int32_t lResult;
    int32_t lN;
  };
  // The first four numbers of a text are the header word, the type and the two slopes; what
  // follows are the values. In the second row the 3 touches the end of the file and is dropped,
  // which leaves two values and gives -1. The 300 ones would still be a finite double; they are
  // refused for passing the limit of 128 characters.
  const Row rows[] = {
      {"white space of any kind, signs and exponents", "7\t0 +0.0 -0e0\r\n0 +2.5e-1\n 1E0  \t-5\n", 0, 4},
      {"last number without white space is lost", "7 0 0 0\n1 2 3", -1, 0},
      {"last number followed by a line end counts", "7 0 0 0\n1 2 3\n", 0, 3},
      {"a word among the values", "7 0 0 0\n1 2 x 3\n", -3, 0},
      {"a decimal comma", "7 0 0 0\n1 2,5 3\n", -3, 0},
      {"a number with trailing letters", "7 0 0 0\n1 2 3abc 4\n", -3, 0},
      {"infinity", "7 0 0 0\n1 inf 2 3\n", -3, 0},
      {"not a number", "7 0 0 0\n1 nan 2 3\n", -3, 0},
      {"out of range", "7 0 0 0\n1 1e999 2 3\n", -3, 0},
      {"a fraction as the type", "7 0.5 0 0\n1 2 3\n", -3, 0},
      {"type 3", "7 3 0 0\n1 2 3\n", -4, 0},
      {"empty", "", -3, 0},
      {"a very long number", "7 0 0 0\n1 2 " + std::string(300, '1') + " 3\n", -3, 0},
  };
  for (const Row& row : rows) {
    Put("pts.asc", row.sText);
    std::filesystem::remove(std::filesystem::path(m_dir) / "OUT.QVK");
    EXPECT_EQ(row.lResult, RunCSpline2("pts.asc", "OUT")) << row.pcWhat;
    EXPECT_EQ(row.lResult == 0, Exists("OUT.QVK")) << row.pcWhat;
    if (row.lResult == 0) {
      const CoefficientFile f = Parse(Get("OUT.QVK"));
      EXPECT_EQ(row.lN, f.lN) << row.pcWhat;
      // The texts that are accepted all begin with 7, which has to appear unchanged in the output.
      EXPECT_EQ(7, f.lHeaderWord) << row.pcWhat;
    }
  }
}

TEST_F(CSplineTest, ClosesItsStreamsUnderTheTaskLockOrWithout) {
  // The switch is set from start-up; both settings read and write alike.
  EXPECT_TRUE(g_bTaskLock);
  PointFile pts;
  pts.y = kRough;
  Put("PTS.DAT", pts.Binary());
  ASSERT_EQ(0, RunCSpline("PTS", "LOCKED"));
  g_bTaskLock = false;
  const int32_t r = RunCSpline("PTS", "FREE");
  // The switch is global, so it is put back before the ASSERT, which could leave the test early
  // and let later tests run without the lock.
  g_bTaskLock = true;
  ASSERT_EQ(0, r);
  // The first 64 bytes hold the file names, which differ; from there on the two files must match
  // byte for byte.
  EXPECT_EQ(Get("LOCKED.QVK").substr(64), Get("FREE.QVK").substr(64));
}

// ---- profiles from point lists ------------------------------------------------------

TEST_F(CSplineTest, UnequalPositionsAreNormalised) {
  // The span is 30, so the three points move to u = 0, 1/3 and 1, where the values 0, 1 and 2 are
  // looked up below.
  std::vector<double> x = {10, 20, 40}, y = {0, 1, 2};
  const int32_t lId = RunCSpline3(0, 3, 0.0, 0.0, x.data(), y.data());
  ASSERT_GT(lId, 0);
  EXPECT_NEAR(0.0, Eval(lId, 0.0), 1e-12);
  EXPECT_NEAR(1.0, Eval(lId, 1.0 / 3.0), 1e-12);
  EXPECT_NEAR(2.0, Eval(lId, 1.0), 1e-12);
  // Slopes are per unit of x: over a span of 30, 0.1 becomes 3 per unit
  // of u, and the line y = 0.1·x comes out exactly.
  x = {10, 15, 25, 40};
  y = {1, 1.5, 2.5, 4};
  const int32_t lLine = RunCSpline3(1, 4, 0.1, 0.1, x.data(), y.data());
  ASSERT_GT(lLine, 0);
  const std::vector<Record> r = ProfileRecords(lLine);
  ASSERT_EQ(3u, r.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(y[i], r[i][0], 1e-12);
    EXPECT_NEAR(3.0, r[i][1], 1e-9);
    EXPECT_NEAR(0.0, r[i][2], 1e-9);
    EXPECT_NEAR(0.0, r[i][3], 1e-9);
  }
  // u = 1/3 is x = 10 + 30/3 = 20, which lies between two points; 0.1·20 gives 2.
  EXPECT_NEAR(2.0, Eval(lLine, 1.0 / 3.0), 1e-12);
  // Periodic on unequal positions: slope and curvature meet at the ends.
  x = {0, 1, 3, 4, 7};
  y = {1, 3, -2, 0, 1};
  const int32_t lPer = RunCSpline3(2, 5, 0.0, 0.0, x.data(), y.data());
  ASSERT_GT(lPer, 0);
  const std::vector<Record> p = ProfileRecords(lPer);
  ASSERT_EQ(4u, p.size());
  // The last interval runs from 4 to 7 in a span of 7, so its length in u is 3/7.
  const auto e = AtEnd(p[3], 3.0 / 7.0);
  EXPECT_NEAR(1.0, e[0], 1e-12);
  EXPECT_NEAR(p[0][1], e[1], 1e-9);
  EXPECT_NEAR(2 * p[0][2], e[2], 1e-9);
}

// Runs the refusals and the memory failures of the point-list calculator one after the other and
// then looks at the table once, so a profile left by one of them would show in the counters.
TEST_F(CSplineTest, PointListCodesLeaveNoProfile) {
  std::vector<double> y = {0, 1, 2, 3}, x = {0, 1, 1, 2}, yLong(10001, 1.0);
  std::vector<double> xInf = {0, 1, 2, std::numeric_limits<double>::infinity()};
  std::vector<double> xNegInf = {-std::numeric_limits<double>::infinity(), 1, 2, 3};
  struct Row {
    const char* pcWhat;
    int32_t lType, lN;
    double* pdX;
    double* pdY;
    int32_t lResult;
  };
  const Row rows[] = {
      {"type 3", 3, 4, nullptr, y.data(), -4},       {"type -1", -1, 4, nullptr, y.data(), -4},
      {"n 2", 0, 2, nullptr, y.data(), -1},          {"n 10001", 0, 10001, nullptr, yLong.data(), -1},
      {"equal x", 0, 4, x.data(), y.data(), -10},    {"y null", 0, 4, nullptr, nullptr, -11},
      {"last x infinite", 0, 4, xInf.data(), y.data(), -10},
      {"first x infinite", 0, 4, xNegInf.data(), y.data(), -10},
  };
  // Refused before any memory is taken: with every allocation failing,
  // the codes stay.
  const bool bHooked = FailureHooked();
  // If a check came after the allocations, its row would answer -9 here and not its own code.
  for (const Row& row : rows)
    EXPECT_EQ(row.lResult, RunCSpline3(row.lType, row.lN, 0, 0, row.pdX, row.pdY, {.bAllArrays = true}))
        << row.pcWhat;
  // The three plans fail at later and later stages: the work arrays, the profile object, the
  // profile's copies. The work arrays for four points take 32 bytes, so the plan for 24 bytes lets
  // them pass.
  if (bHooked) {
    EXPECT_EQ(-9, RunCSpline3(0, 4, 0, 0, nullptr, y.data(), {.bAllArrays = true}));
    // The profile object cannot be made.
    EXPECT_EQ(-9, RunCSpline3(0, 4, 0, 0, nullptr, y.data(), {.bObjects = true}));
    // The profile cannot copy the coefficients (three records): it is
    // deleted again.
    EXPECT_EQ(-9, RunCSpline3(0, 4, 0, 0, nullptr, y.data(), {.nArraySize = 3 * sizeof(double)}));
  }
  // Must stand before the next call that succeeds, since that one leaves a profile in the table.
  EXPECT_EQ(0, m_pContr->m_lNumberOfUsedProfiles);
  EXPECT_EQ(0, m_pContr->m_lInstanzZaehler);
  EXPECT_GT(RunCSpline3(0, 10000, 0, 0, nullptr, yLong.data()), 0);
  // The skip comes last, so a build without the failing operators has still run the remaining
  // checks.
  if (!bHooked) { GTEST_SKIP() << "this build brings its own operator new: no-memory paths not reached"; }
}

// Lists whose numbers give no finite coefficients: the new profile
// refuses them, and is deleted again.
TEST_F(CSplineTest, PointListsThatAreNoNumbersLeaveNoProfile) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* pcWhat;
    int32_t lType;
    std::vector<double> x, y;
    double dStartSlope;
  };
  const Row rows[] = {
      {"a value NaN", 0, {}, {0, kNaN, 2}, 0},
      {"a value infinite", 2, {}, {0, kInf, 0}, 0},
      {"a slope NaN", 1, {}, {0, 1, 2}, kNaN},
  };
  for (const Row& row : rows) {
    std::vector<double> x = row.x, y = row.y;
    // The pivots depend on the spacing alone, so the solve itself answers 0 and the bad number
    // ends up in the coefficients. An empty x stands for a null pointer, meaning equal spacing.
    EXPECT_EQ(-9, RunCSpline3(row.lType, 3, row.dStartSlope, 0, x.empty() ? nullptr : x.data(), y.data()))
        << row.pcWhat;
    EXPECT_EQ(0, m_pContr->m_lNumberOfUsedProfiles) << row.pcWhat;
    EXPECT_EQ(0, m_pContr->m_lInstanzZaehler) << row.pcWhat;
  }
}

// The debug log's lines of a call through the table, read from a queue
// of the test's.
TEST_F(CSplineTest, PointListCallsWriteTheirDebugLines) {
  MSG_Q_ID pSaved = CL_GlobalDebug::m_pMsgQueue;
  MSG_Q_ID pQueue = msgQCreate(64, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
  ASSERT_NE(nullptr, pQueue);
  // Empties the queue without waiting, so a call returns the text written since the call before
  // it.
  auto Lines = [&] {
    std::string s;
    S_GlobalDebugMsg msg;
    while (msgQReceive(pQueue, reinterpret_cast<char*>(&msg), sizeof msg, NO_WAIT) == static_cast<int>(sizeof msg))
      s += msg.acText;
    return s;
  };
  CL_GlobalDebug::m_pMsgQueue = pQueue;
  // These are the component, module and level that the calculator's trace macro uses; the switch
  // is turned on after the queue and the level are in place.
  CL_GlobalDebug::SetModuleLevel(54, 3, 5);
  CL_GlobalDebug::m_bGlobalDebug = true;
  std::vector<double> y = {0, 1, 2}, yNaN = {0, std::numeric_limits<double>::quiet_NaN(), 2};
  const int32_t lId = RunCSpline3(0, 3, 0, 0, nullptr, y.data());
  const std::string ok = Lines();
  EXPECT_EQ(-9, RunCSpline3(0, 3, 0, 0, nullptr, yNaN.data()));
  const std::string refused = Lines();
  InTask([&] {
    // Loads profiles until the table refuses one, so the next spline meets a full table. These
    // loads must add no text of their own to the lines compared below.
    while (m_pContr->ProfilLoad(Name("straight"), false) > 0) {
    }
  });
  EXPECT_EQ(-12, RunCSpline3(0, 3, 0, 0, nullptr, y.data()));
  const std::string full = Lines();
  // Logging is switched off before the queue is deleted, so nothing is sent to a queue that is
  // gone. The texts are compared after this clean-up, because a failing ASSERT would otherwise
  // skip it.
  CL_GlobalDebug::m_bGlobalDebug = false;
  CL_GlobalDebug::SetModuleLevel(54, 3, 0);
  CL_GlobalDebug::m_pMsgQueue = pSaved;
  msgQDelete(pQueue);

  ASSERT_GT(lId, 0);
  EXPECT_EQ("CL_CSpline3::CSpline() -> lProfilId = " + std::to_string(lId) + "\n", ok);
  EXPECT_EQ("Fehler SetMembers: Result = -3\nCL_CSpline3::CSpline() -> lProfilId = -9\n", refused);
  EXPECT_EQ("Fehler ProfilLoadIEC: Result = -2\nCL_CSpline3::CSpline() -> lProfilId = -12\n", full);
}

TEST_F(CSplineTest, FullOrMissingTableLeavesNothing) {
  std::vector<double> y = {0, 1, 2};
  InTask([&] {
    // An ASSERT in the lambda leaves just the lambda; the checks after it would still run.
    for (int i = 0; i < CL_ProfilContr::m_lMaxNumberOfProfiles; i++)
      ASSERT_GT(m_pContr->ProfilLoad(Name("straight"), false), 0) << i;
  });
  EXPECT_EQ(-12, RunCSpline3(0, 3, 0, 0, nullptr, y.data()));
  // The refused spline must neither add an instance nor push out an existing one.
  EXPECT_EQ(CL_ProfilContr::m_lMaxNumberOfProfiles, m_pContr->m_lInstanzZaehler);
  CL_ProfilContr* pContr = g_pProfilContr;
  g_pProfilContr = nullptr;
  const int32_t r = RunCSpline3(0, 3, 0, 0, nullptr, y.data());
  // The pointer is restored before the result is checked, so the table is reachable again for
  // whatever follows.
  g_pProfilContr = pContr;
  EXPECT_EQ(-90, r);
}

// ---- end to end on the card and the table -------------------------------------------

TEST_F(CSplineTest, PointFileBecomesAProfileThroughTheTable) {
  PointFile pts;
  pts.lType = 0;
  pts.y = kRough;
  Put("pts.asc", pts.Text());
  ASSERT_EQ(0, RunCSpline2("pts.asc", "CAM2"));
  int32_t lFile = 0;
  InTask([&] { lFile = m_pContr->ProfilLoad(Name("CAM2"), false); });
  ASSERT_GT(lFile, 0);
  std::vector<double> y = kRough;
  const int32_t lList = RunCSpline3(0, 11, 0, 0, nullptr, y.data());
  ASSERT_GT(lList, 0);
  const std::vector<double> x = Grid(11);
  // At the points themselves a spline returns the given values, so both profiles are compared with
  // the input here.
  for (int i = 0; i < 11; ++i) {
    EXPECT_NEAR(kRough[i], Eval(lFile, x[i]), 1e-9) << i;
    EXPECT_NEAR(kRough[i], Eval(lList, x[i]), 1e-9) << i;
  }
  // Between the points there is no given value to compare with, so the two routes are held against
  // each other.
  for (double u : {0.05, 0.33, 0.71, 0.99}) EXPECT_NEAR(Eval(lFile, u), Eval(lList, u), 1e-9) << u;
}

}  // namespace
