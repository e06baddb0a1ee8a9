// Scripted conversations of the form assistant against the local service, on a
// test clock: greeting, language choice, questions, help, corrections, skips,
// rescues and drafts.
#include "assistant_rig.h"
#include "assistant/texts.h"
#include "core/key_ring.h"
#include "core/store.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace quel;
using namespace quel::testing;

namespace {

// Returns without waiting for the reply, which may depend on a pacer pause or on the service.
// Callers follow it with rig->until on the state they expect before they look at messages or
// answers.
void type(IlsenaFormState &s, const QString &text)
{
    s.setInput(text);
    s.send(); // runs on by itself
}

// Flattens the conversation so that an index here is also the index in messages(). A first
// question has no text of its own, which is why it reads "she:  [Your name *]" with two spaces:
// one from the prefix and one before the bracket.
QStringList texts(const IlsenaFormState &s)
{
    QStringList out;
    for (const assistant::Msg &m : s.messages()) out << (m.mine ? QStringLiteral("me: ") : QStringLiteral("she: ")) + m.text + (m.bold.isEmpty() ? QString() : QStringLiteral(" [") + m.bold + QLatin1Char(']'));
    return out;
}

} // namespace

// Each test gets a new service and account from init(), drives a form through type() and chip(),
// and lets Rig::until run pauses and network replies until a condition holds. Limits on requests
// do not expire by themselves in until(), which runs pauses only; a test that needs a time-out has
// to call pacer.advance.
class TestConversation : public QObject {
    Q_OBJECT
    std::unique_ptr<Rig> rig;
    // Its Api talks to the service inside `rig`, so it has to go first. cleanup() releases it in
    // that order, and declaring it after `rig` gives the same order on destruction.
    std::unique_ptr<Rig::Account> tovin;

    // Opens a service and picks a language; stops at the first question.
    std::unique_ptr<IlsenaFormState> start(const QString &service, const QString &lang, const QString &label)
    {
        // Reports a time-out by returning null, because QVERIFY ends in a plain return and cannot
        // be used in a function that returns a value. The callers check the pointer before using
        // it.
        auto s = rig->open(*tovin, service);
        s->load();
        if (!rig->until([&] { return s->languageChips(); })) return nullptr;
        s->chip(QStringLiteral("__lang:") + lang, label);
        if (!rig->until([&] { return s->current() && !s->typing(); })) return nullptr;
        return s;
    }

private slots:
    void init()
    {
        // Drafts in memory and the remembered language are static and outlive a single form, so
        // without this reset a test could resume the conversation of the one before it.
        IlsenaFormState::forgetDrafts();
        IlsenaFormState::setRememberedLanguage(QStringLiteral("en"));
        rig = std::make_unique<Rig>();
        tovin = rig->account(QStringLiteral("tovin@example.in"));
    }
    void cleanup()
    {
        // The order matters. Draining resumes coroutines that still wait on the pacer, the short
        // event loop lets replies on their way arrive, and then the account and the service are
        // released. Destroying the rig first would leave suspended steps that could never finish.
        rig->pacer.drain();
        QTest::qWait(20);
        tovin.reset();
        rig.reset();
    }

    void greetingAndWholeForm()
    {
        auto s = rig->open(*tovin, QStringLiteral("tailor-stitch"));
        s->load();
        QVERIFY(rig->until([&] { return s->languageChips(); }));
        // The form is requested once, in the remembered language that init() set, before any
        // language has been chosen.
        QCOMPARE(rig->svc->forms().formLangs, QStringList{"en"});
        QCOMPARE(s->messages().size(), 1);
        QCOMPARE(lastText(*s), QStringLiteral("Namaste! 🙏 Main Ilsena hoon.\nKis bhasha me baat karein? · किस भाषा में बात करें? · Which language shall we talk in?"));
        QCOMPARE(s->upperChips().size(), 3);
        QCOMPARE(s->upperChips()[0], (Chip{"English", "__lang:en", "primary"}));
        QCOMPARE(rig->pacer.pauseLengths, QList<int>{380});
        QCOMPARE(s->progress(), QString());

        s->chip(QStringLiteral("__lang:en"), QStringLiteral("English"));
        QVERIFY(rig->until([&] { return asking(*s, "cname"); }));
        // The list holds all pauses since the rig was made: 380 before the greeting, then two more
        // between the tap and the first question. Adding or removing a pause in this stretch
        // changes the list.
        QCOMPARE(rig->pacer.pauseLengths, (QList<int>{380, 420, 520}));
        const QStringList t = texts(*s);
        QCOMPARE(t.value(1), QStringLiteral("me: English"));
        // The positions are fixed from here: 0 is the greeting, 1 the tapped language, 2 the
        // introduction, 3 a help bubble and 4 the first question. The first typed answer is
        // therefore message 5 below.
        QVERIFY(t.value(2).startsWith(QStringLiteral("she: Hi! I'm Ilsena 🙂 I'll ask for the details of “Stitching at home”")));
        QCOMPARE(s->messages()[3].kind, QStringLiteral("help"));
        // One untitled section: no banner before the first question.
        QCOMPARE(t.value(4), QStringLiteral("she:  [Your name *]"));
        // Eight of the nine questions count at this point, because "extras" is hidden until the
        // work is marked urgent. After that answer the total grows, and the form ends at 9/9.
        QCOMPARE(s->progress(), QStringLiteral(" · 0/8"));
        QVERIFY(s->inputShown());
        QCOMPARE(s->inputHint(), QStringLiteral("Type your answer, or ask me…"));
        QCOMPARE(s->lowerChips(), (QList<Chip>{{"❓ What is this?", "__help", "help"}}));

        type(*s, QStringLiteral("tovin belvan"));
        QVERIFY(rig->until([&] { return asking(*s, "garment"); }));
        QCOMPARE(s->messages()[5].text, QStringLiteral("Tovin Belvan"));
        // The bubble of an answer carries its field's id, the same id that a chip code such as
        // "__edit:cname" takes to ask the question again.
        QCOMPARE(s->messages()[5].edit, QStringLiteral("cname"));
        QCOMPARE(s->upperChips().size(), 4);
        QCOMPARE(s->inputHint(), QStringLiteral("Tap one above, or type it…"));
        // setInput without send filters the option chips while typing. Text that reads as a
        // question is meant for the assistant, so it must leave all four options in place.
        s->setInput(QStringLiteral("kya"));
        QCOMPARE(s->upperChips().size(), 4); // a question filters nothing
        s->setInput(QStringLiteral("ku"));
        QCOMPARE(s->upperChips().size(), 1); // the filter leaves "Kurta"
        type(*s, QStringLiteral("kurta"));
        QVERIFY(rig->until([&] { return asking(*s, "qty"); }));
        type(*s, QStringLiteral("do"));
        QVERIFY(rig->until([&] { return asking(*s, "visit"); }));
        QCOMPARE(s->answers().values.value("qty"), QStringLiteral("2"));
        QCOMPARE(s->lowerChips().first().code, QStringLiteral("__time"));
        type(*s, QStringLiteral("shaam 5"));
        QVERIFY(rig->until([&] { return asking(*s, "notes"); }));
        QCOMPARE(s->answers().values.value("visit"), QStringLiteral("17:00"));
        // On an optional question a skip phrase counts as a skip: the conversation moves on, the
        // bubble before the next question says so, and nothing is stored under the field.
        type(*s, QStringLiteral("later"));
        QVERIFY(rig->until([&] { return asking(*s, "urgent"); }));
        QCOMPARE(s->messages()[s->messages().size() - 2].text, QStringLiteral("— Skipped"));
        QVERIFY(!s->answers().values.contains("notes"));
        // Ticking "Yes" shows the extra-work question.
        s->chip(QStringLiteral("Yes"), QStringLiteral("Yes"));
        QVERIFY(rig->until([&] { return asking(*s, "extras"); }));
        QCOMPARE(s->messages().last().small.value(0), QStringLiteral("Tap all that apply, then Done."));
        // On a question with several choices a tap only ticks the option. The answer is stored and
        // the conversation goes on when "__done" arrives.
        s->chip(QStringLiteral("Piping"), QStringLiteral("Piping"));
        s->chip(QStringLiteral("Lining"), QStringLiteral("Lining"));
        QCOMPARE(s->upperChips()[0].look, QStringLiteral("ticked"));
        s->chip(QStringLiteral("__done"), QString());
        QVERIFY(rig->until([&] { return asking(*s, "paymode"); }));
        // Piping was tapped first, yet Lining comes first in the stored text: the order of the
        // taps is not kept.
        QCOMPARE(s->answers().values.value("extras"), QStringLiteral("Lining, Piping"));
        QCOMPARE(s->inputHint(), QStringLiteral("Ask me anything…")); // two options
        type(*s, QStringLiteral("nakad"));
        QVERIFY(rig->until([&] { return asking(*s, "phone"); }));
        QCOMPARE(s->answers().values.value("paymode"), QStringLiteral("Cash"));
        type(*s, QStringLiteral("+91 98765 43210"));
        QVERIFY(rig->until([&] { return s->ended() && !s->typing(); }));
        QCOMPARE(s->answers().values.value("phone"), QStringLiteral("9876543210"));
        QCOMPARE(s->messages().last().kind, QStringLiteral("end"));
        QVERIFY(s->messages().last().check);
        QCOMPARE(lastText(*s), QStringLiteral("Thank you! I have everything. Please check it once, then submit."));
        QCOMPARE(s->progress(), QStringLiteral(" · 9/9"));
        QVERIFY(s->inputShown());
        QCOMPARE(s->inputHint(), QStringLiteral("Want to change something? Type or say it…"));
        QVERIFY(!s->current());
        s->check();
        QCOMPARE(s->mode(), QStringLiteral("review"));
        // On the review, a correction that changes nothing and names no field.
        type(*s, QStringLiteral("hmm okay"));
        // Both conditions are needed, because correcting() is also false while nothing has been
        // sent. The request count shows that the service was really asked.
        QVERIFY(rig->until([&] { return !s->correcting() && rig->svc->forms().fixRequests.size() == 1; }));
        QCOMPARE(s->reviewNote(), QStringLiteral("I could not find what to change. Say it like “name is Tovin Belvan”."));
        QVERIFY(s->noteWarning());
        // One that changes an answer.
        type(*s, QStringLiteral("my phone is 91234 56789"));
        QVERIFY(rig->until([&] { return !s->correcting() && rig->svc->forms().fixRequests.size() == 2; }));
        // The phone number is replaced by a token before the text goes to the service. The next
        // check shows the real number again, so the token was turned back on this side.
        QCOMPARE(rig->svc->forms().fixRequests[1].value("text").toString(), QStringLiteral("my phone is [N1]"));
        QCOMPARE(s->reviewNote(), QStringLiteral("✓ Phone: 9123456789"));
        QVERIFY(!s->noteWarning());
        QCOMPARE(s->mode(), QStringLiteral("review"));
    }

