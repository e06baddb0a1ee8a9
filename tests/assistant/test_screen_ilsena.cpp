// The form assistant's window against the local service: whole forms in
// English, Hindi and Hinglish to the last page on both roads (sent, and handed
// to the payment page), driven by clicks, keys and a Hindi keyboard's input,
// with the pickers, the review and a screenshot of each state.
#include "assistant_rig.h"
#include "assistant/texts.h"
#include "assistant/window/ilsena_window.h"
#include "core/road_rig.h"
#include "engine/engine.h"
#include "facilities/gst_speech.h"
#include "ui/blocks.h"
#include "ui/open_page.h"
#include "ui/screen_support.h"
#include "ui/file_dialog_driver.h"

#include <QDir>
#include <QImage>
#include <QInputMethodEvent>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>

using namespace quel;
using namespace quel::road;
using namespace quel::screens;
using quel::assistant::IlsenaFormState;
using quel::assistant::IlsenaWindow;

namespace {

// An empty page for the form to open over. The view stretches it to its own size, so the width and
// height here only hold until the first resize.
const char *kPage = R"(
import QtQuick
Rectangle { width: 900; height: 880; color: "#ffffff" }
)";

// A flag that the test and a running coroutine hold together, so it stays valid whichever of the
// two lets go of it first.
struct Done {
    bool done = false;
};
// Awaits the task and then raises the flag, which turns the end of a coroutine into something
// QTRY_VERIFY can poll. Both parameters are taken by value because they must live in the
// coroutine's frame; references would dangle once open() has returned.
QCoro::Task<void> track(QCoro::Task<void> t, std::shared_ptr<Done> d)
{
    co_await std::move(t);
    d->done = true;
}

// Expected wording is looked up by key in the language under test, so the checks hold for each row
// without spelling the text out three times. The helper below does the same for the second table
// of texts.
QString say(const QString &lang, const char *key) { return assistant::say(lang, QLatin1String(key)); }
QString app(const QString &lang, const char *key) { return assistant::appText(lang, QLatin1String(key)); }

} // namespace

