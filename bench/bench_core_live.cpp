// How fast the live line's parser turns a busy stream into events, for chunk
// sizes from a byte at a time to whole network reads.
#include "core/live.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>

namespace {

QByteArray busyStream(int events)
{
    QByteArray out;
    for (int i = 0; i < events; ++i) {
        out += "id: " + QByteArray::number(i + 1) + "\r\n";
        out += "event: msg\r\n";
        out += "data: {\"chat\":\"c" + QByteArray::number(i % 50)
            + "\",\"id\":\"m" + QByteArray::number(i) + "\",\"body\":\"नमस्ते 😀 sealed-text-goes-here\"}\r\n\r\n";
        if (i % 10 == 0) out += ": keep-alive\r\n\r\n";
    }
    return out;
}

void parseStream(benchmark::State &state)
{
    const QByteArray stream = busyStream(2000);
    const qsizetype chunk = state.range(0);
    qint64 events = 0;
    for (auto _ : state) {
        quel::LiveParser parser;
        QList<quel::LiveEvent> out;
        out.reserve(2300);
        for (qsizetype at = 0; at < stream.size(); at += chunk)
            parser.feed(QByteArrayView(stream.constData() + at, qMin(chunk, stream.size() - at)), out);
        parser.finish();
        events += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["events"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
}
BENCHMARK(parseStream)->Arg(1)->Arg(64)->Arg(1400)->Arg(16384)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
