// The review, sending on both roads and the hand-over to the payment page, and
// the answers the pickers give, against the local service on a test clock.
#include "assistant_rig.h"
#include "assistant/texts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

using namespace quel;
using namespace quel::testing;

namespace {

// Plays whole chats with an IlsenaFormState and checks what it shows, stores, sends and opens.
// init() builds a new rig and account before a test, cleanup() takes them down, and open() or
// toReview() brings a state to the point under test. The openSite and onSent hooks write into
// members of the test object, so a test can see what the state handed out. Chat steps are
// asynchronous: an answer is given only after rig->until() has seen its question. Sending without
// a price ends in the service's responses; with one, it ends in the service's drafts and an opened
// website path.
void type(IlsenaFormState &s, const QString &text)
{
    // send() takes no argument, so the text has to be in the input before it is called.
    s.setInput(text);
    s.send(); // runs on by itself
}

QJsonObject field(const char *id, const char *label, const char *type, bool required = false)
{
    QJsonObject f{{"id", id}, {"label", label}, {"type", type}};
    // An optional field has no "required" key at all, rather than one set to false, so the tests
    // also cover reading a form where the key is absent.
    if (required) f.insert("required", true);
    return f;
}

// A short form: a name, an optional note, a tick box that shows one more
// question, an optional document.
QJsonObject shortForm(const QJsonValue &id, const QJsonValue &price)
{
    QJsonObject extra = field("extra", "Extra wish", "text");
    // The question depends on the answer to "agree" being exactly "Yes". toReview() answers "No",
    // so of the five fields here four reach the review and the sent answers.
    extra.insert("showIf", QJsonObject{{"field", "agree"}, {"equals", "Yes"}});
    QJsonObject form{{"id", id},
                     {"name", "blouse stitching"},
                     {"sections", QJsonArray{QJsonObject{{"fields", QJsonArray{field("name", "your name", "text", true),
                                                                               field("note", "note", "text"),
                                                                               field("agree", "Home visit", "checkbox"),
                                                                               extra, field("doc", "design photo", "file")}}}}}};
    // Undefined leaves the key out, which makes a form without an advance. A price of 0 is still
    // inserted, and that difference decides which road sending takes.
    if (!price.isUndefined()) form.insert("price", price);
    return form;
}

} // namespace

class TestSubmit : public QObject {
    Q_OBJECT
    std::unique_ptr<Rig> rig;
    // Declared after rig, so that it is also destroyed before rig if the members are torn down
    // without cleanup().
    std::unique_ptr<Rig::Account> tovin;
    QStringList opened; // the paths of the maker's website opened
    // What the openSite hook returns to the state; false plays a browser that did not open.
    bool browserWorks = true;
    int sent = 0;
    // The mode read inside onSent, which shows whether the hook ran before or after the page
    // changed.
    QString modeAtSent;

    std::unique_ptr<IlsenaFormState> open(const QString &id)
    {
        // The hooks are filled in before the state exists, so they share a holder that gets its
        // pointer after rig->open() returns. QPointer turns null when the state is destroyed, so a
        // late call cannot read a dead object.
        auto made = std::make_shared<QPointer<IlsenaFormState>>();
        auto s = rig->open(*tovin, id, {}, [&](IlsenaFormState::Deps &d) {
            d.openSite = [this](const QString &path) {
                // The path is noted before the result is returned, so a failed opening also counts
                // in opened.
                opened << path;
                return browserWorks;
            };
            d.onSent = [this, made] {
                ++sent;
                modeAtSent = *made ? (*made)->mode() : QString();
            };
        });
        *made = s.get();
        // Moving the unique_ptr out does not move the state itself, so the pointer kept in the
        // holder stays right.
        return s;
    }

