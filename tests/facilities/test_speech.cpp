// The offline recogniser on real speech: phrases spoken by espeak-ng into WAV
// files stand in for the microphone. Its silence and time limits run on the
// audio's own clock, so a file read faster than real time ends the same way.
#include "facilities/gst_speech.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace quel;

namespace {

// What one pass handed out.
struct Heard {
    QStringList partials;
    QStringList finals;
    QStringList statuses;
    QStringList errors;
};

// Speaks `phrase` into `wav` with a voice and pace the US English model reads well.
bool speak(const QString &phrase, const QString &wav)
{
    QProcess p;
    p.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us+klatt2"), QStringLiteral("-s"),
                                          QStringLiteral("140"), QStringLiteral("-w"), wav, phrase});
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Joins sound files, with `gapSecs` of silence between them.
bool join(const QStringList &parts, double gapSecs, const QString &out, const QString &dir)
{
    const QString gap = dir + QStringLiteral("/gap.wav");
    QProcess s;
    s.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"), QStringLiteral("-c"),
                                    QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), gap, QStringLiteral("trim"),
                                    QStringLiteral("0.0"), QString::number(gapSecs)});
    if (!s.waitForFinished(20000) || s.exitCode() != 0) return false;
    QStringList args;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i) args << gap;
        args << parts[i];
    }
    args << out;
    QProcess j;
    j.start(QStringLiteral("sox"), args);
    return j.waitForFinished(20000) && j.exitCode() == 0;
}

template <class T> T wait(QCoro::Task<T> task)
{
    std::optional<T> out;
    auto run = [](QCoro::Task<T> t, std::optional<T> *o) -> QCoro::Task<void> { *o = co_await std::move(t); };
    run(std::move(task), &out);
    QElapsedTimer t;
    t.start();
    // Generous: loading the model under a sanitizer on a busy machine takes long.
    while (!out && t.elapsed() < 120000) QTest::qWait(5);
    return out.value_or(T{});
}

} // namespace

