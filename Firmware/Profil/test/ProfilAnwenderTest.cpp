// Table profiles from coefficient files on the card and spline profiles
// from coefficients in memory: the loader's checks, the intervals an x
// falls into, and profiles that are not ready or are refused.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "ProfilAnwender.h"
#include "ProfilAnwenderExt.h"
#include "card.h"
#include "kernelHost.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

int OpenFiles() {
  // The count includes the two dot entries and the descriptor opendir itself holds. They are in
  // every count alike, so only the difference of two counts means something.
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

// A coefficient file, field by field, so that a row can spoil any one.
struct CoefficientFile {
  // The layout is 64 bytes of header line, two words of 4 bytes, N - 1 records of 32 bytes and the
  // end mark. The default file has 64 + 8 + 64 + 4 = 140 bytes.
  std::string sHeader = std::string(63, 'H') + "\n";
  int32_t lHeaderWord = 7;
  // N counts points, so three points go with two records. It is not tied to the number of records,
  // so a row can make the two disagree.
  int32_t lN = 3;
  // A record is a, b, c, d of a cubic in the distance from the start of its interval: at x = 0.75
  // the second one gives 0.5 + 0.25.
  std::vector<std::vector<double>> records = {{0, 1, 0, 0}, {0.5, 1, 0, 0}};  // y = x
  int32_t lEndMark = kProfilAnwenderEndMark;
  size_t cut = 0;  // bytes cut off the end

  std::string Bytes() const {
    std::string s = sHeader;
    auto put = [&s](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
    put(&lHeaderWord, 4);
    put(&lN, 4);
    for (const auto& r : records) put(r.data(), r.size() * sizeof(double));
    put(&lEndMark, 4);
    return s.substr(0, s.size() - cut);
  }
};

class ProfilAnwenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talo4-profil-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  void Put(const std::string& sName, const std::string& sBytes) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // loader opens the file.
    std::ofstream(std::filesystem::path(m_dir) / sName, std::ios::binary) << sBytes;
  }
  int32_t Load(CL_ProfilAnwender& p, const char* pcPath) {
    // No expected result is 1, so a function that never ran would show. The path is copied below
    // because the loader takes a writable char pointer.
    int32_t lResult = 1;
    host::runInTaskFn([&] {
      std::string s = pcPath;
      lResult = p.LoadProfilAnwender(s.data());
    });
    return lResult;
  }

  std::string m_dir;
};

std::vector<std::vector<double>> Records(int lCount) {
  return std::vector<std::vector<double>>(lCount, {0.0, 1.0, 0.0, 0.0});
}