    // Runs the short form to its review: name given, note skipped, tick box left
    // unticked, document skipped.
    std::unique_ptr<IlsenaFormState> toReview(const QString &id)
    {
        // Returns null at the first step that does not arrive, so a caller must check the result
        // before using it. QVERIFY cannot be used in here, because it leaves the function with a
        // plain return and this one has a value to give.
        auto s = open(id);
        s->load();
        if (!rig->until([&] { return s->languageChips(); })) return nullptr;
        s->chip(QStringLiteral("__lang:en"), QStringLiteral("English"));
        if (!rig->until([&] { return asking(*s, "name"); })) return nullptr;
        // Typed in small letters on purpose: the tests expect "Tovin Belvan" back, so they also
        // see the name being capitalised.
        type(*s, QStringLiteral("tovin belvan"));
        if (!rig->until([&] { return asking(*s, "note"); })) return nullptr;
        s->chip(QStringLiteral("__skip"), QString());
        if (!rig->until([&] { return asking(*s, "agree"); })) return nullptr;
        s->chip(QStringLiteral("No"), QStringLiteral("No"));
        if (!rig->until([&] { return asking(*s, "doc"); })) return nullptr;
        s->chip(QStringLiteral("__skip"), QString());
        // Waits for the typing to stop as well as for the end, so that check() is called on a chat
        // at rest.
        if (!rig->until([&] { return s->ended() && !s->typing(); })) return nullptr;
        s->check();
        // There is no wait before this line: check() has to change the mode within the call.
        if (s->mode() != QLatin1String("review")) return nullptr;
        return s;
    }

    // The key joins the user and the form, so a draft belongs to one person's one form. Taking it
    // from the state's own function keeps the vault checks in step with its format.
    QString draftKey(const QString &id) const { return IlsenaFormState::draftKey(tovin->userId, id); }

private slots:
    void init()
    {
        // Drafts and the remembered language are reached through static functions, not through the
        // rig. They are set here so that a test does not depend on what the one before it left.
        IlsenaFormState::forgetDrafts();
        IlsenaFormState::setRememberedLanguage(QStringLiteral("en"));
        rig = std::make_unique<Rig>();
        tovin = rig->account(QStringLiteral("tovin@example.in"));
        // Three prices for three cases: none, so the answers go straight to the service; 0, which
        // still counts as an advance; and 250 on an id full of characters that have a meaning in a
        // URL fragment.
        rig->svc->forms().setForm(shortForm("blouse", QJsonValue::Undefined));
        rig->svc->forms().setForm(shortForm("blouse-paid", 0));
        rig->svc->forms().setForm(shortForm("x&d=1#y", 250));
        // Qt Test uses one TestSubmit object for all the tests, so these members keep their values
        // unless they are reset by hand.
        opened.clear();
        browserWorks = true;
        sent = 0;
        modeAtSent.clear();
    }
    void cleanup()
    {
        // The order matters: pending work is drained first and the event loop gets 20 ms while the
        // account and the rig still exist. Only then does the account go, and the rig after it.
        rig->pacer.drain();
        QTest::qWait(20);
        tovin.reset();
        rig.reset();
    }

    void reviewShowsWhatIsSent()
    {
        auto s = toReview(QStringLiteral("blouse"));
        QVERIFY(s);
        // The hidden question is neither shown nor sent; the unticked box is "No".
        const auto rows = s->reviewRows();
        // Five fields less the hidden "extra" make four rows.
        QCOMPARE(rows.size(), 4);
        // The label is "your name" in the form and gets its capital only for display;
        // sendWithoutAdvance() shows that it is sent as written.
        QCOMPARE(rows[0].label, QStringLiteral("Your name"));
        QCOMPARE(rows[0].value, QStringLiteral("Tovin Belvan"));
        // A skipped answer is shown as a dash, so that the row is not blank.
        QCOMPARE(rows[1].value, QStringLiteral("—"));
        QCOMPARE(rows[2].label, QStringLiteral("Home visit"));
        QCOMPARE(rows[2].value, QStringLiteral("No"));
        QCOMPARE(rows[3].label, QStringLiteral("Design photo"));
        // Starts as false, so that true afterwards can only come from sumMissing().
        bool warn = false;
        // An unticked optional box is an empty answer too.
        QCOMPARE(s->sumMissing(&warn), QStringLiteral("Left empty: Note, Home visit. To fill one, just say it — like “Note is …”."));
        QVERIFY(warn);
        // The document is absent from the "Left empty" line and has a line of its own, since a
        // file cannot be given by saying it.
        QCOMPARE(s->sumFiles(), QStringLiteral("📎 Design photo — a file is attached with “Back to edit”."));
        QVERIFY(!s->hasAdvance());
        QCOMPARE(s->sendLabel(), QStringLiteral("Confirm and send"));
        // Back to edit: the chat again, with the end bubble that offers the check.
        s->backToEdit();
        QCOMPARE(s->mode(), QStringLiteral("chat"));
        QCOMPARE(s->messages().last().text, say(QStringLiteral("en"), QStringLiteral("back")));
        QVERIFY(s->messages().last().check);
        // Adds up the flags of all bubbles. As the last bubble is known to have one, a sum of 1
        // proves that no earlier bubble still offers the check.
        int checks = 0;
        for (const auto &m : s->messages()) checks += m.check;
        QCOMPARE(checks, 1);
        s->check();
        QCOMPARE(s->mode(), QStringLiteral("review"));
    }

