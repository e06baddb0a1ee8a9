// The form assistant's engine alone: a scripted 30-question conversation in each
// language, answered by typed English, Hindi and Hinglish text, with the typing
// pauses taken out. Reports the mean time per turn and the slowest turn.
#include "assistant/ilsena.h"
#include "core/api.h"
#include "facilities/secure_store.h"
#include "service/forms.h"
#include "service/local_service.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>
#include <chrono>
#include <algorithm>
#include <functional>
#include <vector>

using namespace quel;
using namespace quel::assistant;

namespace {

// Pauses end at once, so a turn runs to its next question in one go.
class NoPauses final : public Pacer {
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    // Finishes without suspending, so the coroutine that awaits it carries on in the same call;
    // that is why conversation() can time send() as a plain call with no event loop running.
    QCoro::Task<void> pause(int) override { co_return; }
    // Unlike pause(), this keeps its real length, and it ends only while an event loop is turning,
    // as in runUntil().
    QCoro::Task<void> limit(int ms) override { co_await QCoro::sleepFor(std::chrono::milliseconds(ms)); }
};

// Turns the event loop in slices of about 1 ms and tests `done` between them. A condition that
// already holds returns true without running the loop; false means more than `ms` passed first.
bool runUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QEventLoop loop;
        // Nothing else quits this loop, so without the timer exec() would not return and `done`
        // would not be tested again.
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Builds one field of the form. `extra` is a copy, so adding to it leaves the caller's object
// alone; the three named keys replace any of the same name in it.
QJsonObject f(const char *id, const char *label, const char *type, QJsonObject extra = {})
{
    extra.insert("id", id);
    extra.insert("label", label);
    extra.insert("type", type);
    return extra;
}
QJsonArray opts(std::initializer_list<const char *> o)
{
    QJsonArray a;
    for (const char *x : o) a.append(x);
    return a;
}

// The form in four sections of 9, 5, 8 and 8 fields. Their order is a contract with answers():
// entry n there is typed for field n here, so a field added, removed or moved needs the same
// change in all three lists.
QJsonObject thirtyQuestions()
{
    return QJsonObject{
        {"id", "welfare-scheme"}, {"name", "farmer welfare scheme"}, {"price", 100},
        {"sections", QJsonArray{
            QJsonObject{{"title", "applicant"}, {"fields", QJsonArray{
                f("name", "Full name", "text", {{"required", true}}),
                f("father", "Father's name", "text"),
                f("mother", "Mother's name", "text"),
                f("gender", "Gender", "select", {{"options", opts({"Male", "Female", "Other"})}}),
                f("marital", "Marital status", "select", {{"options", opts({"Married", "Unmarried", "Widow"})}}),
                f("dob", "Date of birth", "date", {{"required", true}}),
                f("mobile", "Mobile", "tel", {{"required", true}, {"pattern", "[6-9]\\d{9}"}}),
                f("alt", "Other mobile", "tel"),
                f("email", "Email", "email"),
            }}},
            QJsonObject{{"title", "address"}, {"fields", QJsonArray{
                f("address", "Address", "text"),
                f("city", "City", "text"),
                f("district", "District", "text"),
                f("state", "State", "text"),
                f("pin", "PIN code", "text", {{"pattern", "\\d{6}"}}),
            }}},
            QJsonObject{{"title", "identity and family"}, {"fields", QJsonArray{
                f("aadhaar", "Aadhaar number", "text", {{"pattern", "\\d{12}"}}),
                f("pan", "PAN number", "text", {{"pattern", "[A-Z]{5}[0-9]{4}[A-Z]"}}),
                f("income", "Annual income", "number"),
                f("members", "Family members", "number"),
                f("job", "Occupation", "select", {{"options", opts({"Farmer", "Student", "Business", "Job"})}}),
                f("area", "Area", "radio", {{"options", opts({"Urban", "Rural"})}}),
                f("category", "Category", "select", {{"options", opts({"General", "OBC", "SC", "ST", "EWS"})}}),
                f("religion", "Religion", "select", {{"options", opts({"Hindu", "Muslim", "Sikh", "Christian", "Jain", "Buddhist", "Other"})}}),
            }}},
            QJsonObject{{"title", "visit and bank"}, {"fields", QJsonArray{
                f("visit", "Visit time", "time"),
                f("start", "Start date", "date"),
                f("bank", "Bank name", "text"),
                f("account", "Account number", "text", {{"pattern", "\\d{9,18}"}}),
                f("ifsc", "IFSC code", "text", {{"pattern", "[A-Z]{4}0[A-Z0-9]{6}"}}),
                f("land", "Own land", "yesno"),
                f("modes", "Payment modes", "checkboxes", {{"options", opts({"Cash", "Online", "Cheque"})}}),
                f("notes", "Anything else", "textarea"),
            }}},
        }}};
}

// The script for one language, one entry per field of thirtyQuestions(), in order. `lang` must be
// 0, 1 or 2. Entries vary in form on purpose of coverage: the PIN code is "302001", Devanagari
// digits or the spoken "teen shunya do shunya shunya ek". The lists are built on the first call
// and live as long as the program, so the returned reference stays valid.
const QStringList &answers(int lang)
{
    static const QStringList en{
        "tovin belvan", "marvo belvan", "ilsa belvan", "male", "married", "5 march 1990", "98765 43210", "skip",
        "tovin at the rate gmail dot com", "house 12, gali 3", "jaipur", "jaipur", "rajasthan", "302001",
        "1234 5678 9012", "a b c d e 1 2 3 4 f", "two hundred thousand", "4", "farmer", "rural", "obc", "hindu",
        "5 pm", "2026-04-01", "state bank", "1234567890", "sbin0001234", "yes", "cash, online", "nothing else"};
    static const QStringList hi{
        QStringLiteral("तोविन बेलवन"), QStringLiteral("मार्वो बेलवन"), QStringLiteral("इल्सा बेलवन"), QStringLiteral("पुरुष"),
        QStringLiteral("विवाहित"), QStringLiteral("5 मार्च 1990"), QStringLiteral("९८७६५ ४३२१०"), QStringLiteral("छोड़ो"),
        QStringLiteral("तोविन एट जी मेल डॉट कॉम"), QStringLiteral("मकान बारह, गली तीन"), QStringLiteral("जयपुर"),
        QStringLiteral("जयपुर"), QStringLiteral("राजस्थान"), QStringLiteral("३०२००१"), QStringLiteral("१२३४ ५६७८ ९०१२"),
        QStringLiteral("ए बी सी डी ई 1 2 3 4 एफ"), QStringLiteral("दो लाख पचास हज़ार"), QStringLiteral("चार"),
        QStringLiteral("किसान"), QStringLiteral("ग्रामीण"), QStringLiteral("ओबीसी"), QStringLiteral("हिंदू"),
        QStringLiteral("शाम पाँच बजे"), QStringLiteral("१ अप्रैल २०२६"), QStringLiteral("स्टेट बैंक"),
        QStringLiteral("१२३४५६७८९०"), QStringLiteral("एस बी आई एन 0 0 0 1 2 3 4"), QStringLiteral("हाँ"),
        QStringLiteral("नकद, ऑनलाइन"), QStringLiteral("और कुछ नहीं")};
    static const QStringList hinglish{
        "tovin belvan", "marvo belvan", "ilsa belvan", "ladka", "shadishuda", "paanch march unnis sau nabbe",
        "nau aath saat chhe paanch chaar teen do ek shunya", "baad mein", "tovin at the rate gmail dot com",
        "makan 12 gali 3", "jaipur", "jaipur", "rajasthan", "teen shunya do shunya shunya ek", "1234 5678 9012",
        "a b c d e ek do teen chaar f", "do lakh pachas hazaar", "chaar", "kisan", "gaon", "obc", "hindu",
        "shaam saadhe paanch baje", "1 april 2026", "state bank", "1234567890", "s b i n 0 0 0 1 2 3 4", "haan",
        "cash, online", "kuch aur nahi"};
    static const QList<QStringList> all{en, hi, hinglish};
    return all[lang];
}

// Both arrays share the index used by answers(): 0 English, 1 Hindi, 2 Hinglish.
const char *const kLangs[] = {"en", "hi", "hinglish"};
const char *const kLabels[] = {"English", "हिन्दी", "Hinglish"};

// Runs the whole script once per iteration against one service and one signed-in user. Each turn
// is timed by its own clock, apart from the benchmark's timer, and those samples give the counters
// at the end.
void conversation(benchmark::State &state)
{
    const int lang = int(state.range(0));
    service::LocalService svc{service::Options{false, true, 15000}};
    svc.listen();
    svc.forms().setForm(thirtyQuestions());
    const QString user = svc.addUser(QStringLiteral("tovin@example.in"), QStringLiteral("Tovin"));
    MemorySecureStore vault;
    // The session is stored in the vault as a cookie before Api is built over that vault, so no
    // sign-in step is run.
    vault.values.insert(QStringLiteral("cookies"), QStringLiteral("{\"qsid\":\"%1\"}").arg(svc.newSession(user)));
    Settings settings;
    settings.baseUrl = svc.baseUrl().toString();
    Api api(&vault, settings);
    NoPauses pacer;

    // The first turn of the run also builds the number-word table, compiles the
    // patterns and starts the JavaScript engine: reported apart as cold_turn_us.
    double total = 0, slowest = 0, cold = -1;
    std::vector<double> all;
    qint64 turns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Both the drafts held by the class and the one in the vault go before the state is made,
        // so that every conversation starts at the first question and the answers stay in step
        // with the fields.
        IlsenaFormState::forgetDrafts();
        vault.values.remove(IlsenaFormState::draftKey(user, QStringLiteral("welfare-scheme")));
        IlsenaFormState s({&api, &vault, &pacer, user}, QJsonObject{{"id", "welfare-scheme"}});
        s.load();
        // Loading needs the event loop; the language chips are the sign that the form is ready for
        // a choice.
        if (!runUntil([&] { return s.languageChips(); }, 10000)) {
            state.SkipWithError("the form did not load");
            return;
        }
        // Picks the language with a code such as "__lang:hi", while timing is still paused, so the
        // first answer is the first timed work.
        s.chip(QStringLiteral("__lang:") + kLangs[lang], QString::fromUtf8(kLabels[lang]));
        state.ResumeTiming();
        for (const QString &a : answers(lang)) {
            // No event loop runs between turns, so send() has to reach the next question before it
            // returns. A turn that waited for a reply would stall the script, which the check
            // after the loop is there to catch.
            const auto t0 = std::chrono::steady_clock::now();
            s.setInput(a);
            s.send();
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            if (cold < 0) {
                cold = us;
                continue;
            }
            total += us;
            slowest = std::max(slowest, us);
            all.push_back(us);
            ++turns;
        }
        state.PauseTiming();
        // The figures count only if the script reached the end and the service received no fix or
        // help request. Otherwise the run is failed, naming the field where it stopped.
        if (!s.ended() || svc.forms().fixRequests.size() || svc.forms().helpRequests.size()) {
            const Field *c = s.current();
            state.SkipWithError(qPrintable(QStringLiteral("a turn left the engine: stopped at ") + (c ? c->id : QStringLiteral("end"))));
            return;
        }
        // The benchmark's timer must be running again when the body ends. `s` is destroyed after
        // this, so its teardown counts in the iteration time but not in the turn figures.
        state.ResumeTiming();
    }
    state.counters["turn_us"] = turns ? total / double(turns) : 0;
    state.counters["slowest_turn_us"] = slowest;
    state.counters["cold_turn_us"] = cold;
    std::sort(all.begin(), all.end());
    // An empty list is skipped because size() - 1 would wrap around. With 50 conversations of 30
    // turns, less the cold one, there are 1499 samples: the median is entry 749 and the 99th
    // percentile entry 1484.
    if (!all.empty()) {
        state.counters["p50_turn_us"] = all[all.size() / 2];
        state.counters["p99_turn_us"] = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
}
// The iteration count is fixed, so each language gives the same number of samples.
BENCHMARK(conversation)->Arg(0)->Arg(1)->Arg(2)->ArgName("lang")->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

// The application object comes first because the service, timers and event loops in the benchmarks
// rely on it. Initialize() takes out the flags it knows; anything left over ends the program with
// 1 before a benchmark runs.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
