// Writing and reading a typical reply: a service header, a few containers
// and some three hundred small data tags (ids, values, names).
#include <benchmark/benchmark.h>

#include <cstring>

#include "CmpBinTagUtil.h"

namespace {

// Both benchmarks share this buffer: the reading one parses the bytes the writing one's function
// leaves here.
alignas(4) RTS_UI8 g_buf[64 * 1024];

RTS_UI32 WriteReply() {
  BINTAGWRITER w;
  BTagWriterInit(&w, g_buf, sizeof(g_buf));
  BTagWriterStartService(&w, 0x1234, BTAG_PROTOCOL_SERVICE, 0x10030001, 5);
  char name[16] = "Axis.Position";
  for (RTS_UI32 c = 0; c < 10; c++) {
    BTagWriterStartTag(&w, 0x81, BTAG_ALIGN(4, 0), 0);
    for (RTS_UI32 i = 0; i < 10; i++) {
      RTS_UI32 value = c * 100 + i;
      // Values run from 0 to 909, for example c = 3 and i = 7 give 307.
      BTagWriteSingleTag(&w, 0x01, BTAG_ALIGN(4, 0), 1, &value, sizeof(value));
      RTS_UI16 code = static_cast<RTS_UI16>(i);
      BTagWriteSingleTag(&w, 0x02, BTAG_ALIGN(4, 2), 0, &code, sizeof(code));
      // Minus 3 leaves the 13 characters of the text, without its terminator.
      BTagWriteSingleTag(&w, 0x03, BTAG_ALIGN(4, 0), 1, name, sizeof(name) - 3);
    }
    BTagWriterEndTag(&w, 0x81);
  }
  RTS_UI8* pHdr;
  RTS_UI32 total = 0;
  // The service is finished before the writer. Its total counts the service header too, which is
  // why the reading side subtracts BTAG_HEADER_SIZE.
  BTagWriterFinishService(&w, &pHdr, &total);
  RTS_UI8* p;
  RTS_UI32 n;
  BTagWriterFinish(&w, &p, &n);
  return total;
}

void BM_WriteReply(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(WriteReply());
  // 10 containers plus 10 * 10 * 3 data tags make 310 tags per reply.
  state.SetItemsProcessed(state.iterations() * 310);
}
BENCHMARK(BM_WriteReply);

void BM_ReadReply(benchmark::State& state) {
  // Writes its own input, so this benchmark also works when it is run alone.
  RTS_UI32 total = WriteReply();
  for (auto _ : state) {
    BINTAGREADER r;
    BTagReaderInit(&r, g_buf + BTAG_HEADER_SIZE, total - BTAG_HEADER_SIZE);
    RTS_UI32 sum = 0;
    RTS_I32 m = 0;
    while (BTagReaderMoveNext(&r, &m) == ERR_OK && m != BTAG_MOVE_END) {
      RTS_I32 isData = 0;
      if (m == BTAG_MOVE_ENTERED && BTagReaderIsDataTag(&r, &isData) == ERR_OK && isData) {
        RTS_UI8* c;
        RTS_UI32 len;
        BTagReaderGetContent(&r, &c, &len);
        // Reading c[0] needs content of at least one byte; the shortest tag written above has two.
        sum += len + c[0];
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 310);
}
BENCHMARK(BM_ReadReply);

}  // namespace

BENCHMARK_MAIN();