    void sendWithoutAdvance()
    {
        auto s = toReview(QStringLiteral("blouse"));
        QVERIFY(s);
        // The draft must be there before sending, or its absence at the end would prove nothing.
        QVERIFY(tovin->vault.values.contains(draftKey(QStringLiteral("blouse"))));
        s->submit();
        // Busy is set within submit() itself, before any reply, and that is what lets the second
        // tap be ignored.
        QVERIFY(s->busy());
        QCOMPARE(s->sendLabel(), QStringLiteral("Sending…"));
        s->submit(); // a second tap does nothing
        QVERIFY(rig->until([&] { return s->mode() == QLatin1String("after"); }));
        // A second request, had the second tap made one, gets 50 ms to reach the service before
        // the responses are counted.
        QTest::qWait(50);
        const auto &responses = rig->svc->forms().responses;
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses[0].first, QStringLiteral("blouse"));
        const QJsonArray answers = responses[0].second.value("answers").toArray();
        QCOMPARE(answers.size(), 4);
        // The label travels as the form has it, while the value is the tidied name.
        QCOMPARE(answers[0].toObject(), (QJsonObject{{"label", "your name"}, {"value", "Tovin Belvan"}}));
        QCOMPARE(answers[2].toObject(), (QJsonObject{{"label", "Home visit"}, {"value", "No"}}));
        // A skipped document is still sent, as an empty text without a "file" part, so the list
        // keeps one entry for each question shown.
        QCOMPARE(answers[3].toObject(), (QJsonObject{{"label", "design photo"}, {"value", ""}}));
        // onSent once, before the last page.
        QCOMPARE(sent, 1);
        QCOMPARE(modeAtSent, QStringLiteral("review"));
        QVERIFY(!s->paid());
        QVERIFY(!s->busy());
        QVERIFY(opened.isEmpty());
        // Sending succeeded, so the draft has gone from the vault before close() is called.
        QVERIFY(!tovin->vault.values.contains(draftKey(QStringLiteral("blouse"))));
        // Closing on the last page keeps no draft.
        s->close();
        QVERIFY(!tovin->vault.values.contains(draftKey(QStringLiteral("blouse"))));
    }

    void advanceOpensThePaymentPage()
    {
        auto s = toReview(QStringLiteral("blouse-paid"));
        QVERIFY(s);
        // A price of 0 is an advance too.
        QVERIFY(s->hasAdvance());
        // The amount is formatted from the number 0, so a zero price must not be treated like a
        // missing one anywhere on the way.
        QCOMPARE(s->advance(), QStringLiteral("₹0"));
        QCOMPARE(s->sendLabel(), QStringLiteral("Pay on the website"));
        s->submit();
        QVERIFY(rig->until([&] { return s->mode() == QLatin1String("after"); }));
        const auto &drafts = rig->svc->forms().drafts;
        QCOMPARE(drafts.size(), 1);
        // The service keeps its drafts by token, so the key is the token that it gave to the
        // state.
        const QString token = drafts.keys().first();
        QCOMPARE(drafts[token].value("id").toString(), QStringLiteral("blouse-paid"));
        QCOMPARE(drafts[token].value("answers").toArray().size(), 4);
        // The answers stay with the service; the path carries just the form id and the token.
        QCOMPARE(opened, QStringList{QStringLiteral("/dashboard.html#svc=blouse-paid&d=") + token});
        QVERIFY(s->paid());
        // onSent belongs to the direct road. Here the state hands over to the website, so the hook
        // stays silent and no response is stored.
        QCOMPARE(sent, 0);
        QVERIFY(rig->svc->forms().responses.isEmpty());
        QVERIFY(!tovin->vault.values.contains(draftKey(QStringLiteral("blouse-paid"))));
    }

    void serviceIdCannotAddToTheFragment()
    {
        auto s = toReview(QStringLiteral("x&d=1#y"));
        QVERIFY(s);
        s->submit();
        QVERIFY(rig->until([&] { return s->mode() == QLatin1String("after"); }));
        const QString token = rig->svc->forms().drafts.keys().first();
        // The id is percent-encoded: & becomes %26, = becomes %3D and # becomes %23, so "x&d=1#y"
        // turns into "x%26d%3D1%23y". Put in raw, it would add a "d=1" of its own ahead of the
        // real token.
        QCOMPARE(opened, QStringList{QStringLiteral("/dashboard.html#svc=x%26d%3D1%23y&d=") + token});
    }

    void badTokensAreRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The lengths 47 and 49 lie on either side of this row's 48, so here the length is right
        // and only the capitals can cause the refusal.
        QTest::newRow("upper case") << QByteArray(R"({"token": ")" + QByteArray(48, 'A') + R"("})");
        QTest::newRow("47 digits") << QByteArray(R"({"token": ")" + QByteArray(47, 'a') + R"("})");
        QTest::newRow("49 digits") << QByteArray(R"({"token": ")" + QByteArray(49, 'a') + R"("})");
        QTest::newRow("no token") << QByteArray(R"({"ok": true})");
        QTest::newRow("not a map") << QByteArray(R"(["aaaa"])");
    }
    void badTokensAreRefused()
    {
        QFETCH(QByteArray, body);
        auto s = toReview(QStringLiteral("blouse-paid"));
        QVERIFY(s);
        // Made after toReview(), so it counts only the notices that sending gives.
        QSignalSpy notices(s.get(), &IlsenaFormState::notice);
        // The status is 200, so the refusal has to come from looking at the body and not from the
        // HTTP code.
        rig->svc->failWith(QStringLiteral("/api/public/drafts"), 200, body);
        s->submit();
        QVERIFY(rig->until([&] { return notices.size() == 1; }));
        QCOMPARE(notices[0][0].toString(), QStringLiteral("The website could not be opened."));
        QCOMPARE(s->mode(), QStringLiteral("review"));
        QVERIFY(!s->busy());
        QVERIFY(opened.isEmpty());
        // The draft stays, so the answers are not lost when the hand-over fails.
        QVERIFY(tovin->vault.values.contains(draftKey(QStringLiteral("blouse-paid"))));
    }

    void failuresKeepTheReview()
    {
        auto s = toReview(QStringLiteral("blouse-paid"));
        QVERIFY(s);
        QSignalSpy notices(s.get(), &IlsenaFormState::notice);
        // The browser does not open.
        browserWorks = false;
        s->submit();
        QVERIFY(rig->until([&] { return notices.size() == 1; }));
        QCOMPARE(notices[0][0].toString(), QStringLiteral("The website could not be opened."));
        // The service had given a token and the opening was tried once; only the hook's false made
        // it a failure.
        QCOMPARE(opened.size(), 1);
        QVERIFY(!s->paid());
        // The service refuses: its own words.
        browserWorks = true;
        // Nothing clears this before the next submit(), which succeeds, so the test relies on the
        // failure being used up by one request.
        rig->svc->failWith(QStringLiteral("/api/public/drafts"), 503, R"({"error": "Payments are paused for an hour."})");
        s->submit();
        QVERIFY(rig->until([&] { return notices.size() == 2; }));
        QCOMPARE(notices[1][0].toString(), QStringLiteral("Payments are paused for an hour."));
        QCOMPARE(s->mode(), QStringLiteral("review"));
        QVERIFY(tovin->vault.values.contains(draftKey(QStringLiteral("blouse-paid"))));
        // Then it works.
        s->submit();
        QVERIFY(rig->until([&] { return s->mode() == QLatin1String("after"); }));
        // Two openings for three attempts: the refused one never got a token, so it had nothing to
        // open.
        QCOMPARE(opened.size(), 2);

        auto t = toReview(QStringLiteral("blouse"));
        QVERIFY(t);
        QSignalSpy tNotices(t.get(), &IlsenaFormState::notice);
        // The body has no "error" text to show, so the notice falls back to a general sentence
        // with the status code.
        rig->svc->failWith(QStringLiteral("/api/web-services/blouse/respond"), 500, R"({"nothing": 1})");
        t->submit();
        QVERIFY(rig->until([&] { return tNotices.size() == 1; }));
        QCOMPARE(tNotices[0][0].toString(), QStringLiteral("Something went wrong (500)."));
        QCOMPARE(sent, 0);
        QCOMPARE(t->mode(), QStringLiteral("review"));
    }

    void closingWhileSendingDropsTheResult()
    {
        auto s = toReview(QStringLiteral("blouse"));
        QVERIFY(s);
        QSignalSpy notices(s.get(), &IlsenaFormState::notice);
        // The reply is held back for 300 ms, which leaves time to close the state while the
        // request is under way.
        rig->svc->delayHead(QStringLiteral("/api/web-services/blouse/respond"), 300);
        s->submit();
        QTest::qWait(50);
        s->close();
        // Closing does not call the request back: the service still stores the answers. What is
        // dropped is the effect of the reply on the state.
        QVERIFY(rig->until([&] { return rig->svc->forms().responses.size() == 1; }));
        // Waits longer than the 300 ms delay, so the late reply has had its chance to do something
        // before the checks.
        QTest::qWait(400);
        QCOMPARE(sent, 0);
        QCOMPARE(notices.size(), 0);
        QCOMPARE(s->mode(), QStringLiteral("review"));
    }

    // The file chooser's answer: typed by its real ending, limited to 2 MB.
    void files_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("mime"); // empty: refused
        QTest::addColumn<QString>("warning");
        // 2 MB here means 2 * 1024 * 1024 = 2097152 bytes, and a file of exactly that size is
        // accepted.
        QTest::newRow("pdf at the limit") << "plan.pdf" << 2097152 << "application/pdf" << "";
        // 2097153 bytes round to "2.0 MB", so the warning names the same figure as the limit
        // although the file is over it.
        QTest::newRow("one byte more") << "plan.pdf" << 2097153 << ""
                                       << "That file is 2.0 MB — the limit is 2 MB. Please choose a smaller one.";
        QTest::newRow("JPEG in capitals") << "scan.JPEG" << 10 << "image/jpeg" << "";
        QTest::newRow("jpg") << "scan.jpg" << 10 << "image/jpeg" << "";
        QTest::newRow("PnG") << "id.PnG" << 10 << "image/png" << "";
        QTest::newRow("another ending") << "photo.gif" << 10 << "" << "That file could not be read. Please try another.";
        // Without a dot the name has no ending, even if the whole name spells a known one.
        QTest::newRow("no ending") << "jpeg" << 10 << "" << "That file could not be read. Please try another.";
        // The ending is fine, so it is the missing content that gets the file refused.
        QTest::newRow("empty") << "empty.png" << 0 << "" << "That file could not be read. Please try another.";
    }
    void files()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(QString, mime);
        QFETCH(QString, warning);
        // toReview() cannot serve here because it skips the document; the same steps are walked up
        // to that question and stop there.
        auto s = open(QStringLiteral("blouse"));
        s->load();
        QVERIFY(rig->until([&] { return s->languageChips(); }));
        s->chip(QStringLiteral("__lang:en"), QStringLiteral("English"));
        QVERIFY(rig->until([&] { return asking(*s, "name"); }));
        type(*s, QStringLiteral("Tovin"));
        QVERIFY(rig->until([&] { return asking(*s, "note"); }));
        s->chip(QStringLiteral("__skip"), QString());
        QVERIFY(rig->until([&] { return asking(*s, "agree"); }));
        s->chip(QStringLiteral("No"), QStringLiteral("No"));
        QVERIFY(rig->until([&] { return asking(*s, "doc"); }));
        QCOMPARE(s->lowerChips().first().code, QStringLiteral("__file"));
        QVERIFY(s->startPicking());
        QVERIFY(!s->startPicking()); // one chooser at a time
        // The content is just the letter x, yet the good rows are accepted with their type, so the
        // type comes from the name and not from the bytes.
        const QByteArray bytes(size, 'x');
        s->fileChosen(QStringLiteral("doc"), name, bytes);
        QVERIFY(!s->busy());
        if (mime.isEmpty()) {
            QCOMPARE(s->messages().last().kind, QStringLiteral("warn"));
            QCOMPARE(s->messages().last().text, warning);
            QVERIFY(!s->answers().files.contains("doc"));
            // After a refusal the same question is still open, so another file can be chosen at
            // once.
            QCOMPARE(s->current()->id, QStringLiteral("doc"));
        } else {
            QVERIFY(rig->until([&] { return s->ended() && !s->typing(); }));
            QCOMPARE(s->answers().files.value("doc"), (FileAns{name, mime, QString::fromLatin1(bytes.toBase64())}));
            const auto &m = s->messages();
            QVERIFY(std::any_of(m.begin(), m.end(), [&](const Msg &x) { return x.mine && x.text == QStringLiteral("📎 ") + name; }));
            s->check();
            // The document is the last field of the form, so its answer is the last in the list.
            const QJsonObject doc = s->answerList().last().toObject();
            QCOMPARE(doc.value("value").toString(), name);
            QCOMPARE(doc.value("file").toObject(),
                     (QJsonObject{{"name", name}, {"type", mime}, {"dataB64", QString::fromLatin1(bytes.toBase64())}}));
        }
    }

    void lateFileIsDropped()
    {
        auto s = open(QStringLiteral("blouse"));
        s->load();
        QVERIFY(rig->until([&] { return s->languageChips(); }));
        s->chip(QStringLiteral("__lang:en"), QStringLiteral("English"));
        QVERIFY(rig->until([&] { return asking(*s, "name"); }));
        const int bubbles = int(s->messages().size());
        // A chooser may be started at a text question too. Its answer is for "doc" while "name" is
        // being asked, which is the mismatch under test.
        QVERIFY(s->startPicking());
        s->fileChosen(QStringLiteral("doc"), QStringLiteral("a.pdf"), QByteArray("x"));
        QVERIFY(!s->busy());
        // No bubble is added, not even a warning, but the chooser still counts as finished because
        // busy is false again.
        QCOMPARE(s->messages().size(), bubbles);
        QVERIFY(s->answers().files.isEmpty());
    }

    void datesAndTimes()
    {
        QJsonObject form{{"id", "visit"},
                         {"name", "visit"},
                         {"sections", QJsonArray{QJsonObject{{"fields", QJsonArray{field("day", "Day", "date", true),
                                                                                   field("at", "Time", "time", true)}}}}}};
        rig->svc->forms().setForm(form);
        auto s = open(QStringLiteral("visit"));
        s->load();
        QVERIFY(rig->until([&] { return s->languageChips(); }));
        s->chip(QStringLiteral("__lang:hinglish"), QStringLiteral("Hinglish"));
        QVERIFY(rig->until([&] { return asking(*s, "day"); }));
        QCOMPARE(s->lowerChips().first(), (Chip{"📅 Date chunein", "__date", "primary"}));
        // The id is that of the open question but the kind is wrong, so the id alone is not enough
        // for an answer to be taken.
        s->timePicked(QStringLiteral("day"), QTime(9, 5)); // not this question's: dropped
        s->datePicked(QStringLiteral("day"), QDate(2026, 3, 5));
        QVERIFY(rig->until([&] { return asking(*s, "at"); }));
        // Stored as year-month-day with zeros filled in, whatever language the chat is in.
        QCOMPARE(s->answers().values.value("day"), QStringLiteral("2026-03-05"));
        QCOMPARE(s->lowerChips().first(), (Chip{"🕒 Samay chunein", "__time", "primary"}));
        s->timePicked(QStringLiteral("at"), QTime(21, 5));
        QVERIFY(rig->until([&] { return s->ended(); }));
        // Stored on the 24-hour clock, unlike the am/pm form that people are shown by hhmm().
        QCOMPARE(s->answers().values.value("at"), QStringLiteral("21:05"));
    }
};

// Creates a QCoreApplication, so the waits have an event loop but no display is needed.
QTEST_GUILESS_MAIN(TestSubmit)
#include "test_submit.moc"
