// Hands-free dictation's rules, driven by a scripted recogniser on the test clock:
// passes, the words they hand over, silence, empty passes and the locale chosen.
#include "assistant_rig.h"
#include "facilities/speech.h"

#include <QJsonArray>
#include <QSignalSpy>

using namespace quel;
using namespace quel::testing;

namespace {

// A recogniser whose every word and status the test says.
class ScriptedSpeech final : public SpeechRecognizer {
public:
    // What initialize() resolves to. It has to be set before the first mic tap, since the form
    // then takes the recogniser's word for it.
    bool available = true;
    // When false, listen() refuses the pass, yet the attempt is still recorded in passes.
    bool starts = true;
    int initialized = 0;
    // One entry per listen() call, refused ones included, so its size counts attempts rather than
    // passes that ran.
    QList<ListenOptions> passes;
    Handlers handlers;
    // Callback of the last pass that started. It is empty until then, so partial() needs a started
    // pass: calling an empty std::function throws.
    std::function<void(const QString &, bool)> onResult;
    bool running = false;
    // The latest partial words of the current pass. end() replays them as the final result; when
    // it is empty the pass counts as one in which nothing was said.
    QString heard;
    int cancels = 0;

    QCoro::Task<bool> initialize(Handlers h) override
    {
        ++initialized;
        // Kept before the answer is given, so the handlers are in place even when available is
        // false.
        handlers = std::move(h);
        co_return available;
    }
    bool hasLocale(const QString &locale) const override { return locale == QLatin1String("en_IN"); }
    QCoro::Task<bool> listen(ListenOptions o, std::function<void(const QString &, bool)> r) override
    {
        passes << o;
        // Refusal comes after the options are noted but before any state changes, so a second
        // listen() during a pass leaves that pass's words and callback alone.
        if (!starts || running) co_return false;
        running = true;
        heard.clear();
        onResult = std::move(r);
        co_return true;
    }
    QCoro::Task<void> stop() override
    {
        // Stopping an idle recogniser reports nothing, so a late stop cannot add a second "done"
        // to a pass that has already ended.
        if (!running) co_return;
        end();
    }
    // Unlike stop(), this drops the words: no final result is sent and the status is
    // "notListening" instead of "done". Calls with no pass running are not counted in cancels.
    void cancel() override
    {
        if (!running) return;
        running = false;
        ++cancels;
        if (handlers.onStatus) handlers.onStatus(QStringLiteral("notListening"));
    }
    bool listening() const override { return running; }

    // The test's script.
    void partial(const QString &words)
    {
        // Replaces rather than appends, because a partial result carries the whole phrase so far:
        // "nine eight seven", then "nine eight seven six" and so on.
        heard = words;
        onResult(words, false);
    }
    // The silence after the words: the final result, then "done".
    void end()
    {
        // The flag drops before any callback, so a handler that asks listening() or starts another
        // pass finds the recogniser idle. The final words go out before "done", so they are
        // delivered while the form still has the pass open.
        running = false;
        if (!heard.isEmpty()) onResult(heard, true);
        if (handlers.onStatus) handlers.onStatus(QStringLiteral("done"));
    }
    // The pass ends with its words given only as partial ones.
    void endWithoutFinal()
    {
        // heard is left as it is and not sent, so the form has to fall back on the last partial
        // words it was given.
        running = false;
        if (handlers.onStatus) handlers.onStatus(QStringLiteral("done"));
    }
    // Reports the error alone, with no final result and no "done" after it.
    void fail()
    {
        running = false;
        if (handlers.onError) handlers.onError(QStringLiteral("error_audio"));
    }
};

QJsonObject field(const QString &id, const QString &label, const char *type, bool required = true)
{
    QJsonObject f{{"id", id}, {"label", label}, {"type", type}};
    // An optional field has no "required" key at all, instead of one set to false.
    if (required) f.insert("required", true);
    return f;
}

} // namespace

// The recogniser is a member while each form is local to its test, so the raw pointer the form
// holds stays valid until the form is gone.
class TestDictation : public QObject {
    Q_OBJECT
    std::unique_ptr<Rig> rig;
    std::unique_ptr<Rig::Account> tovin;
    ScriptedSpeech speech;

