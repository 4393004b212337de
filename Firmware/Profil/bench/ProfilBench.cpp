// Evaluating each motion law over 1000 master positions, beside the floor
// of one sine call per position in the same run. Each law's evaluation
// should stay within three times the floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "ProfilEinfSinus.h"
#include "ProfilGenSinus.h"
#include "ProfilGerade.h"
#include "ProfilModSinus.h"
#include "ProfilModTrapez.h"
#include "ProfilPoly5.h"
#include "ProfilQuad.h"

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

template <class T>
void BM_Compute(benchmark::State& state) {
  auto p = std::make_unique<T>();
  p->SetProfilC(0.8);
  p->SetProfilLambda(0.4);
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

}  // namespace

BENCHMARK_MAIN();
