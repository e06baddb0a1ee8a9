// A peer's file name made fit to suggest on Download: safeFileName beside the
// cut it replaced (chopping one character at a time while re-encoding, quadratic
// in the name's length) and beside a floor, one UTF-8 encoding of the name,
// which any cut at a byte count has to beat at least once.
#include "media/files.h"

#include <QString>

#include <benchmark/benchmark.h>

using namespace quel;

namespace {

// "aaa…a.pdf", `n` characters in all.
QString longName(qsizetype n) { return QString(n - 4, QLatin1Char('a')) + QStringLiteral(".pdf"); }

// The cut as it was: one character at a time.
QString choppedOneByOne(QString out) {
    while (out.toUtf8().size() > 200) out.chop(1);
    return out;
}

void BM_SafeFileName(benchmark::State &state) {
    const QString name = longName(state.range(0));
    QString out;
    for (auto _ : state) {
        out = safeFileName(name);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["kept_ending"] = out.endsWith(QLatin1String(".pdf")) ? 1 : 0;
}

void BM_ChoppedOneByOne(benchmark::State &state) {
    const QString name = longName(state.range(0));
    QString out;
    for (auto _ : state) {
        out = choppedOneByOne(name);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["kept_ending"] = out.endsWith(QLatin1String(".pdf")) ? 1 : 0;
}

void BM_FloorOneEncoding(benchmark::State &state) {
    const QString name = longName(state.range(0));
    for (auto _ : state) {
        QByteArray bytes = name.toUtf8();
        benchmark::DoNotOptimize(bytes.data());
    }
}

} // namespace

BENCHMARK(BM_SafeFileName)->Arg(300)->Arg(60000)->Arg(600000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChoppedOneByOne)->Arg(300)->Arg(60000)->Arg(600000)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorOneEncoding)->Arg(300)->Arg(60000)->Arg(600000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