TEST_F(ProfilAnwenderTest, LoaderTable) {
  struct Row {
    const char* pcWhat;
    CoefficientFile file;
    int32_t lResult;
  };
  std::vector<Row> rows;
  rows.push_back({"good", {}, 0});
  CoefficientFile f;
  f.sHeader = std::string(62, 'H') + "\n";
  rows.push_back({"62 characters", f, -5});
  // With 64 characters the line feed is the 65th byte. The CR LF row fails in the same way, since
  // the CR counts as the 64th character.
  f.sHeader = std::string(64, 'H') + "\n";
  rows.push_back({"64 characters", f, -5});
  f.sHeader = std::string(63, 'H') + "\r\n";
  rows.push_back({"63 characters and CR LF", f, -5});
  f = {};
  // Only two records follow, yet the answer is -6 and not -7: the range of N is checked before the
  // length of the file.
  f.lN = 10001;
  rows.push_back({"N 10001", f, -6});
  f.lN = 10000;
  f.records = Records(9999);
  rows.push_back({"N 10000", f, 0});
  f = {};
  // Drops the end mark and the last coefficient, leaving 128 bytes.
  f.cut = 4 + 8;
  rows.push_back({"ends inside the records", f, -7});
  f.cut = 0;
  f.lEndMark = 0x5A5A5A5B;
  rows.push_back({"wrong end mark", f, -7});
  f = {};
  f.cut = 4;
  rows.push_back({"no end mark", f, -7});
  // Bytes() still applies the cut of 4 here and returns 136 bytes, so the new cut is 70. The 70
  // bytes left are the header line, the first word and half of N.
  f.cut = f.Bytes().size() - 66;
  rows.push_back({"ends inside N", f, -7});
  for (int32_t lN : {1, 0, -5}) {
    f = {};
    f.lN = lN;
    f.records.clear();
    rows.push_back({"N below 2", f, -6});
  }
  // Not finite in the first, a middle and the last coefficient.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (double d : {kNaN, kInf, -kInf}) {
    // Record and coefficient index. N = 4 gives three records, so {2, 3} is the very last
    // coefficient and shows that the check runs to the end.
    for (auto [k, i] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 3}}) {
      f = {};
      f.lN = 4;
      f.records = Records(3);
      f.records[k][i] = d;
      rows.push_back({"coefficient not finite", f, -6});
    }
  }

  for (const Row& r : rows) {
    SCOPED_TRACE(r.pcWhat);
    Put("TABLE.QVK", r.file.Bytes());
    const int lOpen = OpenFiles();
    CL_ProfilAnwender p;
    // The path is in lower case with a backslash while the file on disk is in upper case, so each
    // row also passes through the card's name mapping.
    EXPECT_EQ(Load(p, "ide0:\\table.qvk"), r.lResult);
    EXPECT_EQ(OpenFiles(), lOpen);
    EXPECT_TRUE(std::filesystem::remove(std::filesystem::path(m_dir) / "TABLE.QVK"));
    if (r.lResult == 0) {
      EXPECT_EQ(p.m_lNumberOfPoints, r.file.lN);
      EXPECT_EQ(p.m_lHeaderWord, 7);
      EXPECT_EQ(p.m_lEndMark, kProfilAnwenderEndMark);
      EXPECT_EQ(std::string(p.m_acHeader), std::string(63, 'H'));
    } else {
      EXPECT_EQ(p.m_pdY0, nullptr);
      double y = 42.0;
      // A refused load leaves a profile that answers "not ready" and does not touch the caller's
      // value.
      EXPECT_EQ(p.Compute(0.5, &y), -30);
      EXPECT_EQ(y, 42.0);
    }
  }
  const int lOpen = OpenFiles();
  CL_ProfilAnwender p;
  EXPECT_EQ(Load(p, "ide0:\\missing.qvk"), -4);
  EXPECT_EQ(OpenFiles(), lOpen);
}

TEST_F(ProfilAnwenderTest, EvaluationTable) {
  CoefficientFile line;
  CoefficientFile cubic;
  // 8 t^3 reaches 1 at t = 0.5, where the second record goes on with the constant 1. At x = 0.25
  // it gives 8 / 64 = 0.125.
  cubic.records = {{0, 0, 0, 8}, {1, 0, 0, 0}};
  Put("LINE.QVK", line.Bytes());
  Put("CUBIC.QVK", cubic.Bytes());
  CL_ProfilAnwender pLine, pCubic;
  ASSERT_EQ(Load(pLine, "ide0:/LINE.QVK"), 0);
  ASSERT_EQ(Load(pCubic, "ide0:/CUBIC.QVK"), 0);
  // An x below 0 or NaN gives the start of the first interval. An x above 1 is held at 1, so 1.3
  // gives 0.5 + 0.5 = 1.
  const struct {
    CL_ProfilAnwender* p;
    double x, y;
  } rows[] = {{&pLine, -0.2, 0.0}, {&pLine, 0.0, 0.0},   {&pLine, 0.25, 0.25},
              {&pLine, 0.5, 0.5},  {&pLine, 0.75, 0.75}, {&pLine, 1.0, 1.0},
              {&pLine, 1.3, 1.0},  {&pLine, kNaN, 0.0},  {&pCubic, 0.25, 0.125}};
  for (const auto& r : rows) {
    double y = -1.0;
    EXPECT_EQ(r.p->Compute(r.x, &y), 0);
    EXPECT_DOUBLE_EQ(y, r.y) << "x " << r.x;
  }
  EXPECT_STREQ(pLine.m_szProfilName, "profile_user");
}