class TestSpeech : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QString wavOf(const QString &name, const QString &phrase)
    {
        const QString path = dir.filePath(name + QStringLiteral(".wav"));
        if (!QFile::exists(path) && !speak(phrase, path)) return {};
        return path;
    }

    // Runs one pass over `wav` to its end.
    Heard pass(GstSpeech &s, ListenOptions o = {})
    {
        auto heard = std::make_shared<Heard>();
        SpeechRecognizer::Handlers h;
        h.onStatus = [heard](const QString &st) { heard->statuses << st; };
        h.onError = [heard](const QString &e) { heard->errors << e; };
        if (!wait(s.initialize(h))) return {};
        const bool started = wait(s.listen(o, [heard](const QString &words, bool final) {
            (final ? heard->finals : heard->partials) << words;
        }));
        if (!started) return {};
        QElapsedTimer t;
        t.start();
        while (heard->statuses.isEmpty() && t.elapsed() < 60000) QTest::qWait(5);
        QTest::qWait(50);
        return *heard;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(GstSpeech::installed(), "gstreamer1.0-pocketsphinx and pocketsphinx-en-us are installed by script/setup");
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty());
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty());
    }

    void digitsAreHeard()
    {
        const QString wav = wavOf(QStringLiteral("digits"), QStringLiteral("nine eight seven six five four three two one zero"));
        QVERIFY(!wav.isEmpty());
        auto s = GstSpeech::fromFile(wav);
        const Heard h = pass(*s);
        QCOMPARE(h.finals, QStringList{QStringLiteral("nine eight seven six five four three two one zero")});
        // Words while they are heard, growing, before the final ones.
        QVERIFY(h.partials.size() >= 2);
        QCOMPARE(h.partials.last(), h.finals.value(0));
        QCOMPARE(h.statuses, QStringList{QStringLiteral("done")});
        QVERIFY(h.errors.isEmpty());
        QVERIFY(!s->listening());
        // The next pass reads the file from its start, with the model kept.
        const Heard again = pass(*s);
        QCOMPARE(again.finals, h.finals);
    }

    void silenceEndsThePass()
    {
        const QString yes = wavOf(QStringLiteral("yes"), QStringLiteral("yes"));
        const QString digits = wavOf(QStringLiteral("digits"), QStringLiteral("nine eight seven six five four three two one zero"));
        const QString both = dir.filePath(QStringLiteral("yes-gap-digits.wav"));
        QVERIFY(join({yes, digits}, 4.5, both, dir.path()));
        // Three seconds of silence after "yes": the pass ends before the digits.
        auto s = GstSpeech::fromFile(both);
        Heard h = pass(*s);
        QCOMPARE(h.finals, QStringList{QStringLiteral("yes")});
        QCOMPARE(h.statuses, QStringList{QStringLiteral("done")});
        // With six seconds allowed, one pass hears both. (The recogniser adapts to
        // what it heard before, and how much of the last file it read before it
        // stopped depends on the machine's speed: later passes are checked for
        // their words, not for every sound around them.)
        ListenOptions longer;
        longer.pauseForMs = 6000;
        h = pass(*s, longer);
        QCOMPARE(h.finals.size(), 1);
        QVERIFY2(h.finals[0].contains(QStringLiteral("yes")), qPrintable(h.finals[0]));
        QVERIFY2(h.finals[0].endsWith(QStringLiteral("nine eight seven six five four three two one zero")), qPrintable(h.finals[0]));
        // The time limit ends a pass that is still hearing things.
        ListenOptions shortTime;
        shortTime.pauseForMs = 60000;
        shortTime.listenForMs = 3000;
        h = pass(*s, shortTime);
        QCOMPARE(h.finals.size(), 1);
        QVERIFY2(h.finals[0].contains(QStringLiteral("yes")), qPrintable(h.finals[0]));
        QVERIFY2(!h.finals[0].contains(QStringLiteral("nine")), qPrintable(h.finals[0]));
    }

    void nothingHeard()
    {
        const QString quiet = dir.filePath(QStringLiteral("quiet.wav"));
        QProcess q;
        q.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                        QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), quiet,
                                        QStringLiteral("trim"), QStringLiteral("0.0"), QStringLiteral("5")});
        QVERIFY(q.waitForFinished(20000) && q.exitCode() == 0);
        auto s = GstSpeech::fromFile(quiet);
        const Heard h = pass(*s);
        QVERIFY(h.finals.isEmpty());
        QVERIFY(h.partials.isEmpty());
        QCOMPARE(h.statuses, QStringList{QStringLiteral("done")});
    }

    void hindiHasNoModel()
    {
        const QString wav = wavOf(QStringLiteral("yes"), QStringLiteral("yes"));
        auto s = GstSpeech::fromFile(wav);
        QVERIFY(s->hasLocale(QStringLiteral("en_IN")));
        QVERIFY(!s->hasLocale(QStringLiteral("hi_IN")));
        QVERIFY(wait(s->initialize({})));
        ListenOptions hindi;
        hindi.locale = QStringLiteral("hi_IN");
        QVERIFY(!wait(s->listen(hindi, [](const QString &, bool) {})));
        QVERIFY(!s->listening());
    }

    void stopAndCancel()
    {
        const QString wav = wavOf(QStringLiteral("digits"), QStringLiteral("nine eight seven six five four three two one zero"));
        auto s = GstSpeech::fromFile(wav);
        auto statuses = std::make_shared<QStringList>();
        auto finals = std::make_shared<QStringList>();
        SpeechRecognizer::Handlers h;
        h.onStatus = [statuses](const QString &st) { *statuses << st; };
        QVERIFY(wait(s->initialize(h)));
        // Cancel: no words, "notListening".
        QVERIFY(wait(s->listen({}, [finals](const QString &w, bool final) { if (final) *finals << w; })));
        QVERIFY(s->listening());
        s->cancel();
        QVERIFY(!s->listening());
        QCOMPARE(*statuses, QStringList{QStringLiteral("notListening")});
        QTest::qWait(300);
        QVERIFY(finals->isEmpty());
        QCOMPARE(statuses->size(), 1);
        // Stop: what was heard so far as the final words, then "done".
        statuses->clear();
        QVERIFY(wait(s->listen({}, [finals](const QString &w, bool final) { if (final) *finals << w; })));
        QVERIFY(wait([](GstSpeech *sp) -> QCoro::Task<bool> {
            co_await sp->stop();
            co_return true;
        }(s.get())));
        QVERIFY(!s->listening());
        QCOMPARE(*statuses, QStringList{QStringLiteral("done")});
        QVERIFY(finals->size() <= 1);
        // A pass cannot start over a running one.
        QVERIFY(wait(s->listen({}, [](const QString &, bool) {})));
        QVERIFY(!wait(s->listen({}, [](const QString &, bool) {})));
        s->cancel();
    }

    void noMicrophoneMeansNoStart()
    {
        // A source that cannot play: the pass does not start, and says nothing.
        GstSpeech s("filesrc location=/nonexistent/quelmo.wav ! decodebin name=dec");
        auto statuses = std::make_shared<QStringList>();
        SpeechRecognizer::Handlers h;
        h.onStatus = [statuses](const QString &st) { *statuses << st; };
        QVERIFY(wait(s.initialize(h)));
        QVERIFY(!wait(s.listen({}, [](const QString &, bool) {})));
        QVERIFY(!s.listening());
        QTest::qWait(200);
        QVERIFY(statuses->isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSpeech)
#include "test_speech.moc"