    void severalAnswersOnAPhoneQuestion()
    {
        auto s = start(QStringLiteral("passport-help"), QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(s);
        type(*s, QStringLiteral("Tovin"));
        QVERIFY(rig->until([&] { return asking(*s, "father"); }));
        s->chip(QStringLiteral("__skip"), QString());
        QVERIFY(rig->until([&] { return asking(*s, "gender"); }));
        s->chip(QStringLiteral("Male"), QStringLiteral("Male"));
        QVERIFY(rig->until([&] { return asking(*s, "dob"); }));
        s->chip(QStringLiteral("__date"), QString()); // no picker here: nothing happens
        type(*s, QStringLiteral("2026-03-05"));
        QVERIFY(rig->until([&] { return asking(*s, "mobile"); }));
        // Five words: several answers for the service.
        type(*s, QStringLiteral("my name is Tovin Belvan"));
        // The same question stands before and after the correction, so the wait also counts
        // requests; otherwise it could not tell the two moments apart.
        QVERIFY(rig->until([&] { return rig->svc->forms().fixRequests.size() == 1 && asking(*s, "mobile"); }));
        QCOMPARE(s->answers().values.value("name"), QStringLiteral("Tovin Belvan"));
        // Digits in groups are one number, not five words.
        type(*s, QStringLiteral("98 76 54 32 10"));
        // The request count stays at one in the check below: the grouped digits were read here,
        // without asking the service.
        QVERIFY(rig->until([&] { return asking(*s, "email"); }));
        QCOMPARE(rig->svc->forms().fixRequests.size(), 1);
        QCOMPARE(s->answers().values.value("mobile"), QStringLiteral("9876543210"));
    }

    // Names that hold a question or correction word are names; a chip tapped for an
    // earlier question stores nothing in the current one.
    void namesAndStaleChips()
    {
        auto s = start(QStringLiteral("passport-help"), QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(s);
        type(*s, QStringLiteral("कबीर सिंह")); // holds "कब"
        QVERIFY(rig->until([&] { return asking(*s, "father"); }));
        QCOMPARE(s->answers().values.value("name"), QStringLiteral("Kabir Singh"));
        // The name contains the letters of a question word, so a check on parts of words would
        // have sent it to the help service.
        QVERIFY(rig->svc->forms().helpRequests.isEmpty());
        type(*s, QStringLiteral("बादल शर्मा")); // read as "Badal Sharma"
        QVERIFY(rig->until([&] { return asking(*s, "gender"); }));
        QCOMPARE(s->answers().values.value("father"), QStringLiteral("Badal Sharma"));
        // Goes back to an answered question. Once it is answered again, the conversation returns
        // to "gender", the question that was open before the tap.
        s->chip(QStringLiteral("__edit:father"), QString());
        QVERIFY(rig->until([&] { return asking(*s, "father"); }));
        type(*s, QStringLiteral("Badal Sharma"));
        QVERIFY(rig->until([&] { return asking(*s, "gender"); }));
        QCOMPARE(s->answers().values.value("father"), QStringLiteral("Badal Sharma"));
        QVERIFY(rig->svc->forms().fixRequests.isEmpty());
        // A longer text with the word is still a correction.
        type(*s, QStringLiteral("please change my name to Kabir Rao"));
        // Here the correction word stands in a full sentence, so the service is asked. It brings
        // no change and no field to ask again, and the conversation falls back to letting the user
        // pick the answer to change.
        QVERIFY(rig->until([&] { return rig->svc->forms().fixRequests.size() == 1 && s->changeChips(); }));
        s->chip(QStringLiteral("__keep"), QString());
        // Stale taps: an option of another question, the skip of an optional one.
        QVERIFY(rig->until([&] { return asking(*s, "gender"); }));
        s->chip(QStringLiteral("Lining"), QStringLiteral("Lining"));
        s->chip(QStringLiteral("__skip"), QString());
        s->chip(QStringLiteral("__time"), QString());
        // These taps are expected to do nothing, so there is no condition to wait for. The short
        // event loop gives a wrong reaction time to appear before the checks.
        QTest::qWait(20);
        QVERIFY(asking(*s, "gender"));
        QVERIFY(!s->answers().values.contains("gender"));
        // A stale skip must not mark the question as asked either, or a required question would be
        // passed over without an answer.
        QVERIFY(!s->asked().contains("gender"));
        s->chip(QStringLiteral("Female"), QStringLiteral("Female"));
        QVERIFY(rig->until([&] { return asking(*s, "dob"); }));
        QCOMPARE(s->answers().values.value("gender"), QStringLiteral("Female"));
    }

    void requiredTickBoxChangeIgnored()
    {
        auto s = start(QStringLiteral("17"), QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(s);
        QVERIFY(rig->until([&] { return asking(*s, "vehicle"); }));
        // With status 200, failWith serves as a way to script the service's answer for one path.
        // The three changes are a refusal of a required tick box, a token standing for the typed
        // PAN, and a value in small letters.
        rig->svc->failWith(QStringLiteral("/api/web-services/17/ilsena-fix"), 200,
                           R"({"changes": [{"field": "agree", "value": "no"}, {"field": "pan", "value": "[P1]"}, {"field": "vehicle", "value": "rj14cd1234"}]})");
        type(*s, QStringLiteral("pan abcde1234f and vehicle rj14cd1234 and no terms"));
        QVERIFY(rig->until([&] { return asking(*s, "nameHi"); }));
        QCOMPARE(s->answers().values.value("pan"), QStringLiteral("ABCDE1234F")); // the token put back
        QCOMPARE(s->answers().values.value("vehicle"), QStringLiteral("RJ14CD1234"));
        // A required tick box cannot be set to "no", so the change is dropped while the other two
        // from the same answer are applied.
        QVERIFY(!s->answers().values.contains("agree"));
        // A Latin answer to a question that asks for Hindi does not fit.
        type(*s, QStringLiteral("tovin"));
        // The answer is in the wrong script for this field. The question stays open after the
        // warning, and the Devanagari answer that follows is accepted without another tap.
        QVERIFY(rig->until([&] { return s->messages().last().kind == QLatin1String("warn") && !s->typing(); }));
        type(*s, QStringLiteral("तोविन"));
        QVERIFY(rig->until([&] { return asking(*s, "agree"); }));
        QCOMPARE(s->answers().values.value("nameHi"), QStringLiteral("तोविन"));
    }

    void sectionsBannerAndLanguageSwitch()
    {
        auto s = rig->open(*tovin, QStringLiteral("passport-help"));
        s->load();
        QVERIFY(rig->until([&] { return s->languageChips(); }));
        s->chip(QStringLiteral("__lang:en"), QStringLiteral("English"));
        // Run to the question's own pause, then tap the header's language chip inside it.
        QVERIFY(rig->until([&] { return s->current() && s->typing() && rig->pacer.pauseLengths.size() == 3; }));
        QCOMPARE(s->messages().last().kind, QStringLiteral("step"));
        QCOMPARE(lastText(*s), QStringLiteral("Next: About you"));
        // This step stays inside the pause. Together with the 400 ms after the tap, the clock
        // moves 600 ms, so a question that had not been dropped would have had time to appear.
        rig->pacer.advance(200);
        s->languageChip();
        rig->pacer.advance(400);
        QVERIFY(!s->typing());
        QCOMPARE(lastText(*s), QStringLiteral("Kis bhasha me baat karein? · किस भाषा में बात करें? · Which language shall we talk in?"));
        QVERIFY(lastBold(*s).isEmpty()); // the dropped question never shows
        s->chip(QStringLiteral("__lang:hi"), QStringLiteral("हिन्दी"));
        QVERIFY(rig->until([&] { return asking(*s, "name"); }));
        // The switch uses a pause of its own, shorter than the three before the first question.
        QCOMPARE(rig->pacer.pauseLengths.last(), 250);
        QCOMPARE(lastText(*s), QStringLiteral("ज़रूर — फिर से बताइए:"));
        // Only the assistant's own words follow the chosen language. The label comes from the
        // form, which was fetched in English, so it stays as it is.
        QCOMPARE(lastBold(*s), QStringLiteral("Full name *"));
        QCOMPARE(lastText(*s, 1), QStringLiteral("ठीक है — अब हिन्दी में बात करते हैं 🙂"));
        QCOMPARE(IlsenaFormState::rememberedLanguage(), QStringLiteral("hi"));
        QCOMPARE(rig->svc->forms().formLangs, QStringList{"en"}); // the form is not fetched again
        // Hindi answers in a Hindi conversation; a name typed in Devanagari is written in Latin letters.
        type(*s, QStringLiteral("तोविन बेलवन"));
        QVERIFY(rig->until([&] { return asking(*s, "father"); }));
        // The rule for names holds in a Hindi conversation too: the script of the answer changes
        // although the language is Hindi. A text area would keep it, as the tables in the answer
        // tests show.
        QCOMPARE(s->answers().values.value("name"), QStringLiteral("Tovin Belvan"));
        QCOMPARE(lastBold(*s), QStringLiteral("Father's name  (ज़रूरी नहीं)"));
        s->chip(QStringLiteral("__skip"), QString());
        QVERIFY(rig->until([&] { return asking(*s, "gender"); }));
        QCOMPARE(lastText(*s, 1), QStringLiteral("— छोड़ दिया"));
        type(*s, QStringLiteral("पुरुष"));
        QVERIFY(rig->until([&] { return asking(*s, "dob"); }));
        QCOMPARE(s->answers().values.value("gender"), QStringLiteral("Male"));
        // The language is set for the rest of the conversation; the next section brings its banner.
        type(*s, QStringLiteral("5 march 1990"));
        QVERIFY(rig->until([&] { return asking(*s, "mobile"); }));
        QCOMPARE(s->answers().values.value("dob"), QStringLiteral("1990-03-05"));
        type(*s, QStringLiteral("98765 43210"));
        QVERIFY(rig->until([&] { return asking(*s, "email"); }));
        type(*s, QStringLiteral("skip"));
        QVERIFY(rig->until([&] { return asking(*s, "address"); }));
        // The section's banner is a bubble of its own just before the question, so it is the last
        // but one message here.
        QCOMPARE(s->messages()[s->messages().size() - 2].text, QStringLiteral("अब: Address"));
    }

    void requiredSkipAndRefusals()
    {
        auto s = start(QStringLiteral("passport-help"), QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(s);
        QVERIFY(rig->until([&] { return asking(*s, "name"); }));
        type(*s, QStringLiteral("later"));
        QVERIFY(rig->until([&] { return s->messages().last().kind == QLatin1String("warn"); }));
        QCOMPARE(lastText(*s), QStringLiteral("“Full name” is required — the form cannot be sent without it."));
        // The refused text stays in the conversation above the warning, while the question remains
        // current and is not recorded as asked.
        QCOMPARE(lastText(*s, 1), QStringLiteral("later"));
        QCOMPARE(s->current()->id, QStringLiteral("name"));
        QVERIFY(!s->asked().contains("name"));
        // The single word "what" on a text field is an answer, not a question.
        type(*s, QStringLiteral("what"));
        QVERIFY(rig->until([&] { return asking(*s, "father"); }));
        QCOMPARE(s->answers().values.value("name"), QStringLiteral("What"));
    }

    void help()
    {
        auto s = start(QStringLiteral("passport-help"), QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(s);
        QVERIFY(rig->until([&] { return asking(*s, "name"); }));
        // The lists in `forms` grow as requests reach the service, so their sizes are used below
        // to tell whether a question was answered by it or locally.
        auto &forms = rig->svc->forms();
        // A question the service leaves unanswered gets the field's own help.
        type(*s, QStringLiteral("what is this?"));
        QVERIFY(rig->until([&] { return asking(*s, "name") && forms.helpRequests.size() == 1; }));
        QCOMPARE(forms.helpRequests[0].value("field").toString(), QStringLiteral("name"));
        QCOMPARE(forms.helpRequests[0].value("q").toString(), QStringLiteral("what is this?"));
        QCOMPARE(s->messages()[s->messages().size() - 2].kind, QStringLiteral("help"));
        // A typed question that gets the local answer is followed by the advice to ask the
        // provider. The help chip further down gives the first sentence alone.
        QCOMPARE(lastText(*s, 1), QStringLiteral("Write “Full name” here — just as it is written on your documents. "
                                                 "For anything else, you can ask the provider in the order's chat after you submit."));
        QCOMPARE(lastText(*s), QStringLiteral("Now please tell me:"));
        QCOMPARE(lastBold(*s), QStringLiteral("Full name *"));
        // The service's own answer, trimmed.
        type(*s, QStringLiteral("office kahan hai"));
        // There is no question mark here; the word "kahan" alone makes it a question, although the
        // field would accept the text as a name.
        QVERIFY(rig->until([&] { return forms.helpRequests.size() == 2 && asking(*s, "name"); }));
        QCOMPARE(lastText(*s, 1), QStringLiteral("Our office is in Jaipur."));
        // The help chip asks no one and waits 450 ms.
        s->chip(QStringLiteral("__help"), QString());
        // The lead-in is already the last text from the question before, so the message count is
        // what shows that the tap has been answered.
        QVERIFY(rig->until([&] { return !s->typing() && lastText(*s) == QStringLiteral("Now please tell me:") && s->messages().size() > 12; }));
        QCOMPARE(forms.helpRequests.size(), 2);
        QCOMPARE(rig->pacer.pauseLengths.last(), 450);
        QCOMPARE(lastText(*s, 1), QStringLiteral("Write “Full name” here — just as it is written on your documents."));
        // A help request that takes too long gets the local answer after 14 s.
        rig->svc->delayHead(QStringLiteral("/api/web-services/passport-help/ilsena-help"), 1500);
        // The delay runs in real time and the limit in the pacer's time. The service cannot answer
        // within the next few steps, and the 14 seconds pass only when advance() is called.
        const int before = int(s->messages().size());
        type(*s, QStringLiteral("which documents do you need?"));
        QVERIFY(rig->until([&] { return forms.helpRequests.size() >= 2 && s->typing() && s->messages().size() == before + 1; }));
        QTest::qWait(50);
        // The two steps add up to exactly 14000 ms. Still typing after 13999 and done after one
        // more pins the limit to the millisecond.
        rig->pacer.advance(13999);
        QVERIFY(s->typing());
        rig->pacer.advance(1);
        QVERIFY(!s->typing());
        QCOMPARE(lastText(*s, 1), QStringLiteral("This form asks for these documents: Aadhaar card photo."));
        // The late answer changes nothing.
        const int after = int(s->messages().size());
        // The delayed request does reach the service in the end, so this wait runs in real time.
        // The 200 ms after it let the reply travel back before the count is compared.
        QVERIFY(rig->until([&] { return forms.helpRequests.size() == 3; }));
        QTest::qWait(200);
        QCOMPARE(s->messages().size(), after);
        // Local answers: money, time, who.
        QCOMPARE(s->localHelp(nullptr, QStringLiteral("kitna lagega?")),
                 QStringLiteral("This service has an advance of ₹500, paid online when you submit. Brovenhal keeps it safe until the work is done — if the work is not done, you get it all back. The rest is agreed with the provider in the order's chat."));
        QCOMPARE(s->localHelp(nullptr, QStringLiteral("who is the provider")), QStringLiteral("This service is given by Dhelan travels (Jaipur)."));
        // Compares the first 38 characters, the length of the expected text, so the rest of the
        // sentence may change without breaking this check.
        QCOMPARE(s->localHelp(nullptr, QStringLiteral("how long will it take")).left(38), QStringLiteral("How many days it takes, Dhelan travels"));
        QCOMPARE(s->localHelp(nullptr, QStringLiteral("why")), QStringLiteral("For anything else, you can ask the provider in the order's chat after you submit."));
        QCOMPARE(s->localHelp(nullptr, QStringLiteral("hmm")), QStringLiteral("For anything else, you can ask the provider in the order's chat after you submit."));
        // With a field at hand, the answer to "why" names the field and who asks for it. The same
        // question with a null field, two lines up, gets only the general advice.
        const Field *name = s->current();
        QVERIFY(s->localHelp(name, QStringLiteral("why do you need it")).startsWith(QStringLiteral("Dhelan travels asks for “Full name” in this form to do your work;")));
    }

    void helpWithoutProvider()
    {
        auto s = start(QStringLiteral("17"), QStringLiteral("hinglish"), QStringLiteral("Hinglish"));
        QVERIFY(s);
        // This form names no provider, so the answer falls back to the platform's own name instead
        // of leaving a gap in the sentence.
        QCOMPARE(s->localHelp(nullptr, QStringLiteral("kaun karega?")), QStringLiteral("Ye service Brovenhal dete hain."));
        QVERIFY(s->localHelp(nullptr, QStringLiteral("fees kitni hai")).startsWith(QStringLiteral("Is service ka advance ₹1499.50 hai")));
        auto t = start(QStringLiteral("tailor-stitch"), QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(t);
        QCOMPARE(t->localHelp(nullptr, QStringLiteral("who will do it")), QStringLiteral("This service is given by Marvi Tailors.")); // location "null"
        // These answers are compared with the text table instead of written out, so the check is
        // about which text is chosen: one for a form without a price and one for a form without
        // file questions.
        QCOMPARE(t->localHelp(nullptr, QStringLiteral("price?")), say(QStringLiteral("en"), QStringLiteral("free")));
        QCOMPARE(t->localHelp(nullptr, QStringLiteral("documents?")), say(QStringLiteral("en"), QStringLiteral("nodocs")));
    }

    void bulkAnswersMasked()
    {
        auto s = start(QStringLiteral("passport-help"), QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(s);
        QVERIFY(rig->until([&] { return asking(*s, "name"); }));
        type(*s, QStringLiteral("name: Tovin Belvan, email: tovin@example.in, pan abcde1234f, mobile: 98765 43210"));
        QVERIFY(rig->until([&] { return asking(*s, "father"); }));
        auto &forms = rig->svc->forms();
        QCOMPARE(forms.fixRequests.size(), 1);
        const QJsonObject req = forms.fixRequests[0];
        // The letter of a token tells its kind, and one counter runs through all kinds: E1, P2,
        // N3. The name is not replaced and goes out as typed.
        QCOMPARE(req.value("text").toString(), QStringLiteral("name: Tovin Belvan, email: [E1], pan [P2], mobile: [N3]"));
        QCOMPARE(req.value("lang").toString(), QStringLiteral("en"));
        // Nothing has been answered yet, so there are no current answers to send along. The second
        // request below carries them.
        QVERIFY(req.value("now").toObject().isEmpty());
        QCOMPARE(req.value("open").toArray().size(), 10); // every field that is not a file
        const assistant::Msg &fixed = s->messages()[s->messages().size() - 2];
        QCOMPARE(fixed.kind, QStringLiteral("fixed"));
        // The lines follow the form, where mobile comes before email, not the order in which they
        // were typed. The PAN is missing because this form has no question for it.
        QCOMPARE(fixed.text, QStringLiteral("✓ Full name: Tovin Belvan\n✓ Mobile: 9876543210\n✓ Email: tovin@example.in"));
        QCOMPARE(lastText(*s), QString()); // the next question itself
        // A later correction carries the answers, masked and numbered on from the text's tokens.
        type(*s, QStringLiteral("galat hai, my city is Jodhpur, mail ria@example.in"));
        // The current question does not change here, so the wait ends when the request has
        // arrived, nothing is typing and no pause is left that could still add a bubble.
        QVERIFY(rig->until([&] { return forms.fixRequests.size() == 2 && !s->typing() && rig->pacer.pendingPauses() == 0; }));
        QCOMPARE(forms.fixRequests[1].value("text").toString(), QStringLiteral("galat hai, my city is Jodhpur, mail [E1]"));
        const QJsonObject now = forms.fixRequests[1].value("now").toObject();
        QCOMPARE(now.value("name").toString(), QStringLiteral("Tovin Belvan"));
        // The text of this request has already used number 1 for its own address, so the stored
        // answers go on with 2 and 3. Starting again at 1 would give two values the same token.
        QCOMPARE(now.value("mobile").toString(), QStringLiteral("[N2]"));
        QCOMPARE(now.value("email").toString(), QStringLiteral("[E3]"));
        QCOMPARE(s->answers().values.value("city"), QStringLiteral("Jodhpur"));
        // The father question was current and stays so.
        QCOMPARE(s->current()->id, QStringLiteral("father"));
        QCOMPARE(lastText(*s), QStringLiteral("Now please tell me:"));
    }

    void correctionOrderAndLimit()
    {
        auto s = start(QStringLiteral("tailor-stitch"), QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(s);
        QVERIFY(rig->until([&] { return asking(*s, "cname"); }));
        // 25 changes: only the first 20 count. Among them, the extras change comes before the
        // box that shows it in the list, but after it in the form; "qty" does not fit twice.
        QJsonArray changes;
        // This change comes first although "extras" is hidden until "urgent" is set, two entries
        // later. Applied in list order it would meet a hidden question, so the changes have to be
        // applied in the order of the form.
        changes.append(QJsonObject{{"field", "extras"}, {"value", "embroidery"}});
        changes.append(QJsonObject{{"field", "qty"}, {"value", "many"}});
        changes.append(QJsonObject{{"field", "urgent"}, {"value", "haan"}});
        changes.append(QJsonObject{{"field", "cname"}, {"value", "tovin"}});
        changes.append(QJsonObject{{"field", "nobody"}, {"value", "x"}});
        changes.append(QJsonObject{{"field", "garment"}, {"value", "blouse"}});
        changes.append(QJsonObject{{"field", "notes"}, {"value", "pata nahi"}});
        // Seven changes stand above, so these thirteen make twenty. The five phone changes that
        // follow are numbers 21 to 25: they would fit, and "phone" staying empty proves that they
        // were not looked at.
        for (int i = 7; i < 20; ++i) changes.append(QJsonObject{{"field", "qty"}, {"value", "lots"}});
        for (int i = 20; i < 25; ++i) changes.append(QJsonObject{{"field", "phone"}, {"value", "9876543210"}});
        rig->svc->failWith(QStringLiteral("/api/web-services/tailor-stitch/ilsena-fix"), 200,
                           QJsonDocument(QJsonObject{{"changes", changes}, {"reply", "not shown"}}).toJson());
        type(*s, QStringLiteral("my name is tovin and more things"));
        // "qty" is asked next, ahead of the other open questions, because a change was meant for
        // it and did not fit.
        QVERIFY2(rig->until([&] { return asking(*s, "qty"); }), qPrintable(texts(*s).join('\n')));
        const QStringList t = texts(*s);
        // Several answers at once: hidden fields are open too ("extras" shows only for urgent work).
        QVERIFY(rig->svc->forms().fixRequests.isEmpty()); // the injected answer stood in for the service

        // The list was sent as extras, urgent, name, garment and is confirmed as name, garment,
        // urgent, extras, which is the order of the form.
        const int fixedAt = int(t.indexOf(QStringLiteral("she: ✓ Your name: Tovin\n✓ Garment: Blouse\n✓ Urgent delivery: Yes\n✓ Extra work: Embroidery")));
        QVERIFY2(fixedAt > 0, qPrintable(t.join('\n')));
        QCOMPARE(t.value(fixedAt + 1), QStringLiteral("she: That does not fit “Quantity”."));
        QCOMPARE(lastText(*s), QStringLiteral("Sure — tell me again:"));
        QVERIFY(!s->answers().values.contains("phone")); // beyond the first 20
        QVERIFY(!s->answers().values.contains("notes")); // a skip phrase is no answer
        // The service sent a reply along with the changes. The confirmation is written here, so
        // that reply must not show up in the conversation.
        QVERIFY(!t.join('\n').contains(QStringLiteral("not shown")));
    }

    void correctionWithoutChange()
    {
        auto s = start(QStringLiteral("tailor-stitch"), QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(s);
        type(*s, QStringLiteral("Tovin"));
        QVERIFY(rig->until([&] { return asking(*s, "garment"); }));
        // Names a field: the service asks for it, and it is asked again.
        type(*s, QStringLiteral("change your name please"));
        QVERIFY(rig->until([&] { return asking(*s, "cname"); }));
        QCOMPARE(lastText(*s, 1), QStringLiteral("Sure, what should it be?"));
        // A correction offers the service only the questions on screen ("extras" is hidden).
        QVERIFY(!rig->svc->forms().fixRequests[0].value("open").toArray().contains(QJsonValue("extras")));
        // Once the named field has been answered again, the conversation goes back to the question
        // that was open before the correction.
        type(*s, QStringLiteral("Tovin Belvan"));
        QVERIFY(rig->until([&] { return asking(*s, "garment"); }));
        // Names nothing: the change chips.
        type(*s, QStringLiteral("something is wrong, please correct"));
        QVERIFY(rig->until([&] { return s->changeChips(); }));
        QCOMPARE(lastText(*s), QStringLiteral("Which answer should I change? Tap it:"));
        // The chips offer answers that can be changed, and so far one question has been answered.
        // The open question "garment" is not among them.
        QCOMPARE(s->upperChips(), (QList<Chip>{{"Your name", "__edit:cname", "plain"}}));
        QCOMPARE(s->lowerChips(), (QList<Chip>{{"No change", "__keep", "muted"}}));
        s->chip(QStringLiteral("__keep"), QStringLiteral("No change"));
        QVERIFY(rig->until([&] { return asking(*s, "garment"); }));
        QVERIFY(!s->changeChips());
        // A failing service: no change found, the chips again.
        rig->svc->failWith(QStringLiteral("/api/web-services/tailor-stitch/ilsena-fix"), 500, R"({"error":"down"})");
        type(*s, QStringLiteral("galat hai"));
        QVERIFY(rig->until([&] { return s->changeChips(); }));
        // The change link under an answer asks that question again, without a bubble of mine.
        const int before = int(s->messages().size());
        s->chip(QStringLiteral("__edit:cname"), QString());
        QVERIFY(rig->until([&] { return asking(*s, "cname"); }));
        // One new message means that the question was added and nothing was shown for the tap
        // itself.
        QCOMPARE(s->messages().size(), before + 1);
        QVERIFY(!s->changeChips());
    }

    void correctionTimesOut()
    {
        auto s = start(QStringLiteral("tailor-stitch"), QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(s);
        type(*s, QStringLiteral("Tovin"));
        QVERIFY(rig->until([&] { return asking(*s, "garment"); }));
        rig->svc->delayHead(QStringLiteral("/api/web-services/tailor-stitch/ilsena-fix"), 1500);
        type(*s, QStringLiteral("my name is wrong, change it"));
        // Makes sure that the text is in the conversation and the request is under way before the
        // clock moves; otherwise the time could pass before the limit had been set.
        QVERIFY(rig->until([&] { return s->typing() && lastText(*s) == QStringLiteral("my name is wrong, change it"); }));
        QTest::qWait(50);
        // A correction may take 15 seconds, one more than a help request. The two steps add up to
        // exactly 15000 ms.
        rig->pacer.advance(14999);
        QVERIFY(s->typing());
        rig->pacer.advance(1);
        QVERIFY(!s->typing());
        QCOMPARE(lastText(*s), QStringLiteral("Which answer should I change? Tap it:"));
        QVERIFY(s->changeChips());
        // The late answer is dropped.
        QVERIFY(rig->until([&] { return rig->svc->forms().fixRequests.size() == 1; }));
        QTest::qWait(200);
        QCOMPARE(lastText(*s), QStringLiteral("Which answer should I change? Tap it:"));
        QCOMPARE(s->answers().values.value("cname"), QStringLiteral("Tovin"));
    }

    void rescue()
    {
        auto s = start(QStringLiteral("17"), QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(s);
        QVERIFY(rig->until([&] { return asking(*s, "vehicle"); }));
        // Does not fit the pattern: the correction service reads it once.
        type(*s, QStringLiteral("vehicle is rj14cd1234"));
        QVERIFY(rig->until([&] { return asking(*s, "pan"); }));
        QCOMPARE(rig->svc->forms().fixRequests.size(), 1);
        QCOMPARE(s->answers().values.value("vehicle"), QStringLiteral("RJ14CD1234"));
        QCOMPARE(s->messages()[s->messages().size() - 2].text, QStringLiteral("✓ Vehicle number: RJ14CD1234"));
        // A second misfit while the rescue is still with the service: the warning with the hint.
        rig->svc->delayHead(QStringLiteral("/api/web-services/17/ilsena-fix"), 1500);
        type(*s, QStringLiteral("abc"));
        QVERIFY(rig->until([&] { return s->typing() && s->messages().last().text == QLatin1String("abc"); }));
        type(*s, QStringLiteral("xyz"));
        // The time-out of 1000 ms is shorter than the service's delay of 1500 ms, so the warning
        // must have come without waiting for the first answer.
        QVERIFY(rig->until([&] { return s->messages().last().kind == QLatin1String("warn"); }, 1000));
        QCOMPARE(lastText(*s), QStringLiteral("That doesn't look right. like ABCDE1234F"));
        QCOMPARE(s->input(), QStringLiteral("xyz")); // kept for mending
        // The rescue finds nothing, and the whole text does not fit either.
        QVERIFY(rig->until([&] { return !s->typing() && rig->svc->forms().fixRequests.size() == 2; }));
        QVERIFY(rig->until([&] { return lastText(*s) == QStringLiteral("That doesn't look right. like ABCDE1234F") && !s->typing(); }));
        QCOMPARE(s->current()->id, QStringLiteral("pan"));
        // Spelled letter by letter, it fits.
        type(*s, QStringLiteral("a b c d e 1 2 3 4 f"));
        QVERIFY(rig->until([&] { return asking(*s, "nameHi"); }));
        QCOMPARE(s->answers().values.value("pan"), QStringLiteral("ABCDE1234F"));
        // A required tick box refuses "no".
        type(*s, QStringLiteral("skip"));
        QVERIFY(rig->until([&] { return asking(*s, "agree"); }));
        QCOMPARE(s->messages()[s->messages().size() - 2].text, QStringLiteral("Next: Consent"));
        type(*s, QStringLiteral("nahi"));
        QVERIFY(rig->until([&] { return s->messages().last().kind == QLatin1String("warn"); }));
        QCOMPARE(lastText(*s), QStringLiteral("Please choose “Yes” — the form cannot be sent without it."));
        // A tapped "No" is refused in the same way as a typed one: the question stays current, and
        // only "Yes" lets the form end.
        s->chip(QStringLiteral("No"), QStringLiteral("No"));
        QCOMPARE(s->current()->id, QStringLiteral("agree"));
        s->chip(QStringLiteral("Yes"), QStringLiteral("Yes"));
        QVERIFY(rig->until([&] { return s->ended() && !s->typing(); }));
    }

    void decimalNeverStoredAsAnotherNumber()
    {
        auto s = start(QStringLiteral("tailor-stitch"), QStringLiteral("en"), QStringLiteral("English"));
        QVERIFY(s);
        type(*s, QStringLiteral("Tovin"));
        QVERIFY(rig->until([&] { return asking(*s, "garment"); }));
        type(*s, QStringLiteral("kurta"));
        QVERIFY(rig->until([&] { return asking(*s, "qty"); }));
        type(*s, QStringLiteral("1.5"));
        // Waiting for typing to end matters: the answer first goes to the service, and the warning
        // follows when nothing that fits comes back.
        QVERIFY(rig->until([&] { return s->messages().last().kind == QLatin1String("warn") && !s->typing(); }));
        QCOMPARE(lastText(*s), QStringLiteral("That doesn't look right."));
        QVERIFY(!s->answers().values.contains("qty"));
        // The rescue went as several answers at once: hidden questions are open too.
        QCOMPARE(rig->svc->forms().fixRequests.size(), 1);
        QVERIFY(rig->svc->forms().fixRequests[0].value("open").toArray().contains(QJsonValue("extras")));
        QCOMPARE(s->current()->id, QStringLiteral("qty"));
    }

    void draftRestoredAfterRestartNotForAnotherAccount()
    {
        {
            auto s = start(QStringLiteral("passport-help"), QStringLiteral("hinglish"), QStringLiteral("Hinglish"));
            QVERIFY(s);
            type(*s, QStringLiteral("tovin belvan"));
            QVERIFY(rig->until([&] { return asking(*s, "father"); }));
            type(*s, QStringLiteral("Marvo Belvan"));
            QVERIFY(rig->until([&] { return asking(*s, "gender"); }));
            // Closing keeps the draft twice, in memory and in the account's store. The first half
            // of this test drops the copy in memory to read the stored one; the end uses the one
            // in memory.
            s->close();
        }
        const QString key = IlsenaFormState::draftKey(tovin->userId, QStringLiteral("passport-help"));
        QVERIFY(key.contains(tovin->userId));
        QVERIFY(tovin->vault.values.contains(key));
        // A key made from the service alone would let two accounts on one computer share a draft,
        // so no entry may exist under it.
        QVERIFY(!tovin->vault.values.contains(QStringLiteral("ksf_d_passport-help")));
        const QJsonObject stored = QJsonDocument::fromJson(tovin->vault.values.value(key).toUtf8()).object();
        QCOMPARE(stored.value("lang").toString(), QStringLiteral("hinglish"));
        QCOMPARE(stored.value("asked").toArray(), (QJsonArray{"name", "father"}));
        // The age of a draft is measured on the pacer's clock, which lets the test make it older
        // by moving `now`.
        QCOMPARE(stored.value("at").toInteger(), rig->pacer.now);

        // The app restarts: memory drafts are gone, the store's entry stays.
        IlsenaFormState::forgetDrafts();
        IlsenaFormState::setRememberedLanguage(QStringLiteral("en"));
        // Five hours are within the limit of six that draftAge tests, so the stored draft is still
        // taken up.
        rig->pacer.now += 5 * 3600000;
        auto s = rig->open(*tovin, QStringLiteral("passport-help"));
        s->load();
        QVERIFY(rig->until([&] { return asking(*s, "gender"); }));
        QVERIFY(!s->languageChips());
        // The draft's own language wins over the remembered one, which was set back to English
        // above. The question about the language is left out as well.
        QCOMPARE(s->lang(), QStringLiteral("hinglish"));
        QCOMPARE(s->messages().first().kind, QStringLiteral("fixed"));
        QCOMPARE(s->messages().first().text, QStringLiteral("Wapas swagat hai! Aapke pehle bhare jawab yahan hain — jahan chhoda tha wahin se aage badhti hoon.\n"
                                                            "✓ Full name: Tovin Belvan\n✓ Father's name: Marvo Belvan"));
        QVERIFY(s->messages().first().fresh);
        QCOMPARE(s->answers().values.value("father"), QStringLiteral("Marvo Belvan"));

        // Another account on the same computer and store sees nothing of it.
        auto ria = rig->account(QStringLiteral("ria@example.in"));
        ria->vault.values = tovin->vault.values; // the same store file
        {
            // The members are given by position: Api, store, pacer and user id. The store holds
            // the other account's draft, so the user id in the key is what keeps it from being
            // found.
            IlsenaFormState::Deps d{ria->api.get(), &ria->vault, &rig->pacer, ria->userId};
            auto other = std::make_unique<IlsenaFormState>(d, QJsonObject{{"id", "passport-help"}});
            other->load();
            QVERIFY(rig->until([&] { return other->languageChips(); }));
            QVERIFY(other->answers().values.isEmpty());
            QCOMPARE(other->messages().size(), 1);
            other->chip(QStringLiteral("__lang:en"), QStringLiteral("English"));
            QVERIFY(rig->until([&] { return asking(*other, "name"); }));
            other->close();
        }
        // ... not even from memory in the same run.
        s->close();
        {
            IlsenaFormState::Deps d{ria->api.get(), &ria->vault, &rig->pacer, ria->userId};
            auto other = std::make_unique<IlsenaFormState>(d, QJsonObject{{"id", "passport-help"}});
            other->load();
            QVERIFY(rig->until([&] { return other->languageChips(); }));
            QVERIFY(other->answers().values.isEmpty());
        }
        // Start again: the draft is dropped and the first question comes back.
        auto again = rig->open(*tovin, QStringLiteral("passport-help"));
        again->load();
        // The draft in memory brings the whole conversation back, where the stored one gave a
        // single summary bubble. That is why more than three messages are expected here.
        QVERIFY(rig->until([&] { return asking(*again, "gender"); }));
        QVERIFY(again->messages().size() > 3); // the memory draft brought its bubbles
        again->fresh();
        QVERIFY(rig->until([&] { return asking(*again, "name"); }));
        QVERIFY(again->answers().values.isEmpty());
        // Starting again has to remove the stored entry too, or the old answers would return after
        // the next restart.
        QVERIFY(!tovin->vault.values.contains(key));
        for (const assistant::Msg &m : again->messages()) QVERIFY(!m.fresh);
    }

    void draftAge()
    {
        {
            auto s = start(QStringLiteral("tailor-stitch"), QStringLiteral("en"), QStringLiteral("English"));
            QVERIFY(s);
            type(*s, QStringLiteral("Tovin"));
            QVERIFY(rig->until([&] { return asking(*s, "garment"); }));
            s->close();
        }
        // A memory draft of 5 h 59 min is restored.
        rig->pacer.now += 5 * 3600000 + 59 * 60000;
        {
            auto s = rig->open(*tovin, QStringLiteral("tailor-stitch"));
            s->load();
            QVERIFY(rig->until([&] { return asking(*s, "garment"); }));
        }
        // A stored draft of exactly six hours is not.
        IlsenaFormState::forgetDrafts();
        const QString key = IlsenaFormState::draftKey(tovin->userId, QStringLiteral("tailor-stitch"));
        QJsonObject o = QJsonDocument::fromJson(tovin->vault.values.value(key).toUtf8()).object();
        // The limit itself is already too old: a draft is restored when its age is below 21600000
        // ms, as the second entry, one millisecond younger, shows.
        o.insert("at", rig->pacer.now - 21600000);
        tovin->vault.values.insert(key, QString::fromUtf8(QJsonDocument(o).toJson()));
        auto s = rig->open(*tovin, QStringLiteral("tailor-stitch"));
        s->load();
        QVERIFY(rig->until([&] { return s->languageChips(); }));
        // One millisecond younger, and a language the store does not know, is restored in the current language.
        o.insert("at", rig->pacer.now - 21599999);
        o.insert("lang", "fr");
        tovin->vault.values.insert(key, QString::fromUtf8(QJsonDocument(o).toJson()));
        IlsenaFormState::setRememberedLanguage(QStringLiteral("hi"));
        auto t = rig->open(*tovin, QStringLiteral("tailor-stitch"));
        t->load();
        QVERIFY(rig->until([&] { return asking(*t, "garment"); }));
        QCOMPARE(t->lang(), QStringLiteral("hi"));
        t->close();
        // close() has just written a draft to memory, which would be found before the entry
        // inserted next. The order of close, forget and insert is needed each time this test
        // writes an entry by hand.
        IlsenaFormState::forgetDrafts();
        // Without "lang": the conversation's language. An answer for a question the form no
        // longer has is dropped, and a required question without its answer is asked again.
        tovin->vault.values.insert(key, QString::fromUtf8(QJsonDocument(QJsonObject{
            {"at", rig->pacer.now}, {"vals", QJsonObject{{"gone", "x"}, {"cname", "Tovin"}}},
            {"asked", QJsonArray{"gone", "cname", "garment", "notes"}}}).toJson()));
        IlsenaFormState::setRememberedLanguage(QStringLiteral("hinglish"));
        auto u = rig->open(*tovin, QStringLiteral("tailor-stitch"));
        u->load();
        QVERIFY(rig->until([&] { return asking(*u, "garment"); }));
        QCOMPARE(u->lang(), QStringLiteral("hinglish"));
        // "gone" is dropped with its question, and "garment" because it is required and has no
        // value. "notes" is optional, so being asked without a value means it was skipped, and it
        // stays.
        QCOMPARE(u->asked(), (QStringList{"cname", "notes"}));
        QVERIFY(!u->answers().values.contains("gone"));
        u->close();
        IlsenaFormState::forgetDrafts();
        // A blank answer only counts as empty: keeping it deletes the draft.
        tovin->vault.values.insert(key, QString::fromUtf8(QJsonDocument(QJsonObject{
            {"at", rig->pacer.now}, {"vals", QJsonObject{{"cname", "   "}}}}).toJson()));
        auto v = rig->open(*tovin, QStringLiteral("tailor-stitch"));
        v->load();
        QVERIFY(rig->until([&] { return asking(*v, "cname"); }));
        // Closing writes the current answers, and blank ones leave nothing worth keeping. The
        // entry is therefore deleted instead of being written again.
        v->close();
        QVERIFY(!tovin->vault.values.contains(key));
        // Entries of the wrong shape are no draft.
        for (const char *bad : {"not json", R"({"at": "1", "vals": {"cname": "x"}})", R"({"vals": {"cname": "x"}})", R"({"at": 1, "vals": []})"}) {
            IlsenaFormState::forgetDrafts();
            tovin->vault.values.insert(key, QString::fromUtf8(bad));
            auto w = rig->open(*tovin, QStringLiteral("tailor-stitch"));
            w->load();
            QVERIFY2(rig->until([&] { return w->languageChips(); }), bad);
        }
    }

    void memoryDraftsClearedWhenTheAccountChanges()
    {
        KeyRing ring(tovin->api.get(), &tovin->vault);
        QuelStore store(tovin->api.get(), &ring);
        store.userId = tovin->userId;
        IlsenaFormState::followAccount(&store);
        // The null store leaves memory as the only place for a draft, so what this test finds or
        // misses cannot come from a stored entry.
        IlsenaFormState::Deps d{tovin->api.get(), nullptr, &rig->pacer, tovin->userId}; // memory drafts only
        {
            IlsenaFormState s(d, QJsonObject{{"id", "tailor-stitch"}});
            s.load();
            QVERIFY(rig->until([&] { return s.languageChips(); }));
            s.chip(QStringLiteral("__lang:en"), QStringLiteral("English"));
            QVERIFY(rig->until([&] { return asking(s, "cname"); }));
            type(s, QStringLiteral("Tovin"));
            QVERIFY(rig->until([&] { return asking(s, "garment"); }));
            s.close();
        }
        emit store.changed(); // the same account: the draft stays
        {
            IlsenaFormState s(d, QJsonObject{{"id", "tailor-stitch"}});
            s.load();
            QVERIFY(rig->until([&] { return asking(s, "garment"); }));
            s.close();
        }
        // The signal carries no id, so the store must already hold the new one when it is sent.
        store.userId.clear(); // signed out
        emit store.changed();
        // `d` still has the old user id, so this form looks for the same draft as before. That it
        // finds none shows that the drafts were cleared, not merely kept under another key.
        IlsenaFormState s(d, QJsonObject{{"id", "tailor-stitch"}});
        s.load();
        QVERIFY(rig->until([&] { return s.languageChips(); }));
        QVERIFY(s.answers().values.isEmpty());
    }

    void summaryOfThirteen()
    {
        QJsonArray fields;
        QJsonObject vals;
        QJsonArray asked;
        // Fourteen questions with the first thirteen answered: one more than the summary lists,
        // and one left to ask so that the conversation does not end at once.
        for (int i = 1; i <= 14; ++i) {
            const QString id = QStringLiteral("q%1").arg(i);
            fields.append(QJsonObject{{"id", id}, {"label", QStringLiteral("question %1").arg(i)}});
            if (i <= 13) {
                vals.insert(id, QStringLiteral("a%1").arg(i));
                asked.append(id);
            }
        }
        rig->svc->forms().setForm(QJsonObject{{"id", "long-form"}, {"name", "long"}, {"sections", QJsonArray{QJsonObject{{"fields", fields}}}}});
        tovin->vault.values.insert(IlsenaFormState::draftKey(tovin->userId, QStringLiteral("long-form")),
                                   QString::fromUtf8(QJsonDocument(QJsonObject{{"at", rig->pacer.now}, {"lang", "en"}, {"vals", vals}, {"asked", asked}}).toJson()));
        auto s = rig->open(*tovin, QStringLiteral("long-form"));
        s->load();
        QVERIFY(rig->until([&] { return asking(*s, "q14"); }));
        const QStringList lines = s->messages().first().text.split('\n');
        // One line of welcome, twelve answers and the dots make fourteen. The thirteenth answer is
        // restored but not listed.
        QCOMPARE(lines.size(), 14);
        QCOMPARE(lines[12], QStringLiteral("✓ Question 12: a12"));
        QCOMPARE(lines[13], QStringLiteral("…"));
    }

    void loadFailuresAndInfoOnly()
    {
        // The slash is part of the id. Left as it is, it would split the path into two segments
        // and address something else, so it has to be encoded as %2F.
        auto s = rig->open(*tovin, QStringLiteral("no-such/service"));
        s->load();
        QVERIFY(rig->until([&] { return s->loadError().has_value(); }));
        QCOMPARE(*s->loadError(), QStringLiteral("This service is not available."));
        QVERIFY(rig->svc->requestPaths().contains(QStringLiteral("/api/web-services/no-such%2Fservice"))); // one segment
        auto info = rig->open(*tovin, QStringLiteral("info-desk"));
        info->load();
        QVERIFY(rig->until([&] { return info->form().has_value(); }));
        // Runs any pause that is still waiting, so that a greeting, if one had been started, would
        // show before the checks. A form that only informs must not begin a conversation.
        rig->pacer.drain();
        QVERIFY(info->messages().isEmpty());
        QVERIFY(!info->languageChips());
        // Closed during the greeting's pause: nothing shows.
        auto closed = rig->open(*tovin, QStringLiteral("tailor-stitch"));
        closed->load();
        QVERIFY(rig->until([&] { return closed->typing(); }));
        closed->close();
        // Resumes the step that was waiting when the form was closed. It has to notice the closing
        // by itself after the pause and add no greeting.
        rig->pacer.drain();
        QVERIFY(closed->messages().isEmpty());
    }
};

// Runs the tests with a QCoreApplication, which gives them the event loop that network replies
// need without requiring a display.
QTEST_GUILESS_MAIN(TestConversation)
#include "test_conversation.moc"