    // Opens the form, taps a language chip and returns once "mobile" is being asked. A timeout
    // gives nullptr, because QVERIFY returns void and cannot be used in a function with a result;
    // callers check the pointer instead.
    std::unique_ptr<IlsenaFormState> start(const QString &lang, const QString &label)
    {
        auto s = rig->open(*tovin, QStringLiteral("dictate"), {}, [&](IlsenaFormState::Deps &d) { d.speech = &speech; });
        s->load();
        if (!rig->until([&] { return s->languageChips(); })) return nullptr;
        s->chip(QStringLiteral("__lang:") + lang, label);
        if (!rig->until([&] { return asking(*s, "mobile"); })) return nullptr;
        return s;
    }
    // Runs the clock until nothing waits but the given condition holds.
    bool until(const std::function<bool()> &done) { return rig->until(done); }

private slots:
    void init()
    {
        // Drafts and the remembered language are static, so without these two calls one test's
        // answers or language could leak into the next.
        IlsenaFormState::forgetDrafts();
        IlsenaFormState::setRememberedLanguage(QStringLiteral("en"));
        rig = std::make_unique<Rig>();
        tovin = rig->account(QStringLiteral("tovin@example.in"));
        // The order drives the tests: a number, a code, a label in Devanagari, an e-mail address,
        // a file and a yes/no. Moving a field changes which question follows which, and so the
        // expected locales and pass counts.
        rig->svc->forms().setForm(QJsonObject{
            {"id", "dictate"},
            {"name", "dictation"},
            {"sections", QJsonArray{QJsonObject{{"fields", QJsonArray{
                field("mobile", "Mobile", "tel"),
                field("pan", "PAN number", "text"),
                field("father", QStringLiteral("पिता का नाम"), "text"),
                field("mail", "Email", "email"),
                field("photo", "Photo", "image"),
                field("agree", "Home visit", "yesno"),
            }}}}}});
        // Resets flags, counters and the recorded passes, and drops the callbacks given by the
        // previous test's form, which no longer exists.
        speech = {};
    }
    void cleanup()
    {
        // Pending paced work and queued events run out while the account and rig still exist; then
        // the account goes before the rig that made it.
        rig->pacer.drain();
        QTest::qWait(20);
        tovin.reset();
        rig.reset();
    }

    void noRecogniserSaysSo()
    {
        speech.available = false;
        auto s = start(QStringLiteral("hinglish"), QStringLiteral("Hinglish"));
        QVERIFY(s);
        // Attached after start(), so notices from opening the form are not counted.
        QSignalSpy notices(s.get(), &IlsenaFormState::notice);
        s->mic();
        QVERIFY(until([&] { return notices.size() == 1; }));
        // The notice is worded in the language picked by chip, here Hinglish, not in the
        // remembered English.
        QCOMPARE(notices[0][0].toString(), QStringLiteral("Mic shuru nahi ho saka. Quelmo ko mic ki ijazat dein, ya likhein."));
        QVERIFY(!s->handsFree());
        QVERIFY(!s->listening());
        // With initialize() answering false, listen() is not even tried.
        QVERIFY(speech.passes.isEmpty());
        // Typing still works.
        s->setInput(QStringLiteral("98765 43210"));
        s->send();
        QVERIFY(until([&] { return asking(*s, "pan"); }));
    }

