// Evaluating each motion law (the general and the combined laws with
// their default boundary values too) over 1000 master positions, beside
// the floor of one sine call per position in the same run. Each law's evaluation
// should stay within three times the floor, a table profile of 10000
// points too, and a spline profile of 9999 knotted intervals (found by
// bisection) within six times. Through the profile table, an evaluation
// by id should stay within 1.5 times its own floor: the law's evaluation
// plus the two task-lock pairs of the entry's state changes. A segmented
// profile of 32 segments, evaluated in its last one, should stay within
// 2.5 times the table's evaluation of one law: two brackets and a search
// over 32 starts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ProfilAnwender.h"
#include "ProfilContr.h"
#include "ProfilAnwenderExt.h"
#include "ProfilEinfSinus.h"
#include "ProfilGenSinus.h"
#include "ProfilGerade.h"
#include "ProfilHarmKombi.h"
#include "ProfilModSinus.h"
#include "ProfilModSinusAllg.h"
#include "ProfilModTrapez.h"
#include "ProfilModTrapezAllg.h"
#include "ProfilPoly5.h"
#include "ProfilPoly5Allg.h"
#include "ProfilQuad.h"
#include "ProfilSeg.h"
#include "ProfilSinGerKombi.h"
#include "kernelHost.h"
#include "taskLib.h"

namespace {

constexpr int kPositions = 1000;

// Positions over the whole range and a little beyond it, as a cam sees.
double Position(int i) { return -0.05 + 1.1 * i / (kPositions - 1); }

void BM_SinFloor(benchmark::State& state) {
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < kPositions; ++i) {
      double x = Position(i);
      benchmark::DoNotOptimize(x);
      sum += std::sin(x);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPositions);
}
BENCHMARK(BM_SinFloor);

void Shape(CL_Profil& p) {
  p.SetProfilC(0.8);
  p.SetProfilLambda(0.4);
}

// A table profile of 10000 points, filled as the loader does.
void Shape(CL_ProfilAnwender& p) {
  constexpr int32_t n = kProfilAnwenderMaxPoints;
  double** apY[4] = {&p.m_pdY0, &p.m_pdY1, &p.m_pdY2, &p.m_pdY3};
  for (double** pp : apY) {
    *pp = new double[n];
    for (int i = 0; i < n; ++i) (*pp)[i] = 1.0 / (i + 1);
  }
  p.m_lNumberOfPoints = n;
}

// A spline profile of 9999 intervals on uneven knots.
void Shape(CL_ProfilAnwenderExt& p) {
  constexpr int n = 9999;
  std::vector<double> x(n + 1), a(n, 0.5), b(n, 1.0), c(n, -0.5), d(n, 0.25);
  for (int i = 0; i <= n; ++i) x[i] = i + 0.3 * (i % 7);
  p.SetMembers(n, x.data(), a.data(), b.data(), c.data(), d.data());
}

template <class T>
void BM_Compute(benchmark::State& state) {
  auto p = std::make_unique<T>();
  Shape(*p);
  CL_Profil* pProfil = p.get();
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < kPositions; ++i) {
      double x = Position(i);
      double y;
      benchmark::DoNotOptimize(x);
      pProfil->Compute(x, &y);
      sum += y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPositions);
}
BENCHMARK_TEMPLATE(BM_Compute, CL_ProfilEinfSinus);
BENCHMARK_TEMPLATE(BM_Compute, CL_ProfilGenSinus);
BENCHMARK_TEMPLATE(BM_Compute, CL_ProfilModSinus);
BENCHMARK_TEMPLATE(BM_Compute, CL_ProfilModTrapez);
BENCHMARK_TEMPLATE(BM_Compute, CL_ProfilPoly5);
BENCHMARK_TEMPLATE(BM_Compute, CL_ProfilQuad);
BENCHMARK_TEMPLATE(BM_Compute, CL_ProfilGerade);
BENCHMARK_TEMPLATE(BM_Compute, CL_ProfilAnwender);
BENCHMARK_TEMPLATE(BM_Compute, CL_ProfilAnwenderExt);
BENCHMARK_TEMPLATE(BM_Compute, CL_ProfilModSinusAllg);
BENCHMARK_TEMPLATE(BM_Compute, CL_ProfilModTrapezAllg);
BENCHMARK_TEMPLATE(BM_Compute, CL_ProfilPoly5Allg);
BENCHMARK_TEMPLATE(BM_Compute, CL_ProfilHarmKombi);
BENCHMARK_TEMPLATE(BM_Compute, CL_ProfilSinGerKombi);

// The floor of an evaluation through the table: the law's Compute and
// two task-lock pairs per position.
void BM_ComputeWithTwoLocks(benchmark::State& state) {
  CL_ProfilModSinus law;
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < kPositions; ++i) {
      double x = Position(i);
      double y;
      benchmark::DoNotOptimize(x);
      taskLock();
      taskUnlock();
      law.Compute(x, &y);
      taskLock();
      taskUnlock();
      sum += y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPositions);
}
BENCHMARK(BM_ComputeWithTwoLocks);

void BM_TableCompute(benchmark::State& state) {
  CL_ProfilContr contr;
  const int32_t lId = contr.ProfilLoad(const_cast<char*>("modisin"), false);
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < kPositions; ++i) {
      double x = Position(i);
      double y = 0.0;
      benchmark::DoNotOptimize(x);
      contr.ProfilCompute(lId, x, 0.0, 0.0, 1.0, 1.0, &y);
      sum += y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPositions);
  contr.ProfilDeleteAllData();
}
BENCHMARK(BM_TableCompute);

void BM_TableComputeSeg32(benchmark::State& state) {
  CL_ProfilContr contr;
  const int32_t lLaw = contr.ProfilLoad(const_cast<char*>("modisin"), false);
  int32_t lCount = kProfilMaxSegments;
  __talProfilSegId alIds;
  __taProfilSegPar aPar;
  for (int i = 0; i < kProfilMaxSegments; ++i) {
    alIds[i] = lLaw;
    aPar[i] = {static_cast<double>(i) / kProfilMaxSegments, 0.0, 1.0};
  }
  const int32_t lId = contr.ProfilSegLoadById(&lCount, &alIds, &aPar);
  const double dLast = aPar[kProfilMaxSegments - 1].lrULimit;
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < kPositions; ++i) {
      double x = dLast + (1.0 - dLast) * i / (kPositions - 1);
      double y = 0.0;
      benchmark::DoNotOptimize(x);
      contr.ProfilCompute(lId, x, 0.0, 0.0, 1.0, 1.0, &y);
      sum += y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPositions);
  contr.ProfilDeleteAllData();
}
BENCHMARK(BM_TableComputeSeg32);

}  // namespace

// The table's state changes take the task lock: the benchmarks run in a
// task of the host layer.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  host::kernelStart(host::ClockMode::Virtual);
  host::runInTaskFn([] { benchmark::RunSpecifiedBenchmarks(); });
  benchmark::Shutdown();
  host::kernelShutdown();
  return 0;
}
