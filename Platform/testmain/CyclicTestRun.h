#pragma once
// cyclictest (package rt-tests) beside a benchmark: started for the
// seconds of a measurement with one thread at an interval and a
// real-time priority, it writes every loop's latency (whole µs) to a
// file; once it ended, its figures in the terms the benchmarks use for
// their own task.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace cyclictest {

struct Figures {
  // Latency of a loop's wake-up to the time it asked for, µs.
  double p50 = 0, p99 = 0, max = 0;
  // Loops, and loops whose latency was an interval or more.
  double loops = 0, misses = 0;
  // |period - interval| of its thread, µs.
  double devP50 = 0, devMean = 0, devP99 = 0;
  // Grid points its thread woke for no loop at: one per whole interval of
  // a loop's latency (its next wake-up is the first grid point ahead).
  double lost = 0;
  // Lost grid points over all grid points, percent.
  double lostPct() const { return loops + lost > 0 ? 100.0 * lost / (loops + lost) : 0; }
};

inline double Percentile(std::vector<long> v, double p) {
  if (v.empty()) return 0;
  const size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return static_cast<double>(v[k]);
}

class Run {
 public:
  // Starts cyclictest; priority 0 runs its thread as an ordinary one.
  Run(int seconds, long intervalUs, int priority) : m_intervalUs(intervalUs) {
    char acPath[] = "/tmp/talo4-cyclictest-XXXXXX";
    const int fd = mkstemp(acPath);
    if (fd < 0) return;
    close(fd);
    m_path = acPath;
    const std::string cmd = "cyclictest -q -m -v" + (priority > 0 ? " -p " + std::to_string(priority) : std::string()) +
                            " -D " + std::to_string(seconds) + " -i " + std::to_string(intervalUs) + " -t 1 >" +
                            m_path + " 2>/dev/null";
    m_pipe = popen(cmd.c_str(), "r");
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() {
    Figures f;
    Finish(&f);
  }

  // Waits for its end and reads its loops; false when it could not run.
  // Its thread sleeps to the next grid point not yet past, so a period is
  // the grid points it stepped over plus the difference of two latencies.
  bool Finish(Figures* pf) {
    if (m_path.empty()) return false;
    const bool bRan = m_pipe != nullptr && pclose(m_pipe) == 0;
    m_pipe = nullptr;
    std::vector<long> lat;
    if (FILE* f = fopen(m_path.c_str(), "r")) {
      char line[512];
      while (fgets(line, sizeof line, f) != nullptr) {
        long lThread = 0, lLoop = 0, lUs = 0;
        if (sscanf(line, " %ld: %ld: %ld", &lThread, &lLoop, &lUs) == 3) lat.push_back(lUs);
      }
      fclose(f);
    }
    unlink(m_path.c_str());
    m_path.clear();
    if (!bRan || lat.size() < 2) return false;
    const long I = m_intervalUs;
    std::vector<long> dev;
    double dSum = 0;
    for (size_t i = 0; i < lat.size(); i++) {
      pf->lost += static_cast<double>(lat[i] / I);
      if (lat[i] >= I) pf->misses += 1;
      if (i > 0) {
        const long d = I * (lat[i - 1] / I) + lat[i] - lat[i - 1];
        dev.push_back(d < 0 ? -d : d);
        dSum += static_cast<double>(dev.back());
      }
    }
    pf->loops = static_cast<double>(lat.size());
    pf->p50 = Percentile(lat, 0.50);
    pf->p99 = Percentile(lat, 0.99);
    pf->max = static_cast<double>(*std::max_element(lat.begin(), lat.end()));
    pf->devP50 = Percentile(dev, 0.50);
    pf->devP99 = Percentile(dev, 0.99);
    pf->devMean = dSum / static_cast<double>(dev.size());
    return true;
  }

 private:
  long m_intervalUs;
  std::string m_path;
  FILE* m_pipe = nullptr;
};

}  // namespace cyclictest
