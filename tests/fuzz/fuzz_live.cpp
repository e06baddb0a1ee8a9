// The live line's parser, fed the same text in chunks of fuzzer-chosen sizes: it
// must never crash, and the events must not depend on where the chunks are cut.
#include "core/live.h"

#include "fuzz_support.h"

using namespace quel;
using namespace quel::fuzz;

namespace {

struct Outcome {
    QList<LiveEvent> events;
    int lines = 0;
    bool failed = false;
};

Outcome run(const QByteArray &text, const QByteArray &cuts)
{
    Outcome o;
    LiveParser p;
    try {
        qsizetype at = 0;
        qsizetype c = 0;
        while (at < text.size()) {
            const qsizetype len = cuts.isEmpty() ? text.size() : 1 + quint8(cuts[c++ % cuts.size()]) % 64;
            o.lines += p.feed(QByteArrayView(text).sliced(at, std::min(len, text.size() - at)), o.events);
            at += len;
        }
        p.finish();
    } catch (const StreamError &) {
        o.failed = true;
    }
    return o;
}

bool same(const QList<LiveEvent> &a, const QList<LiveEvent> &b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].event != b[i].event || a[i].data != b[i].data) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in{data, size};
    const QByteArray cuts = in.take(in.byte() % 8);
    const QByteArray text = in.rest();
    const Outcome whole = run(text, {});
    const Outcome pieces = run(text, cuts);
    QUEL_FUZZ_CHECK(whole.failed == pieces.failed);
    if (!whole.failed) {
        QUEL_FUZZ_CHECK(whole.lines == pieces.lines);
        QUEL_FUZZ_CHECK(same(whole.events, pieces.events));
    }
    return 0;
}