    void aPassFillsTheAnswerAndTheNextStartsAfter400ms()
    {
        auto s = start(QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(s);
        s->mic();
        QVERIFY(until([&] { return s->listening(); }));
        QCOMPARE(speech.initialized, 1);
        QCOMPARE(speech.passes.size(), 1);
        const ListenOptions o = speech.passes[0];
        QCOMPARE(o.locale, QStringLiteral("en_IN"));
        QVERIFY(o.partialResults);
        QVERIFY(o.dictation);
        QVERIFY(o.cancelOnError);
        QVERIFY(!o.onDevice);
        // The scripted recogniser does not act on these limits; they are checked as handed over,
        // and the test plays the silence itself with end().
        QCOMPARE(o.listenForMs, 60000);
        QCOMPARE(o.pauseForMs, 3000);
        QVERIFY(s->handsFree());
        QCOMPARE(s->inputHint(s->listening()), QStringLiteral("Listening… tap ⏹ when done."));
        // Partial words show in the input line.
        speech.partial(QStringLiteral("nine eight seven"));
        QCOMPARE(s->input(), QStringLiteral("nine eight seven"));
        // Ten spoken digits become 9876543210 in the answer, while the input line shows the words
        // as heard.
        speech.partial(QStringLiteral("nine eight seven six five four three two one zero"));
        speech.end();
        QVERIFY(until([&] { return asking(*s, "pan"); }));
        QCOMPARE(s->answers().values.value("mobile"), QStringLiteral("9876543210"));
        // One send for the pass, whatever came after its final words.
        int mine = 0;
        // The bool adds 0 or 1, so this counts the user's own messages. A final result and "done"
        // both arrive for the pass, and a double send would make it 3.
        for (const Msg &m : s->messages()) mine += m.mine;
        QCOMPARE(mine, 2); // the language and the number
        // The next pass waits 400 ms after the question.
        QVERIFY(!s->listening());
        // 399 + 1 = 400, so both sides of the limit are pinned: still silent one millisecond
        // early, listening once it is reached.
        rig->pacer.advance(399);
        QVERIFY(!s->listening());
        rig->pacer.advance(1);
        QVERIFY(until([&] { return s->listening(); }));
        QCOMPARE(speech.passes.size(), 2);
        QCOMPARE(speech.initialized, 1); // readied once per window
    }

    void localeFollowsTheQuestion()
    {
        auto s = start(QStringLiteral("hi"), QStringLiteral("हिन्दी"));
        QVERIFY(s);
        s->mic();
        QVERIFY(until([&] { return s->listening(); }));
        QCOMPARE(speech.passes.last().locale, QStringLiteral("hi_IN")); // "Mobile" in a Hindi talk
        speech.partial(QStringLiteral("९८७६५४३२१०"));
        speech.end();
        // Both conditions are needed, because the question is asked 400 ms before its pass begins
        // and passes.last() would otherwise still be the previous one.
        QVERIFY(until([&] { return asking(*s, "pan") && s->listening(); }));
        QCOMPARE(speech.passes.last().locale, QStringLiteral("en_IN")); // a code
        speech.partial(QStringLiteral("a b c d e 1 2 3 4 f"));
        speech.end();
        QVERIFY(until([&] { return asking(*s, "father") && s->listening(); }));
        QCOMPARE(s->answers().values.value("pan"), QStringLiteral("ABCDE1234F"));
        // The language of the talk has not changed since the PAN question; the label in Devanagari
        // and an answer in words bring Hindi back.
        QCOMPARE(speech.passes.last().locale, QStringLiteral("hi_IN"));
        speech.partial(QStringLiteral("बादल शर्मा"));
        speech.end();
        QVERIFY(until([&] { return asking(*s, "mail") && s->listening(); }));
        QCOMPARE(speech.passes.last().locale, QStringLiteral("en_IN")); // an e-mail address
        speech.partial(QStringLiteral("tovin at the rate gmail dot com"));
        speech.end();
        // A file question is not dictated.
        QVERIFY(until([&] { return asking(*s, "photo"); }));
        const int passes = int(speech.passes.size());
        // Well past the 400 ms after which a dictated question would have started its pass. The
        // short real wait lets queued events run, so an unwanted pass would show up in the count.
        rig->pacer.advance(1000);
        QTest::qWait(20);
        QVERIFY(!s->listening());
        QCOMPARE(speech.passes.size(), passes);
        QCOMPARE(s->answers().values.value("mail"), QStringLiteral("tovin@gmail.com"));
    }

    void threeEmptyPassesSwitchItOff()
    {
        auto s = start(QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(s);
        s->mic();
        QVERIFY(until([&] { return s->listening(); }));
        speech.end(); // nothing heard
        // Checked with no wait: the count changes inside the "done" callback that end() makes.
        QCOMPARE(s->emptyPasses(), 1);
        QVERIFY(s->handsFree());
        QVERIFY(until([&] { return s->listening(); }));
        speech.end();
        QCOMPARE(s->emptyPasses(), 2);
        QVERIFY(until([&] { return s->listening(); }));
        // Words heard reset the count, even when only partial ones came.
        speech.partial(QStringLiteral("nine eight seven six five four three two one zero"));
        speech.endWithoutFinal();
        QCOMPARE(s->emptyPasses(), 0);
        QVERIFY(until([&] { return asking(*s, "pan") && s->listening(); }));
        QCOMPARE(s->answers().values.value("mobile"), QStringLiteral("9876543210"));
        // The count starts again from 0, so it takes three more empty passes to switch off, not
        // one more after the two before.
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(until([&] { return s->listening(); }));
            speech.end();
            QCOMPARE(s->emptyPasses(), i);
        }
        QVERIFY(!s->handsFree());
        rig->pacer.advance(1000);
        QTest::qWait(20);
        QVERIFY(!s->listening());
        // Two empty passes, one with words, then three empty: 2 + 1 + 3 = 6, and no seventh after
        // the long wait.
        QCOMPARE(speech.passes.size(), 6);
    }

    void errorsAndRefusals()
    {
        auto s = start(QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(s);
        QSignalSpy notices(s.get(), &IlsenaFormState::notice);
        s->mic();
        QVERIFY(until([&] { return s->listening(); }));
        // An error ends the pass but leaves hands-free on.
        speech.fail();
        QVERIFY(!s->listening());
        QVERIFY(s->handsFree());
        QCOMPARE(notices.size(), 0);
        // The mic turns it off.
        s->mic();
        QVERIFY(until([&] { return !s->handsFree(); }));
        // A pass that cannot start turns it off with the notice.
        speech.starts = false;
        // The recogniser was readied by the first tap, so this failure comes from listen() and not
        // from initialize(). It still gives the same kind of notice.
        s->mic();
        QVERIFY(until([&] { return notices.size() == 1; }));
        QCOMPARE(notices[0][0].toString(), QStringLiteral("The microphone could not start. Allow it for Quelmo, or type."));
        QVERIFY(!s->handsFree());
        QVERIFY(!s->listening());
    }

    void stopSendsWhatWasHeard()
    {
        auto s = start(QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(s);
        s->mic();
        QVERIFY(until([&] { return s->listening(); }));
        speech.partial(QStringLiteral("nine eight seven six five four three two one zero"));
        // Stopping makes the recogniser replay its last partial as final, so the number is sent; a
        // cancel would have reported no words.
        s->mic(); // ⏹
        QVERIFY(until([&] { return asking(*s, "pan"); }));
        QCOMPARE(s->answers().values.value("mobile"), QStringLiteral("9876543210"));
        QVERIFY(!s->handsFree());
        rig->pacer.advance(1000);
        QTest::qWait(20);
        // Hands-free is off, so the "pan" question gets no pass of its own even after 1000 ms.
        QCOMPARE(speech.passes.size(), 1);
    }

    void noPassWhileSheTypes()
    {
        auto s = start(QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(s);
        s->mic();
        QVERIFY(until([&] { return s->listening(); }));
        speech.partial(QStringLiteral("9876543210"));
        speech.end();
        QVERIFY(until([&] { return asking(*s, "pan"); }));
        // The next pass is due in 400 ms; the help chip makes her type for 450.
        s->chip(QStringLiteral("__help"), QString());
        QVERIFY(s->typing());
        // At 400 ms the pass falls due while she types until 450, so it is skipped. The next 50 ms
        // end the typing, and the skipped pass is not made up for.
        rig->pacer.advance(400);
        QVERIFY(!s->listening());
        rig->pacer.advance(50);
        QVERIFY(!s->typing());
        QTest::qWait(20);
        QVERIFY(!s->listening());
        QCOMPARE(speech.passes.size(), 1);
    }

    void theEndAndClosingStopIt()
    {
        auto s = start(QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(s);
        // Answer all but the last question by typing; then dictate the last one.
        s->setInput(QStringLiteral("9876543210"));
        s->send();
        QVERIFY(until([&] { return asking(*s, "pan"); }));
        s->setInput(QStringLiteral("ABCDE1234F"));
        s->send();
        QVERIFY(until([&] { return asking(*s, "father"); }));
        s->setInput(QStringLiteral("Badal"));
        s->send();
        QVERIFY(until([&] { return asking(*s, "mail"); }));
        s->setInput(QStringLiteral("tovin@example.in"));
        s->send();
        QVERIFY(until([&] { return asking(*s, "photo"); }));
        // A file question is answered by handing over a file, which moves the talk on just as
        // send() does for words.
        s->fileChosen(QStringLiteral("photo"), QStringLiteral("me.png"), QByteArray("png"));
        QVERIFY(until([&] { return asking(*s, "agree"); }));
        s->mic();
        QVERIFY(until([&] { return s->listening(); }));
        speech.partial(QStringLiteral("yes"));
        speech.end();
        // No question left: hands-free goes off by itself.
        QVERIFY(until([&] { return s->ended() && !s->typing(); }));
        QCOMPARE(s->answers().values.value("agree"), QStringLiteral("Yes"));
        QVERIFY(!s->handsFree());
        // On the review the mic listens for the correction box; closing cancels the pass.
        s->check();
        QCOMPARE(s->mode(), QStringLiteral("review"));
        s->mic();
        QVERIFY(until([&] { return s->listening(); }));
        QCOMPARE(speech.passes.last().locale, QStringLiteral("en_IN"));
        // Closing goes through cancel() and not stop(), so nothing half heard is delivered to a
        // form that is going away.
        s->close();
        QCOMPARE(speech.cancels, 1);
        QVERIFY(!speech.running);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDictation)
#include "test_dictation.moc"