// One service and one view are built in initTestCase and shared by the tests, while init() and
// cleanup() reset drafts, counters and the open form between them. Tests act through clicks and
// keys, then poll with QTRY checks, because the answers come back asynchronously.
class TestScreenIlsena : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<Road> road;
    // Each form opens over this view's root object, and the lookups below search its content, so
    // no more than one form should be open at a time.
    std::unique_ptr<QQuickView> view;
    // Addresses the program asked to open. They are collected here by the opener set in
    // initTestCase, so no browser starts.
    QList<QUrl> opened;
    // Counts calls of the first callback given to openIlsenaForm; it rises when the user leaves
    // the last page by its orders button.
    int orders = 0;
    // Counts calls of the second callback. It is 1 after a form went to the service and stays 0
    // when the form was handed to the payment page.
    int sent = 0;
    // Belongs to the latest open(), which replaces it. A test that opens a form twice must
    // therefore wait for the first one to finish before opening the second.
    std::shared_ptr<Done> closed;
    QString photo; // a small PNG the file chooser gives

    // Looks the item up afresh at each call. Tests use a null result to mean "not on screen", so
    // prefer calling it again over keeping a pointer across a step that rebuilds the chat.
    QQuickItem *find(const QString &name) const { return shown(view->contentItem(), name); }
    // Reaches the C++ object behind the QML item through its "form" property. Gives null when no
    // form is on screen or the property holds something else.
    IlsenaWindow *form() const
    {
        QQuickItem *f = find(QStringLiteral("ilsenaForm"));
        return f ? qobject_cast<IlsenaWindow *>(f->property("form").value<QObject *>()) : nullptr;
    }
    IlsenaFormState *state() const { return form() ? form()->state() : nullptr; }
    // Answers false while there is no form yet, so it can be polled from the moment of opening
    // until the question arrives.
    bool asking(const QString &id) const { return state() && testing::asking(*state(), id); }
    // Takes a picture once the window is still. The name gets a prefix: "en_end" becomes
    // "ilsena_en_end". A failed check here returns from this helper alone, though the test is
    // still marked as failed.
    void shot(const QString &name)
    {
        // The chat slides to its end over 200 ms after a new bubble: the picture waits for it.
        if (QQuickItem *list = find(QStringLiteral("ilsenaMessages")))
            QTRY_VERIFY_WITH_TIMEOUT(list->property("atYEnd").toBool(), 3000);
        settle(view.get());
        QVERIFY(screenshot(view.get(), QStringLiteral("ilsena_") + name));
    }
    // Text of the first visible notice, or an empty string when there is none. Hidden notices may
    // still be in the tree, hence the visibility check.
    QString toastShown() const
    {
        for (QQuickItem *i : view->contentItem()->findChildren<QQuickItem *>(QStringLiteral("toastText")))
            if (i->isVisible()) return i->property("text").toString();
        return {};
    }

    // Starts the form and returns at once without waiting for it to load. The flag must be new
    // before the task starts, or a wait on it could be satisfied by the form before.
    void open(const QString &id, const QString &name)
    {
        closed = std::make_shared<Done>();
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle. It ends when the window closes, which raises the flag.
        track(openIlsenaForm(view->rootObject(), road->a1->store.get(), QJsonObject{{"id", id}, {"name", name}},
                             [this] { ++orders; }, [this] { ++sent; }),
              closed);
    }
    // Chips are named by their code. Codes of actions begin with two underscores, so "__time" is
    // found as "chip___time", with three, while an option such as "Kurta" is "chip_Kurta".
    void tap(const QString &code) { click(view.get(), find(QStringLiteral("chip_") + code)); }
    // The whole item is where the user can see it: inside the chat's view, not scrolled away.
    bool inView(QQuickItem *item) const
    {
        QQuickItem *list = find(QStringLiteral("ilsenaMessages"));
        if (!item || !list) return false;
        // Both rectangles are brought to scene coordinates first, since item and list have
        // different parents. contains() wants the whole item inside, so a button cut off at the
        // edge counts as out of view.
        const QRectF r = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        return r.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
    }
    // Types into the input line with the keyboard and sends with Enter.
    void answer(const QString &text)
    {
        typeInto(view.get(), find(QStringLiteral("ilsenaInput")), text);
        pressEnter(view.get());
    }
    // What a Hindi keyboard hands over: the committed text, then Enter.
    void answerInHindi(const QString &text)
    {
        // The click has to come first: it gives the field the focus, and the event below is sent
        // to whatever object has the focus.
        QQuickItem *field = find(QStringLiteral("ilsenaInput"));
        click(view.get(), field);
        // An input method delivers finished text in one event instead of key presses, so
        // Devanagari has to enter this way. Only a commit string is set, with no half-composed
        // text before it.
        QInputMethodEvent e;
        e.setCommitString(text);
        QCoreApplication::sendEvent(view->focusObject(), &e);
        pressEnter(view.get());
    }
    // Only "hi" takes the Devanagari text. English and Hinglish are both typed in Latin letters.
    void answerIn(const QString &lang, const QString &latin, const QString &devanagari)
    {
        if (lang == QLatin1String("hi")) answerInHindi(devanagari);
        else answer(latin);
    }
    // One line per bubble, its text and bold part parted by a bar. Used to search the whole talk
    // and to explain a failure. It needs an open form, as state() is not checked for null.
    QString bubbleTexts() const
    {
        QStringList out;
        for (const auto &m : state()->messages()) out << m.text + QLatin1Char('|') + m.bold;
        return out.join(QLatin1Char('\n'));
    }
    // Several dialogs with the same name can exist in the tree, so the visible one is chosen. Its
    // state object lets a test read the picker's value while the keys drive it.
    QObject *pickerState(const QString &dialog) const
    {
        for (QObject *o : view->contentItem()->findChildren<QObject *>(dialog))
            if (o->property("visible").toBool()) return o->property("state").value<QObject *>();
        return nullptr;
    }
    // Sends the key to the window, so it reaches the item that has the focus, as a real key would.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(view.get(), Qt::Key(k), m); }

    // Opens a form, picks the language and waits for the first question.
    void start(const QString &id, const QString &name, const QString &lang, const QString &first)
    {
        // A form with no draft offers the languages before any question, whatever language is
        // remembered. Use this only where no draft is kept; a restored form goes straight to its
        // question.
        open(id, name);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("chip___lang:") + lang), 10000);
        QCOMPARE(textOf(find(QStringLiteral("ilsenaTitle"))), QStringLiteral("Ilsena"));
        tap(QStringLiteral("__lang:") + lang);
        QTRY_VERIFY_WITH_TIMEOUT(asking(first), 10000);
    }

