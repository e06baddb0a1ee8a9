// What counts as one emoji, the only thing a reaction may be.
#include "core/emoji.h"

#include <QTest>

using namespace quel;

// Checks isOneEmoji against a table of strings, each with the answer it must give. Qt Test fills
// the table through oneEmoji_data and calls oneEmoji once for each row, so a new case needs only a
// new row. The accepted rows show that one emoji may be many code points long; the refused ones
// include near misses made of the same parts.
class TestEmoji : public QObject {
    Q_OBJECT
private slots:
    void oneEmoji_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("one");
        // The reactions offered, and others.
        QTest::newRow("thumbs up") << QStringLiteral("\U0001F44D") << true;
        QTest::newRow("red heart with selector") << QStringLiteral("\u2764\uFE0F") << true;
        QTest::newRow("red heart bare") << QStringLiteral("\u2764") << true;
        QTest::newRow("tears of joy") << QStringLiteral("\U0001F602") << true;
        QTest::newRow("open mouth") << QStringLiteral("\U0001F62E") << true;
        QTest::newRow("crying") << QStringLiteral("\U0001F622") << true;
        QTest::newRow("folded hands") << QStringLiteral("\U0001F64F") << true;
        QTest::newRow("skin tone") << QStringLiteral("\U0001F44D\U0001F3FD") << true;
        // Four people joined by three U+200D: 7 code points, 11 UTF-16 units, one emoji. Length
        // alone cannot decide.
        QTest::newRow("family") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466") << true;
        QTest::newRow("flag") << QStringLiteral("\U0001F1EE\U0001F1F3") << true;
        QTest::newRow("tagged flag")
            << QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F") << true;
        QTest::newRow("keycap") << QStringLiteral("1\uFE0F\u20E3") << true;
        QTest::newRow("keycap without selector") << QStringLiteral("#\u20E3") << true;

        QTest::newRow("empty") << QString() << false;
        QTest::newRow("a letter") << "x" << false;
        // Unicode gives plain digits the Emoji property, so that property is not enough; a digit
        // counts only as part of a keycap.
        QTest::newRow("a digit") << "1" << false;
        QTest::newRow("a word") << "like" << false;
        QTest::newRow("two emoji") << QStringLiteral("\U0001F44D\U0001F44D") << false;
        QTest::newRow("emoji and a letter") << QStringLiteral("\U0001F44Da") << false;
        QTest::newRow("letter and an emoji") << QStringLiteral("a\U0001F44D") << false;
        QTest::newRow("one regional indicator") << QStringLiteral("\U0001F1EE") << false;
        // Regional indicators make a flag in pairs, so three are a flag and a leftover.
        QTest::newRow("three regional indicators") << QStringLiteral("\U0001F1EE\U0001F1F3\U0001F1EE") << false;
        // Combining marks join the character before them, so this whole string is one grapheme
        // cluster. Counting clusters would accept it.
        QTest::newRow("marks piled on an emoji") << QStringLiteral("\U0001F44D") + QStringLiteral("\u0301").repeated(50) << false;
        QTest::newRow("one mark on an emoji") << QStringLiteral("\U0001F44D\u0301") << false;
        QTest::newRow("override before") << QStringLiteral("\u202E\U0001F44D") << false;
        QTest::newRow("blank after") << QStringLiteral("\U0001F44D ") << false;
        QTest::newRow("10000 characters") << QString(10000, QLatin1Char('x')) << false;
        QTest::newRow("10000 emoji") << QStringLiteral("\U0001F44D").repeated(10000) << false;
        // The first half of the surrogate pair for U+1F44D, with no second half to complete it.
        QTest::newRow("lone surrogate") << QString(QChar(0xD83D)) << false;
        QTest::newRow("keycap with more") << QStringLiteral("1\uFE0F\u20E3\u20E3") << false;
    }
    void oneEmoji() {
        QFETCH(QString, text);
        QFETCH(bool, one);
        QCOMPARE(isOneEmoji(text), one);
    }
};

QTEST_GUILESS_MAIN(TestEmoji)
#include "test_emoji.moc"
