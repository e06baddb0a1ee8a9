// How fast the live line's parser turns a busy stream into events, for chunk
// sizes from a byte at a time to whole network reads, beside the floor: a plain
// scan for blank lines with QJsonDocument parsing each event's data, over the
// same stream.
#include "core/live.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <cstring>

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
        // As the live line takes them: the events of one read are handed on
        // before the next read is parsed.
        QList<quel::LiveEvent> out;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            parser.feed(QByteArrayView(stream.constData() + at, qMin(chunk, stream.size() - at)), out);
            events += out.size();
            benchmark::DoNotOptimize(out.data());
            out.clear();
        }
        parser.finish();
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["events"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
}
BENCHMARK(parseStream)->Arg(1)->Arg(64)->Arg(1400)->Arg(16384)->Unit(benchmark::kMillisecond);

// The floor: lines found with memchr, data lines joined, each event's data parsed
// by QJsonDocument; no UTF-8 check, no other field, no event record.
void floorScan(benchmark::State &state)
{
    const QByteArray stream = busyStream(2000);
    qint64 events = 0;
    for (auto _ : state) {
        const char *p = stream.constData();
        const char *const end = p + stream.size();
        QByteArray data;
        while (p < end) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl) break;
            const char *e = nl > p && nl[-1] == '\r' ? nl - 1 : nl;
            if (e == p) {
                if (!data.isEmpty()) {
                    const QJsonDocument doc = QJsonDocument::fromJson(data);
                    benchmark::DoNotOptimize(doc.isObject());
                    ++events;
                    data.resize(0);
                }
            } else if (e - p >= 5 && std::memcmp(p, "data:", 5) == 0) {
                const char *v = p + 5;
                if (v < e && *v == ' ') ++v;
                if (!data.isEmpty()) data += '\n';
                data.append(v, e - v);
            }
            p = nl + 1;
        }
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["events"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
}
BENCHMARK(floorScan)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
