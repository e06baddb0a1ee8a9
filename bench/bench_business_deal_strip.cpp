// Building the order panel from a pull response, for every status, role and
// deal state (and payable, canDeal): the rows and the map QML reads. Each
// combination is one benchmark argument; the panel is rebuilt on every pull and
// every flag change, so it should stay far below a millisecond.
#include "business/deal_flow.h"

#include <QJsonObject>
#include <QStringList>

#include <benchmark/benchmark.h>

using namespace quel;

namespace {

// Each number from 0 to 239 stands for one mixture of status, deal state, role and two flags.
// pulledFor unpacks the number into a full JSON answer, and BM_DealStrip times only the panel
// building on that answer. The order of the lists decides which number means which mixture, so
// reordering them changes what an old result refers to.
const QStringList kStatuses = {QStringLiteral("awaiting_provider"), QStringLiteral("accepted"),
                               QStringLiteral("awaiting_acknowledgement"), QStringLiteral("completed"),
                               QStringLiteral("declined"), QStringLiteral("refunded_no_response")};
// The null first entry stands for an order without a deal; pulledFor sends it as JSON null, not as
// an object with an empty status.
const QStringList kDeals = {QString(), QStringLiteral("waiting"), QStringLiteral("claimed"), QStringLiteral("unpaid"),
                            QStringLiteral("done")};

// Reads combo as mixed-radix digits: status first, then deal, then three bits. For 100: 100 % 6 =
// 4 is declined, 100 / 6 = 16, 16 % 5 = 1 is waiting, and 16 / 5 = 3 sets provider and payable but
// not canDeal.
QJsonObject pulledFor(int combo) {
    const QString status = kStatuses.at(combo % kStatuses.size());
    combo /= int(kStatuses.size());
    const QString deal = kDeals.at(combo % kDeals.size());
    combo /= int(kDeals.size());
    const bool provider = combo % 2;
    const bool payable = (combo / 2) % 2;
    const bool canDeal = (combo / 4) % 2;
    QJsonObject job{{QStringLiteral("status"), status},
                    {QStringLiteral("completionDate"), QStringLiteral("2025-03-10")},
                    {QStringLiteral("reschedules"), 2},
                    {QStringLiteral("meeting"), QJsonObject{{QStringLiteral("date"), QStringLiteral("2025-03-07")},
                                                            {QStringLiteral("time"), QStringLiteral("10:30")},
                                                            {QStringLiteral("where"), QStringLiteral("Indiranagar flat")}}},
                    {QStringLiteral("overdue"), true},
                    {QStringLiteral("autoRefundDueAt"), QStringLiteral("2025-03-12T10:30:00Z")},
                    {QStringLiteral("acknowledgeDueAt"), QStringLiteral("2025-03-17T10:30:00Z")},
                    {QStringLiteral("completedAt"), QStringLiteral("2025-03-11T10:30:00Z")},
                    {QStringLiteral("decidedAt"), QStringLiteral("2025-03-02T10:30:00Z")},
                    {QStringLiteral("proof"), QJsonObject{{QStringLiteral("originalName"), QStringLiteral("report.pdf")}}}};
    QJsonValue d(QJsonValue::Null);
    // Without a deal, payable has nowhere to go, so combos 0 and 60 give the same input.
    if (!deal.isEmpty())
        d = QJsonObject{{QStringLiteral("status"), deal},
                        {QStringLiteral("amount"), 1234567.5},
                        {QStringLiteral("note"), QStringLiteral("Tiles and labour")},
                        {QStringLiteral("payable"), payable}};
    return {{QStringLiteral("role"), provider ? QStringLiteral("provider") : QStringLiteral("customer")},
            {QStringLiteral("job"), job},
            {QStringLiteral("deal"), d},
            {QStringLiteral("canDeal"), canDeal}};
}

// 6 statuses * 5 deals * 8 flag mixtures = 240. Defined after both lists, because globals in one
// source file are initialized in order.
const int kCombos = int(kStatuses.size() * kDeals.size()) * 8;

void BM_DealStrip(benchmark::State &state) {
    // Built once, outside the loop, so that making the JSON is not timed.
    const QJsonObject pulled = pulledFor(int(state.range(0)));
    for (auto _ : state) {
        QVariantMap m = stripMap(dealStrip(pulled, QStringLiteral("5001"), true));
        benchmark::DoNotOptimize(m);
    }
}
// DenseRange includes both ends, hence the - 1.
BENCHMARK(BM_DealStrip)->DenseRange(0, kCombos - 1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
