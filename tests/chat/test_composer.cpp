// The composer's and the message menu's rules that need no screen: the time of a
// recording, sentence capitals, the rows the menu shows in their order, and the
// names on the forwarding page.
#include "chat/composer.h"
#include "chat/forward_screen.h"
#include "chat/message_menu.h"
#include "core/chat.h"

#include "shell/main.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

using namespace quel;

// Lets the data table carry the struct inside a QVariant, which addColumn and QFETCH do. The macro
// specializes a template of Qt's, so it stays outside every namespace and takes the qualified
// name.
Q_DECLARE_METATYPE(quel::MenuRows)

namespace {
// Reduces the menu's items to plain strings for comparison. An item with neither key, such as the
// closing gap, is dropped, so the expected lists name no spacer.
QStringList labelsOf(const QVariantList &items) {
    QStringList out;
    for (const QVariant &v : items) {
        const QVariantMap m = v.toMap();
        if (m.contains(QStringLiteral("reactions"))) out << QStringLiteral("(reactions)");
        else if (m.contains(QStringLiteral("label"))) out << m.value(QStringLiteral("label")).toString();
    }
    return out;
}
} // namespace

// Qt Test runs the private slots one by one. A slot ending in _data only fills the table for the
// slot named before the suffix, which then runs once per row.
class ComposerRules : public QObject {
    Q_OBJECT
private slots:
    void minutesAndSeconds_data() {
        QTest::addColumn<int>("secs");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero") << 0 << "0:00";
        // Seconds are padded to two digits, minutes are not.
        QTest::newRow("nine") << 9 << "0:09";
        QTest::newRow("minute and five") << 65 << "1:05";
        QTest::newRow("just under ten") << 599 << "9:59";
        QTest::newRow("ten minutes") << 600 << "10:00";
        // Minutes do not roll over into hours: 3725 = 62 * 60 + 5.
        QTest::newRow("over an hour") << 3725 << "62:05";
    }
    void minutesAndSeconds() {
        QFETCH(int, secs);
        QFETCH(QString, shown);
        QCOMPARE(mmss(secs), shown);
    }