TEST(ProfilAnwender, NoShapeAndNoOtherOperations) {
  for (CL_Profil* p : std::initializer_list<CL_Profil*>{new CL_ProfilAnwender, new CL_ProfilAnwenderExt}) {
    p->SetProfilLambda(0.2);
    double d = 7.0;
    p->ShowProfilLambda(d);
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(p->m_dLambda, 0.5);
    EXPECT_EQ(p->SetProfilC(0.5), -20);
    EXPECT_EQ(p->SetProfilKoeff(1, 2, 3, 4, 5), -20);
    delete p;
  }
  CL_ProfilAnwender table;
  double d = 0;
  // The two kinds are filled in different ways, and each refuses the other's: the table takes no
  // coefficients from memory, the spline no file.
  EXPECT_EQ(table.SetMembers(1, nullptr, &d, &d, &d, &d), -20);
  CL_ProfilAnwenderExt spline;
  char acName[] = "ide0:\\x.qvk";
  EXPECT_EQ(spline.LoadProfilAnwender(acName), -20);
  EXPECT_STREQ(spline.m_szProfilName, "anwenderext");
}

// Coefficients that show the interval and t: y = 100 k + t.
struct Spline {
  explicit Spline(int n) : a(n), b(n, 1.0), c(n, 0.0), d(n, 0.0) {
    // t stays below 1, so the hundreds of a result name the interval and the rest is t.
    for (int k = 0; k < n; ++k) a[k] = 100.0 * k;
  }
  int32_t SetInto(CL_ProfilAnwenderExt& p, std::vector<double>* pX = nullptr) {
    return p.SetMembers(static_cast<int32_t>(a.size()), pX ? pX->data() : nullptr, a.data(), b.data(), c.data(),
                        d.data());
  }
  std::vector<double> a, b, c, d;
};

double Eval(CL_ProfilAnwenderExt& p, double x) {
  double y = -1.0;
  EXPECT_EQ(p.Compute(x, &y), 0);
  return y;
}

TEST(ProfilAnwenderExt, EqualIntervals) {
  CL_ProfilAnwenderExt p;
  Spline s(4);
  ASSERT_EQ(s.SetInto(p), 0);
  EXPECT_TRUE(p.m_bEquiDistantX);
  EXPECT_EQ(p.m_pdX, nullptr);
  // Four intervals of width 0.25: 0.3 lies 0.05 into interval 1. A knot belongs to the interval it
  // starts, so 0.25 gives exactly 100, but x = 1 stays in the last one with t = 0.25.
  const struct {
    double x, y;
  } rows[] = {{0.3, 100 + 0.05}, {0.0, 0.0},        {-1.0, 0.0},       {kNaN, 0.0},
              {0.999, 300.249},  {1.0, 300 + 0.25}, {5.0, 300 + 0.25}, {0.25, 100.0}};
  for (const auto& r : rows) EXPECT_NEAR(Eval(p, r.x), r.y, 1e-12) << "x " << r.x;
}

