// Dictation end to end with no microphone: phrases spoken by espeak-ng into WAV
// files go through the real recogniser in its place, and what it hears reaches
// the answer path and fills the questions.
#include "assistant_rig.h"
#include "facilities/gst_speech.h"

#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace quel;
using namespace quel::testing;

namespace {

// True only if the program started, finished within 20 seconds and exited normally with code 0. A
// missing espeak-ng fails at waitForFinished(), before the exit status is looked at.
bool speak(const QString &phrase, const QString &wav)
{
    QProcess p;
    // -s sets the speed in words per minute and -w writes the sound to the file instead of playing
    // it.
    p.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us+klatt2"), QStringLiteral("-s"),
                                          QStringLiteral("140"), QStringLiteral("-w"), wav, phrase});
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QJsonObject field(const char *id, const char *label, const char *type)
{
    return QJsonObject{{"id", id}, {"label", label}, {"type", type}, {"required", true}};
}

} // namespace

// The temporary folder belongs to the test object, so the WAV files made once in initTestCase()
// last through the tests and are deleted with it.
class TestDictationSpeech : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        // A failure in initTestCase() keeps Qt Test from running the test functions, so a missing
        // model or voice shows up here once and not as timeouts later.
        QVERIFY2(GstSpeech::installed(), "gstreamer1.0-pocketsphinx and pocketsphinx-en-us are installed by script/setup");
        QVERIFY(speak(QStringLiteral("nine eight seven six five four three two one zero"), dir.filePath(QStringLiteral("phone.wav"))));
        QVERIFY(speak(QStringLiteral("yes"), dir.filePath(QStringLiteral("yes.wav"))));
    }

    void aSpokenNumberAndAYes()
    {
        IlsenaFormState::forgetDrafts();
        IlsenaFormState::setRememberedLanguage(QStringLiteral("en"));
        Rig rig;
        auto tovin = rig.account(QStringLiteral("tovin@example.in"));
        rig.svc->forms().setForm(QJsonObject{
            {"id", "spoken"},
            {"name", "spoken form"},
            {"sections", QJsonArray{QJsonObject{{"fields", QJsonArray{field("mobile", "Mobile", "tel"),
                                                                      field("visit", "Home visit", "yesno")}}}}}});
        // Declared before the form, so it is destroyed after it: the form is given a bare pointer
        // and does not own the recogniser.
        auto speech = GstSpeech::fromFile(dir.filePath(QStringLiteral("phone.wav")));
        auto s = rig.open(*tovin, QStringLiteral("spoken"), {}, [&](IlsenaFormState::Deps &d) { d.speech = speech.get(); });
        QStringList shown; // what the input line showed
        connect(s.get(), &IlsenaFormState::changed, this, [&] {
            // On an empty list value(-1) gives an empty string, so the first text needs no special
            // case. Repeats in a row are dropped, since changed fires for more than the input
            // line.
            if (!s->input().isEmpty() && shown.value(shown.size() - 1) != s->input()) shown << s->input();
        });
        s->load();
        QVERIFY(rig.until([&] { return s->languageChips(); }));
        s->chip(QStringLiteral("__lang:en"), QStringLiteral("English"));
        QVERIFY(rig.until([&] { return asking(*s, "mobile"); }));
        QSignalSpy notices(s.get(), &IlsenaFormState::notice);
        s->mic();
        // Readying the recogniser and starting the pass both happen inside this wait, hence its
        // own long limit; speechReady() can be checked straight after it.
        QVERIFY(rig.until([&] { return s->listening(); }, 120000));
        QVERIFY(s->speechReady());
        QVERIFY(rig.until([&] { return s->answers().values.contains("mobile"); }, 60000));
        QCOMPARE(s->answers().values.value("mobile"), QStringLiteral("9876543210"));
        // The words showed in the input line while they were heard.
        QVERIFY(shown.size() >= 2);
        QCOMPARE(shown.last(), QStringLiteral("nine eight seven six five four three two one zero"));
        // The next question gets a pass of its own.
        speech->setFile(dir.filePath(QStringLiteral("yes.wav")));
        QVERIFY(rig.until([&] { return s->answers().values.contains("visit"); }, 60000));
        QCOMPARE(s->answers().values.value("visit"), QStringLiteral("Yes"));
        // No question left: dictation is off.
        QVERIFY(rig.until([&] { return s->ended() && !s->typing(); }));
        QVERIFY(!s->handsFree());
        QVERIFY(!s->listening());
        QCOMPARE(notices.size(), 0);
        // Closing and draining come first, while the recogniser, account and rig are alive; the
        // locals are then destroyed in reverse order, the form before what it uses.
        s->close();
        rig.pacer.drain();
    }

    // Picking Hindi leads to a pass the recogniser cannot serve, and the form must treat that like
    // a microphone that will not start: one notice, and hands-free off.
    void hindiHasNoModelHere()
    {
        IlsenaFormState::forgetDrafts();
        IlsenaFormState::setRememberedLanguage(QStringLiteral("hi"));
        Rig rig;
        auto tovin = rig.account(QStringLiteral("tovin@example.in"));
        rig.svc->forms().setForm(QJsonObject{
            {"id", "spoken"},
            {"name", "spoken form"},
            {"sections", QJsonArray{QJsonObject{{"fields", QJsonArray{field("name", "Naam", "text")}}}}}});
        // The contents of this file do not matter, as no pass gets as far as listening to it.
        auto speech = GstSpeech::fromFile(dir.filePath(QStringLiteral("yes.wav")));
        auto s = rig.open(*tovin, QStringLiteral("spoken"), {}, [&](IlsenaFormState::Deps &d) { d.speech = speech.get(); });
        s->load();
        QVERIFY(rig.until([&] { return s->languageChips(); }));
        s->chip(QStringLiteral("__lang:hi"), QStringLiteral("हिन्दी"));
        QVERIFY(rig.until([&] { return asking(*s, "name"); }));
        QSignalSpy notices(s.get(), &IlsenaFormState::notice);
        s->mic();
        // Waits for the notice and not for listening(), which is not expected to become true here.
        QVERIFY(rig.until([&] { return notices.size() == 1; }, 120000));
        // The notice follows the language of the talk, so it comes in Hindi.
        QCOMPARE(notices[0][0].toString(), QStringLiteral("माइक शुरू नहीं हो सका। Quelmo को माइक की इजाज़त दें, या लिखें।"));
        QVERIFY(!s->handsFree());
        QVERIFY(!s->listening());
        s->close();
        rig.pacer.drain();
    }
};

QTEST_GUILESS_MAIN(TestDictationSpeech)
#include "test_dictation_speech.moc"