    // The position is the index of the letter in question, in a text that already holds it: in
    // "Done. s" the s is at 6.
    void sentenceCapitals_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pos");
        QTest::addColumn<bool>("capital");
        QTest::newRow("first letter") << "h" << 0 << true;
        QTest::newRow("after a full stop") << "Done. s" << 6 << true;
        QTest::newRow("after a question and a line break") << "Ok?\nn" << 4 << true;
        // A line break is enough by itself, without a stop before it.
        QTest::newRow("at the start of a line") << "Fine\nsee" << 5 << true;
        QTest::newRow("after an exclamation and spaces") << "Yes!   w" << 7 << true;
        QTest::newRow("inside a word") << "Hello" << 1 << false;
        QTest::newRow("after a comma") << "Yes, s" << 5 << false;
        QTest::newRow("a full stop inside a number") << "3.5" << 2 << false;
        // Here a lower-case letter follows the stop directly, so only the missing blank can make
        // the answer false.
        QTest::newRow("no space after the stop") << "a.b" << 2 << false;
        // The same place as in "Done. s", but the letter is a capital already, so the answer is
        // false.
        QTest::newRow("already upper case") << "Done. S" << 6 << false;
        QTest::newRow("a digit first") << "5" << 0 << false;
        QTest::newRow("leading blanks") << "  a" << 2 << true;
    }
    void sentenceCapitals() {
        QFETCH(QString, text);
        QFETCH(int, pos);
        QFETCH(bool, capital);
        QCOMPARE(ComposerState::startsSentence(text, pos), capital);
    }

    void menuRowsInOrder_data() {
        QTest::addColumn<MenuRows>("rows");
        QTest::addColumn<QStringList>("labels");
        MenuRows all;
        // The starred flag is left out on purpose: it adds no row but turns "Star" into "Unstar"
        // in the same place.
        all.reactions = all.reply = all.copy = all.edit = all.forward = all.star = all.report = all.hide = all.takeBack = true;
        QTest::newRow("every row") << all
            << QStringList{"(reactions)", "Reply", "Copy", "Edit", "Forward", "Star", "Report", "Delete for me", "Delete for everyone"};
        MenuRows starred = all;
        starred.starred = true;
        starred.report = false;
        QTest::newRow("starred, mine") << starred
            << QStringList{"(reactions)", "Reply", "Copy", "Edit", "Forward", "Unstar", "Delete for me", "Delete for everyone"};
        // Flags not set here stay false; the empty MenuRows of the last row relies on this too.
        MenuRows left;
        left.copy = left.forward = left.star = left.report = left.hide = true;
        QTest::newRow("theirs in a left chat") << left
            << QStringList{"Copy", "Forward", "Star", "Report", "Delete for me"};
        QTest::newRow("nothing allowed") << MenuRows{} << QStringList{};
    }
    void menuRowsInOrder() {
        QFETCH(MenuRows, rows);
        QFETCH(QStringList, labels);
        const QVariantList items = menuItems(rows, {QStringLiteral("👍"), QStringLiteral("❤️")});
        QCOMPARE(labelsOf(items), labels);
        // The list always ends with an 8-pixel gap.
        QCOMPARE(items.last().toMap().value(QStringLiteral("gap")).toInt(), 8);
        // Every row's symbol is one the icon set draws (an unknown name draws nothing).
        QQmlEngine engine;
        registerQmlTypes();
        QQmlComponent iconSet(&engine, QUrl(QStringLiteral("qrc:/quel/qml/Icon.qml")));
        std::unique_ptr<QObject> icon(iconSet.create());
        QVERIFY2(icon, qPrintable(iconSet.errorString()));
        const QVariantMap drawn = icon->property("paths").toMap();
        for (const QVariant &v : items) {
            const QVariantMap m = v.toMap();
            const QString label = m.value(QStringLiteral("label")).toString();
            // A missing key reads as false and as an empty label, so the reactions row and the gap
            // pass as not dangerous.
            QCOMPARE(m.value(QStringLiteral("danger")).toBool(), label.startsWith(QStringLiteral("Delete")));
            if (!label.isEmpty()) QVERIFY2(drawn.contains(m.value(QStringLiteral("icon")).toString()), qPrintable(label));
        }
    }

    void reactionRowMarksMine() {
        MenuRows r;
        r.reactions = true;
        r.myReaction = QStringLiteral("❤️");
        // With only the reactions flag set, the first item is the reactions row, and the choices
        // must keep the order in which they were passed.
        const QVariantMap row = menuItems(r, {QStringLiteral("👍"), QStringLiteral("❤️")}).first().toMap();
        QCOMPARE(row.value(QStringLiteral("mine")).toString(), QStringLiteral("❤️"));
        QCOMPARE(row.value(QStringLiteral("reactions")).toStringList(), (QStringList{QStringLiteral("👍"), QStringLiteral("❤️")}));
    }

    void forwardNames_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        // A title is shown with its first letter raised; the rows below show that an empty one
        // falls back to a word for the kind.
        QTest::newRow("titled") << "tile crew" << "group" << "Tile crew";
        QTest::newRow("untitled group") << "" << "group" << "Group";
        QTest::newRow("untitled chat") << "" << "direct" << "Chat";
    }
    void forwardNames() {
        QFETCH(QString, title);
        QFETCH(QString, kind);
        QFETCH(QString, name);
        Chat c;
        c.id = QStringLiteral("c1");
        c.title = title;
        c.kind = kind;
        QCOMPARE(forwardName(c), name);
    }
};

// Sets up a QCoreApplication only, so the tests run without a display. The moc output is included
// after it because the class is declared in this source file.
QTEST_GUILESS_MAIN(ComposerRules)
#include "test_composer.moc"