TEST(ProfilAnwenderExt, KnotsAreNormalisedAndFoundByBisection) {
  CL_ProfilAnwenderExt p;
  Spline s(2);
  // Shifted by 10 and divided by the span 30, these become 0, 1/3 and 1. t is measured in the
  // normalised units too, so x = 0.5 gives 100 + 0.5 - 1/3.
  std::vector<double> x = {10, 20, 40};
  ASSERT_EQ(s.SetInto(p, &x), 0);
  EXPECT_FALSE(p.m_bEquiDistantX);
  EXPECT_EQ(p.m_pdX[0], 0.0);
  EXPECT_NEAR(p.m_pdX[1], 1.0 / 3, 1e-15);
  EXPECT_EQ(p.m_pdX[2], 1.0);
  const struct {
    double x, y;
  } rows[] = {{0.5, 100 + 0.5 - 1.0 / 3}, {0.0, 0.0},          {-3.0, 0.0}, {0.2, 0.2},
              {1.0, 100 + 2.0 / 3},       {9.0, 100 + 2.0 / 3}};
  for (const auto& r : rows) EXPECT_NEAR(Eval(p, r.x), r.y, 1e-12) << "x " << r.x;

  // Many knots: every interval found.
  CL_ProfilAnwenderExt q;
  Spline many(9999);
  std::vector<double> knots(10000);
  for (int i = 0; i < 10000; ++i) knots[i] = i * i;  // uneven
  ASSERT_EQ(many.SetInto(q, &knots), 0);
  for (int k : {0, 1, 17, 5000, 9998}) {
    // A quarter into the interval, clear of both knots, so that rounding cannot move x to a
    // neighbour.
    const double xk = q.m_pdX[k] + 0.25 * (q.m_pdX[k + 1] - q.m_pdX[k]);
    EXPECT_NEAR(Eval(q, xk), 100.0 * k + (xk - q.m_pdX[k]), 1e-9) << k;
  }
}

TEST(ProfilAnwenderExt, NotReadyUntilSetAndRefusedSetsChangeNothing) {
  CL_ProfilAnwenderExt p;
  double y = 42.0;
  EXPECT_EQ(p.Compute(0.5, &y), -30);
  EXPECT_EQ(y, 42.0);

  Spline s(2);
  // Equal knots have a span of zero, by which nothing can be normalised.
  std::vector<double> flat = {10, 10, 10};
  EXPECT_EQ(s.SetInto(p, &flat), -3);
  std::vector<double> nan = {kNaN, 1, 2};
  EXPECT_EQ(s.SetInto(p, &nan), -3);
  EXPECT_EQ(p.SetMembers(0, nullptr, s.a.data(), s.b.data(), s.c.data(), s.d.data()), -3);
  EXPECT_EQ(p.SetMembers(2, nullptr, s.a.data(), nullptr, s.c.data(), s.d.data()), -3);
  EXPECT_EQ(p.Compute(0.5, &y), -30);
  EXPECT_EQ(y, 42.0);

  ASSERT_EQ(s.SetInto(p), 0);
  EXPECT_NEAR(Eval(p, 0.75), 100.25, 1e-12);

  // A second set replaces the first whole; a refused one keeps it.
  Spline t(4);
  // The offset tells this set from the first: at 0.3 it gives 1100.05, where the first set would
  // give 0.3.
  for (double& a : t.a) a += 1000.0;
  std::vector<double> x = {0, 1, 2, 3, 4};
  ASSERT_EQ(t.SetInto(p, &x), 0);
  EXPECT_EQ(p.m_lN, 4);
  EXPECT_NEAR(Eval(p, 0.3), 1100.05, 1e-12);
  EXPECT_EQ(s.SetInto(p, &flat), -3);
  // A coefficient or knot that is no finite number would make the cam NaN.
  const double kInf = std::numeric_limits<double>::infinity();
  // The spoiled value is put back after each try, so every refusal has a single cause, and the
  // infinite knot below meets finite coefficients.
  for (double* pd : {&s.a[1], &s.b[0], &s.c[1], &s.d[0]}) {
    for (double dBad : {kNaN, kInf}) {
      const double dKeep = *pd;
      *pd = dBad;
      EXPECT_EQ(s.SetInto(p), -3);
      *pd = dKeep;
    }
  }
  std::vector<double> xInf = {0, 1, kInf};
  EXPECT_EQ(s.SetInto(p, &xInf), -3);
  EXPECT_EQ(p.m_lN, 4);
  // The knots 0 to 4 are evenly spaced, but knots that were given are kept as knots; a refused set
  // without knots must not switch this flag.
  EXPECT_FALSE(p.m_bEquiDistantX);
  EXPECT_NEAR(Eval(p, 0.3), 1100.05, 1e-12);
}

}  // namespace