private slots:
    void initTestCase()
    {
        // The style has to be chosen before any QML that uses Qt Quick Controls is loaded; later
        // calls have no effect.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // QML types must be registered before the first document that names them is loaded, so
        // this precedes the first form.
        registerBlockTypes();
        assistant::registerIlsenaTypes();
        // Notices stay for a minute, so one cannot vanish between the click that raises it and the
        // check or the screenshot.
        toastMs = 60000;
        // A fixed site address makes the payment link predictable; paidForm compares the start of
        // the link with it.
        setMakerSite(QStringLiteral("https://brovenhal.example"));
        urlOpener() = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        // A home of our own, whose Pictures folder the file dialog opens in.
        qputenv("HOME", dir.path().toUtf8());
        // Settings are looked up in the temporary folder too, so the user's own folder settings
        // cannot point Pictures elsewhere.
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral(".config")).toUtf8());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Pictures")));
        photo = dir.filePath(QStringLiteral("Pictures/design.png"));
        // Small enough to pass the 2 MB limit easily. The file's ending makes save() write a PNG,
        // which is why the attached type is later expected to be image/png.
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(QColor("#ec4899"));
        QVERIFY(img.save(photo));
        // The service must be running before any form opens, because the form is loaded from it.
        road = std::make_unique<Road>();
        QVERIFY(road->a1->start());
        view = std::make_unique<QQuickView>();
        // The page comes from a string, so the component is filled by hand and its object given to
        // the view, in place of loading a file by address.
        QQmlComponent c(view->engine());
        c.setData(kPage, QUrl());
        view->setContent(QUrl(), &c, c.create());
        // The page follows the window's size. heightFollowsTheScreen depends on this, since it
        // changes the screen by resizing the view.
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(900, 880);
        view->show();
        // Clicks and screenshots need a window that is really shown, so nothing runs before it is
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void cleanupTestCase()
    {
        // The view goes first because the objects in it work with the store that the road owns.
        view.reset();
        road.reset();
    }
    void init()
    {
        // Drafts are cleared both here and in the secure store below. One left by an earlier test
        // would reopen the form at its old question, and start() would wait in vain for the
        // language chips.
        IlsenaFormState::forgetDrafts();
        road->a1->secure.removePrefix(QStringLiteral("ksf_d_"));
        // Picking a language in one test must not decide what the next one starts with, so it is
        // set back to English.
        IlsenaFormState::setRememberedLanguage(QStringLiteral("en"));
        opened.clear();
        orders = sent = 0;
    }
    void cleanup()
    {
        // Runs after a failed test as well, when a form may still be open. Closing it here keeps
        // the failure from spreading, since the next test would otherwise find two forms.
        if (closed && !closed->done && form()) form()->close();
        QTRY_VERIFY(!closed || closed->done);
        QTRY_VERIFY(!find(QStringLiteral("ilsenaForm")));
    }

    // A form without advance, sent: a tailor's visit.
    void sentForm_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("english") << "en";
        QTest::newRow("hindi") << "hi";
        QTest::newRow("hinglish") << "hinglish";
    }
    void sentForm()
    {
        QFETCH(QString, lang);
        // The service keeps its responses across the three rows, so the test compares with the
        // count before it began and not with a fixed number.
        const int responses = int(road->svc.forms().responses.size());
        start(QStringLiteral("tailor-stitch"), QStringLiteral("stitching at home"), lang, QStringLiteral("cname"));
        // The window: 560 by the window's height less 40 (800 at most).
        QQuickItem *box = find(QStringLiteral("ilsenaBox"));
        QCOMPARE(box->width(), 560.0);
        // The view is 880 high; less 40 that is 840, so the cap of 800 applies.
        QCOMPARE(box->height(), 800.0);
        // The name was passed with a small first letter and is shown with a capital.
        QCOMPARE(textOf(find(QStringLiteral("ilsenaServiceName"))), QStringLiteral("Stitching at home"));
        QVERIFY(!find(QStringLiteral("ilsenaPrice")));
        // Eight questions at the start: the one that depends on "urgent" is hidden and not
        // counted. Answering Yes there makes it nine, as the subtitle at the end shows.
        QCOMPARE(textOf(find(QStringLiteral("ilsenaSubtitle"))), QStringLiteral("Stitching at home · 0/8"));
        QCOMPARE(find(QStringLiteral("ilsenaInput"))->property("placeholderText").toString(), say(lang, "ph"));
        shot(lang + QStringLiteral("_first_question"));

        answerIn(lang, QStringLiteral("tovin belvan"), QStringLiteral("तोविन बेलवन"));
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("garment")), 10000);
        // The name is stored with capitals and in Latin letters in each language: "तोविन बेलवन"
        // typed in Hindi gives the same value as "tovin belvan".
        QCOMPARE(state()->answers().values.value("cname"), QStringLiteral("Tovin Belvan"));
        QVERIFY(find(QStringLiteral("changeLink")));
        // Typing filters the options.
        QVERIFY(find(QStringLiteral("chip_Blouse")));
        // Typed without Enter, so it only narrows the chips: "ku" keeps Kurta and drops Blouse.
        // Nothing is answered until the tap below.
        typeInto(view.get(), find(QStringLiteral("ilsenaInput")), QStringLiteral("ku"));
        QTRY_VERIFY(!find(QStringLiteral("chip_Blouse")));
        QVERIFY(find(QStringLiteral("chip_Kurta")));
        QCOMPARE(find(QStringLiteral("ilsenaInput"))->property("placeholderText").toString(), say(lang, "phPick"));
        shot(lang + QStringLiteral("_chips_filtered"));
        tap(QStringLiteral("Kurta"));

        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("qty")), 10000);
        // Number words are understood in each language: "two", "do" and "दो" all end up as the
        // value 2.
        answerIn(lang, lang == QLatin1String("en") ? QStringLiteral("two") : QStringLiteral("do"), QStringLiteral("दो"));
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("visit")), 10000);
        QCOMPARE(state()->answers().values.value("qty"), QStringLiteral("2"));

        // The time picker, by keyboard: 9:05 pm.
        tap(QStringLiteral("__time"));
        QTRY_VERIFY(find(QStringLiteral("timePickerWheels")));
        QCOMPARE(textOf(find(QStringLiteral("timePickerTitle"))), app(lang, "time"));
        // The keys below are repeated until this object shows the wanted value, so the test does
        // not depend on the time at which the picker opens.
        QObject *clock = pickerState(QStringLiteral("timePicker"));
        QVERIFY(clock);
        while (clock->property("hour").toInt() != 9) key(Qt::Key_Down);
        // Right moves from the hour to the minutes, and once more to am/pm. The order matters,
        // because Down turns whichever wheel is current.
        key(Qt::Key_Right);
        while (clock->property("minute").toInt() != 5) key(Qt::Key_Down);
        key(Qt::Key_Right);
        if (!clock->property("pm").toBool()) key(Qt::Key_Down);
        // 9 pm is hour 21, so 21 * 60 + 5 = 1265 minutes since midnight. The answer is stored in
        // the same 24-hour form, as 21:05.
        QCOMPARE(clock->property("minutes").toInt(), 21 * 60 + 5);
        shot(lang + QStringLiteral("_time_picker"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("notes")), 10000);
        QCOMPARE(state()->answers().values.value("visit"), QStringLiteral("21:05"));

        // An optional question skipped; a tick box that shows one more question.
        tap(QStringLiteral("__skip"));
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("urgent")), 10000);
        tap(QStringLiteral("Yes"));
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("extras")), 10000);
        // A question with several answers stays open after a tap and moves on only with the done
        // chip. Piping is tapped first on purpose: the stored value, "Lining, Piping", does not
        // follow the order of the taps.
        tap(QStringLiteral("Piping"));
        tap(QStringLiteral("Lining"));
        QTRY_COMPARE(find(QStringLiteral("chip_Lining"))->property("look").toString(), QStringLiteral("ticked"));
        shot(lang + QStringLiteral("_ticked"));
        tap(QStringLiteral("__done"));
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("paymode")), 10000);
        QCOMPARE(state()->answers().values.value("extras"), QStringLiteral("Lining, Piping"));
        // A choice can be typed as well as tapped, here with the Hindi word for cash in either
        // script, even in the English row.
        answerIn(lang, QStringLiteral("nakad"), QStringLiteral("नकद"));
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("phone")), 10000);
        QCOMPARE(find(QStringLiteral("ilsenaInput"))->property("inputMethodHints").toInt(), int(Qt::ImhDialableCharactersOnly));
        answer(QStringLiteral("98765 43210"));

        // The end: check and submit.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("checkButton")), 10000);
        QTRY_VERIFY(inView(find(QStringLiteral("checkButton")))); // the chat keeps to its end
        QCOMPARE(textOf(find(QStringLiteral("checkButton"))), say(lang, "check"));
        QCOMPARE(textOf(find(QStringLiteral("ilsenaSubtitle"))), QStringLiteral("Stitching at home · 9/9"));
        QCOMPARE(find(QStringLiteral("ilsenaInput"))->property("placeholderText").toString(), say(lang, "phFix"));
        shot(lang + QStringLiteral("_end"));
        click(view.get(), find(QStringLiteral("checkButton")));
        QTRY_VERIFY(find(QStringLiteral("ilsenaReview")));
        // The review takes over the window: the input line's footer and the language chip are gone
        // while it is shown.
        QVERIFY(!find(QStringLiteral("ilsenaFooter")));
        QVERIFY(!find(QStringLiteral("ilsenaLanguage")));
        QCOMPARE(textOf(find(QStringLiteral("reviewIntro"))), app(lang, "review"));
        // The skipped notes question is the only one named as missing, and being optional it does
        // not stop the form from being sent.
        QCOMPARE(textOf(find(QStringLiteral("reviewMissing"))),
                 assistant::say(lang, QStringLiteral("sumMiss"), {{"l", "Measurements and notes"}, {"e", "Measurements and notes"}}));
        QVERIFY(!find(QStringLiteral("reviewAdvance")));
        QCOMPARE(textOf(find(QStringLiteral("reviewSubmit"))), app(lang, "send"));
        QCOMPARE(textOf(find(QStringLiteral("reviewEdit"))), app(lang, "edit"));
        QCOMPARE(find(QStringLiteral("reviewInput"))->property("placeholderText").toString(), say(lang, "sumPh"));
        shot(lang + QStringLiteral("_review"));
        click(view.get(), find(QStringLiteral("reviewSubmit")));

        // The last page.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("ilsenaAfter")), 10000);
        QCOMPARE(textOf(find(QStringLiteral("afterMain"))), say(lang, "after"));
        QVERIFY(!find(QStringLiteral("afterPaid")));
        QCOMPARE(sent, 1);
        QCOMPARE(road->svc.forms().responses.size(), responses + 1);
        const QJsonArray sentAnswers = road->svc.forms().responses.last().second.value("answers").toArray();
        // All nine questions are sent, the skipped one included, so positions follow the order of
        // asking: index 3 is the visit time and index 5 the urgent tick.
        QCOMPARE(sentAnswers.size(), 9);
        QCOMPARE(sentAnswers[3].toObject().value("value").toString(), QStringLiteral("21:05"));
        QCOMPARE(sentAnswers[5].toObject().value("value").toString(), QStringLiteral("Yes"));
        QCOMPARE(textOf(find(QStringLiteral("afterOrders"))), say(lang, "openOrders"));
        QCOMPARE(textOf(find(QStringLiteral("afterDone"))), app(lang, "done"));
        shot(lang + QStringLiteral("_after_sent"));
        // This button both closes the window and calls the orders callback, so the two are checked
        // together.
        click(view.get(), find(QStringLiteral("afterOrders")));
        QTRY_VERIFY(closed->done);
        QCOMPARE(orders, 1);
        // A form without an advance never leaves for the payment page.
        QVERIFY(opened.isEmpty());
    }

    // A form with an advance, handed to the payment page: a passport application.
    void paidForm_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("english") << "en";
        QTest::newRow("hindi") << "hi";
        QTest::newRow("hinglish") << "hinglish";
    }
    void paidForm()
    {
        QFETCH(QString, lang);
        start(QStringLiteral("passport-help"), QStringLiteral("passport application help"), lang, QStringLiteral("name"));
        QCOMPARE(textOf(find(QStringLiteral("ilsenaPriceText"))), QStringLiteral("₹500"));
        // The first section's heading appears in the chat as a bubble, made from a template whose
        // {t} is replaced by the section's title.
        QVERIFY(bubbleTexts().contains(say(lang, "section").replace(QStringLiteral("{t}"), QStringLiteral("About you"))));
        answerIn(lang, QStringLiteral("tovin belvan"), QStringLiteral("तोविन बेलवन"));
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("father")), 10000);
        tap(QStringLiteral("__skip"));
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("gender")), 10000);
        tap(QStringLiteral("Female"));
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("dob")), 10000);

        // The date picker, by keyboard: 5 March 1990.
        tap(QStringLiteral("__date"));
        QTRY_VERIFY(find(QStringLiteral("datePickerDays")));
        QCOMPARE(textOf(find(QStringLiteral("datePickerTitle"))), app(lang, "date"));
        QObject *cal = pickerState(QStringLiteral("datePicker"));
        QVERIFY(cal);
        // Starting from a known date, the loops below step back by years with Ctrl and Page Up,
        // then by months in either direction until March is reached.
        QCOMPARE(cal->property("iso").toString(), QDate::currentDate().toString(Qt::ISODate)); // opens on today
        while (cal->property("year").toInt() > 1990) key(Qt::Key_PageUp, Qt::ControlModifier);
        while (cal->property("month").toInt() > 3) key(Qt::Key_PageUp);
        while (cal->property("month").toInt() < 3) key(Qt::Key_PageDown);
        // The day comes last, when year and month are right, because the day cells belong to the
        // month on show. The click selects only; Return confirms.
        click(view.get(), find(QStringLiteral("day_5")));
        QCOMPARE(cal->property("iso").toString(), QStringLiteral("1990-03-05"));
        shot(lang + QStringLiteral("_date_picker"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("mobile")), 10000);
        QCOMPARE(state()->answers().values.value("dob"), QStringLiteral("1990-03-05"));

        answer(QStringLiteral("98765 43210"));
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("email")), 10000);
        QCOMPARE(find(QStringLiteral("ilsenaInput"))->property("inputMethodHints").toInt(), int(Qt::ImhEmailCharactersOnly));
        answer(lang == QLatin1String("hinglish") ? QStringLiteral("tovin at the rate gmail dot com") : QStringLiteral("tovin@example.in"));
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("address")), 10000);
        // The Hindi address is stored in Latin letters with its number words as digits: "बारह"
        // becomes 12 and "तीन" becomes 3.
        answerIn(lang, QStringLiteral("house 12, ring road"), QStringLiteral("मकान नंबर बारह, गली तीन"));
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("city")), 10000);
        answerIn(lang, QStringLiteral("jaipur"), QStringLiteral("जयपुर"));
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("pin")), 10000);
        // The space is dropped on the way in; the stored value is 302001.
        answer(QStringLiteral("302 001"));
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("photo")), 10000);
        QCOMPARE(find(QStringLiteral("ilsenaInput"))->property("placeholderText").toString(), say(lang, "phAsk"));

        // A file from the chooser.
        QCOMPARE(find(QStringLiteral("chip___file"))->property("label").toString(), say(lang, "choose"));
        tap(QStringLiteral("__file"));
        QVERIFY(waitFileDialog(view.get()));
        QCOMPARE(fileDialogTitle(view.get()), say(lang, "choose"));
        shot(lang + QStringLiteral("_file_dialog"));
        QVERIFY(pickInFileDialog(view.get(), QStringLiteral("design.png")));
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("hadOld")), 10000);
        QCOMPARE(state()->answers().files.value("photo").type, QStringLiteral("image/png"));
        // No keeps the follow-up question about the old passport hidden, so the form ends here
        // with eleven questions asked.
        tap(QStringLiteral("No"));

        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("checkButton")), 10000);
        QTRY_VERIFY(inView(find(QStringLiteral("checkButton"))));
        QCOMPARE(state()->answers().values.value("pin"), QStringLiteral("302001"));
        if (lang == QLatin1String("hi")) QCOMPARE(state()->answers().values.value("address"), QStringLiteral("Makan Number 12, Gali 3"));
        if (lang == QLatin1String("hinglish")) QCOMPARE(state()->answers().values.value("email"), QStringLiteral("tovin@gmail.com"));
        click(view.get(), find(QStringLiteral("checkButton")));
        QTRY_VERIFY(find(QStringLiteral("ilsenaReview")));
        QCOMPARE(textOf(find(QStringLiteral("reviewAmount"))), QStringLiteral("₹500"));
        QCOMPARE(textOf(find(QStringLiteral("reviewSubmit"))), app(lang, "pay"));
        QCOMPARE(textOf(find(QStringLiteral("reviewFiles"))), QString()); // the optional file is not shown
        shot(lang + QStringLiteral("_review_paid"));
        click(view.get(), find(QStringLiteral("reviewSubmit")));

        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("ilsenaAfter")), 10000);
        QCOMPARE(textOf(find(QStringLiteral("afterMain"))), app(lang, "payOpened"));
        QCOMPARE(textOf(find(QStringLiteral("afterPaid"))), say(lang, "afterPaid"));
        QCOMPARE(opened.size(), 1);
        // The link names the service and carries only a token after "&d="; the answers themselves
        // stay with the service as a draft.
        QVERIFY2(opened[0].toString(QUrl::FullyEncoded).startsWith(QStringLiteral("https://brovenhal.example/dashboard.html#svc=passport-help&d=")),
                 qPrintable(opened[0].toString()));
        // Takes all that follows the first "&d=". The fragment is kept in encoded form so the
        // token is compared exactly as it stands in the link.
        const QString sentToken = opened[0].fragment(QUrl::FullyEncoded).section(QStringLiteral("&d="), 1);
        QVERIFY(road->svc.forms().drafts.contains(sentToken));
        QCOMPARE(road->svc.forms().drafts[sentToken].value("answers").toArray().size(), 11); // the old passport question stays hidden
        // Handing over to payment is not sending, so the sent callback must stay silent.
        QCOMPARE(sent, 0);
        shot(lang + QStringLiteral("_after_paid"));
        click(view.get(), find(QStringLiteral("afterDone")));
        QTRY_VERIFY(closed->done);
        QCOMPARE(orders, 0);
    }

    // The window's height is the screen's less 40, kept within 320 and 800.
    void heightFollowsTheScreen_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<double>("height");
        // The three rows cover the plain case and both limits: 700 less 40 is 660; 300 less 40 is
        // 260, raised to 320; 1000 less 40 is 960, cut to 800.
        QTest::newRow("700") << 700 << 660.0;
        QTest::newRow("300") << 300 << 320.0;
        QTest::newRow("1000") << 1000 << 800.0;
    }
    void heightFollowsTheScreen()
    {
        QFETCH(int, screen);
        QFETCH(double, height);
        view->resize(900, screen);
        // A resize reaches the page with a delay, so the form is opened only once the page has its
        // new height.
        QTRY_COMPARE(view->rootObject()->height(), double(screen));
        open(QStringLiteral("tailor-stitch"), QStringLiteral("stitching at home"));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("ilsenaBox")), 10000);
        QCOMPARE(find(QStringLiteral("ilsenaBox"))->height(), height);
        QCOMPARE(find(QStringLiteral("ilsenaBox"))->width(), 560.0);
        if (screen == 700) {
            QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("chip___lang:en")), 10000);
            shot(QStringLiteral("height_700"));
        }
        // The window follows a change of the screen while it is open.
        view->resize(900, 880);
        // At 880 the cap of 800 applies again. The rows of 700 and 300 have to grow to reach it;
        // the row of 1000 is there already.
        QTRY_COMPARE(find(QStringLiteral("ilsenaBox"))->height(), 800.0);
        form()->close();
        QTRY_VERIFY(closed->done);
    }

    // The header's language chip in the middle of a form; Escape closes and keeps a draft.
    void languageChipAndClose()
    {
        start(QStringLiteral("tailor-stitch"), QStringLiteral("stitching at home"), QStringLiteral("en"), QStringLiteral("cname"));
        answer(QStringLiteral("asha"));
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("garment")), 10000);
        QCOMPARE(textOf(find(QStringLiteral("ilsenaLanguage"))->childItems().value(0)), QStringLiteral("🌐 English"));
        click(view.get(), find(QStringLiteral("ilsenaLanguage")));
        QTRY_VERIFY(find(QStringLiteral("chip___lang:hinglish")));
        QVERIFY(!find(QStringLiteral("ilsenaInput"))); // no input line while the languages are offered
        shot(QStringLiteral("language_chips"));
        tap(QStringLiteral("__lang:hinglish"));
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("garment")), 10000);
        // The last bubble is the question asked again in the new language, so the notice of the
        // change is the one before it.
        QCOMPARE(state()->messages()[state()->messages().size() - 2].text, say(QStringLiteral("hinglish"), "langSet"));
        QTRY_COMPARE(textOf(find(QStringLiteral("ilsenaLanguage"))->childItems().value(0)), QStringLiteral("🌐 Hinglish"));
        // No microphone here: the notice says so, in the language of the talk.
        click(view.get(), find(QStringLiteral("ilsenaMic")));
        QTRY_COMPARE(toastShown(), app(QStringLiteral("hinglish"), "micNo"));
        shot(QStringLiteral("mic_refused"));
        // A tap outside does nothing; Escape closes.
        clickAt(view.get(), QPoint(20, 20));
        // That nothing happens cannot be polled for: the form is there from the start and a check
        // would pass at once. The short wait gives a wrong close time to show.
        QTest::qWait(50);
        QVERIFY(find(QStringLiteral("ilsenaForm")));
        key(Qt::Key_Escape);
        QTRY_VERIFY(closed->done);
        // The draft is kept under a key made from the user and the form, so it returns only for
        // the same pair.
        QVERIFY(road->a1->secure.values.contains(IlsenaFormState::draftKey(road->asha, QStringLiteral("tailor-stitch"))));
        // Opened again: the draft is back.
        open(QStringLiteral("tailor-stitch"), QStringLiteral("stitching at home"));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("freshButton")), 10000);
        // The restored form skips the language chips and stands at the question where it was left,
        // still in Hinglish, with a button to begin afresh.
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("garment")), 10000);
        QCOMPARE(textOf(find(QStringLiteral("freshButton"))), app(QStringLiteral("hinglish"), "fresh"));
        shot(QStringLiteral("draft_restored"));
        click(view.get(), find(QStringLiteral("ilsenaClose")));
        QTRY_VERIFY(closed->done);
    }

    // The desktop's file dialog: a file of another kind is refused, a big one too,
    // a cancelled dialog changes nothing, and a picture is attached.
    void filesThroughTheDialog()
    {
        // A form with a single required picture: once a file is accepted the end follows directly,
        // and no other question can blur what the chat shows.
        road->svc.forms().setForm(QJsonObject{
            {"id", "blouse-photo"},
            {"name", "blouse design"},
            {"sections", QJsonArray{QJsonObject{{"fields", QJsonArray{
                QJsonObject{{"id", "design"}, {"label", "design photo"}, {"type", "image"}, {"required", true}}}}}}}});
        QFile gif(dir.filePath(QStringLiteral("Pictures/design.gif")));
        QVERIFY(gif.open(QIODevice::WriteOnly));
        gif.write("GIF89a");
        gif.close();
        QFile big(dir.filePath(QStringLiteral("Pictures/big.pdf")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 2 * 1024 * 1024 is 2097152, so this is the smallest size over the limit. The message
        // rounds it, which is why it reads 2.0 MB.
        big.write(QByteArray(2097153, 'p'));
        big.close();
        start(QStringLiteral("blouse-photo"), QStringLiteral("blouse design"), QStringLiteral("en"), QStringLiteral("design"));
        // Not among the kinds the dialog lists; typed by its whole path it is still refused.
        tap(QStringLiteral("__file"));
        QVERIFY(waitFileDialog(view.get()));
        // The folder is listed, then filtered: wait for the list to settle.
        QTRY_VERIFY(fileDialogNames(view.get()).contains(QStringLiteral("design.png")) &&
                    !fileDialogNames(view.get()).contains(QStringLiteral("design.gif")));
        QVERIFY(typePathInFileDialog(view.get(), gif.fileName()));
        QTRY_COMPARE(state()->messages().last().text, say(QStringLiteral("en"), "fileRead"));
        // A refused file must leave the form free again, or the next try could not begin.
        QVERIFY(!state()->busy());
        // One byte over 2 MB.
        tap(QStringLiteral("__file"));
        QVERIFY(pickInFileDialog(view.get(), QStringLiteral("big.pdf")));
        QTRY_COMPARE(state()->messages().last().text,
                     QStringLiteral("That file is 2.0 MB — the limit is 2 MB. Please choose a smaller one."));
        QCOMPARE(state()->messages().last().kind, QStringLiteral("warn"));
        shot(QStringLiteral("file_too_big"));
        // Cancelled: nothing changes.
        const int bubbles = int(state()->messages().size());
        tap(QStringLiteral("__file"));
        QVERIFY(escapeFileDialog(view.get()));
        QTest::qWait(50);
        // The count serves twice: it proves that cancelling adds no bubble, and it is then the
        // index at which the next bubble, the attached picture, must appear.
        QCOMPARE(state()->messages().size(), bubbles);
        QVERIFY(!state()->busy());
        // The picture.
        tap(QStringLiteral("__file"));
        QVERIFY(pickInFileDialog(view.get(), QStringLiteral("design.png")));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("checkButton")) || state()->messages().size() > bubbles, 20000);
        // value() gives an empty bubble when the index is out of range, so a missing one ends in a
        // readable failure that prints the whole talk.
        QVERIFY2(state()->messages().value(bubbles).text == QStringLiteral("📎 design.png"), qPrintable(bubbleTexts()));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("checkButton")), 10000);
        const assistant::FileAns f = state()->answers().files.value(QStringLiteral("design"));
        QCOMPARE(f.name, QStringLiteral("design.png"));
        QCOMPARE(f.type, QStringLiteral("image/png"));
        QFile png(photo);
        QVERIFY(png.open(QIODevice::ReadOnly));
        // The attachment is kept as base64 text; decoded, it must equal the file on disk byte for
        // byte.
        QCOMPARE(QByteArray::fromBase64(f.dataB64.toLatin1()), png.readAll());
        click(view.get(), find(QStringLiteral("ilsenaClose")));
        QTRY_VERIFY(closed->done);
    }

    // Hands-free dictation on screen, with the real recogniser reading spoken WAV
    // files in place of the microphone (the host registers the recogniser as
    // the "speech" facility; here a WAV-reading one stands in its place).
    void dictationOnScreen()
    {
        // Missing speech packages make this test fail instead of being skipped, so a machine that
        // was not set up is noticed.
        if (!GstSpeech::installed()) QFAIL("gstreamer1.0-pocketsphinx and pocketsphinx-en-us are installed by script/setup");
        const QString phone = dir.filePath(QStringLiteral("phone.wav"));
        const QString yes = dir.filePath(QStringLiteral("yes.wav"));
        const QList<std::pair<QString, QString>> spoken{{QStringLiteral("nine eight seven six five four three two one zero"), phone},
                                                        {QStringLiteral("yes"), yes}};
        for (const auto &[text, wav] : spoken) {
            QProcess p;
            p.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us+klatt2"), QStringLiteral("-s"),
                                                  QStringLiteral("140"), QStringLiteral("-w"), wav, text});
            // The recordings must be complete before the recogniser opens them. A speech program
            // that is missing or ends with an error fails here and not later as a misheard word.
            QVERIFY(p.waitForFinished(20000) && p.exitCode() == 0);
        }
        Engine engine;
        // Stays null until the factory below runs. The plain pointer does not keep the recogniser
        // alive; it is there so the test can change the file it reads.
        GstSpeech *speech = nullptr;
        // The factory captures this test's locals by reference, which holds because the engine is
        // a local too and is gone when the test ends.
        engine.facilities().add<SpeechRecognizer>(QStringLiteral("speech"), [&] {
            auto s = std::shared_ptr<GstSpeech>(GstSpeech::fromFile(phone));
            speech = s.get();
            return s;
        });
        road->svc.forms().setForm(QJsonObject{
            {"id", "spoken"},
            {"name", "home visit"},
            {"sections", QJsonArray{QJsonObject{{"fields", QJsonArray{
                QJsonObject{{"id", "mobile"}, {"label", "Mobile"}, {"type", "tel"}, {"required", true}},
                QJsonObject{{"id", "visit"}, {"label", "Home visit"}, {"type", "yesno"}, {"required", true}}}}}}}});
        start(QStringLiteral("spoken"), QStringLiteral("home visit"), QStringLiteral("en"), QStringLiteral("mobile"));
        click(view.get(), find(QStringLiteral("ilsenaMic")));
        // Listening: the stop sign, the hint, the words as they are heard.
        QTRY_VERIFY_WITH_TIMEOUT(state()->listening() && !state()->input().isEmpty(), 30000);
        QVERIFY(speech);
        QCOMPARE(find(QStringLiteral("ilsenaMic"))->property("stop").toBool(), true);
        QCOMPARE(find(QStringLiteral("ilsenaInput"))->property("placeholderText").toString(), app(QStringLiteral("en"), "listening"));
        shot(QStringLiteral("dictation_listening"));
        // No key is pressed after the words: the heard digits are sent as the answer and the form
        // moves on by itself, still listening.
        QTRY_VERIFY_WITH_TIMEOUT(asking(QStringLiteral("visit")), 30000);
        QCOMPARE(state()->answers().values.value("mobile"), QStringLiteral("9876543210"));
        // The recording is changed only once the second question is asked; earlier, "yes" could be
        // taken as an answer to the mobile number.
        speech->setFile(yes);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("checkButton")), 30000);
        QCOMPARE(state()->answers().values.value("visit"), QStringLiteral("Yes"));
        QCOMPARE(find(QStringLiteral("ilsenaMic"))->property("stop").toBool(), false); // off with no question left
        shot(QStringLiteral("dictation_done"));
        click(view.get(), find(QStringLiteral("ilsenaClose")));
        QTRY_VERIFY(closed->done);
    }

    // An unknown service still opens a window, with a status text in place of the chat. No input
    // footer or language chip is offered, and the close button must still end the task.
    void loadError()
    {
        open(QStringLiteral("no-such-service"), QStringLiteral("nothing"));
        QTRY_COMPARE(textOf(find(QStringLiteral("ilsenaStatus"))), QStringLiteral("This service is not available."));
        QVERIFY(!find(QStringLiteral("ilsenaFooter")));
        QVERIFY(!find(QStringLiteral("ilsenaLanguage")));
        shot(QStringLiteral("load_error"));
        click(view.get(), find(QStringLiteral("ilsenaClose")));
        QTRY_VERIFY(closed->done);
    }
};

// The test class is declared in a source file and not in a header, so the generated moc code has
// to be included after it for the slots to be found.
QTEST_MAIN(TestScreenIlsena)
#include "test_screen_ilsena.moc"
