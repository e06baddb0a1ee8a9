/*
 * Checks the host's core helpers with plain values and no application object: the registry values
 * for the link scheme, UTF-16 to UTF-8 conversion, scaling of the window for a DPI, the one-time
 * showing of the window and the registering of facilities. The tests share no state, so they can
 * run in any order or singly. Where a slot has a partner ending in _data, Qt Test calls the
 * partner first and then runs the slot once for each row, which QFETCH reads by column name.
 */
#include "host/core/host_core.h"

#include <QTest>

#include <stdexcept>

using namespace quel::host;

namespace {
// Qt Test prints both sides of a failed QCOMPARE on QString, so UTF-16 results pass through here
// first. An empty string compares equal to QString(), which the checks for an empty valueName or
// data rely on.
QString q(const std::u16string &s) {
    return QString::fromStdU16String(s);
}
} // namespace

class TestHostCore : public QObject {
    Q_OBJECT
private slots:
    // Path and placeholder each need their own quotes: a blank, as in Program Files, would
    // otherwise split the path into several arguments, and the link put in place of %1 must arrive
    // as one.
    void linkCommandQuotesPathAndPlaceholder() {
        QCOMPARE(q(linkCommandText(u"C:\\Program Files\\Quelmo\\Quelmo.exe")),
                 QStringLiteral("\"C:\\Program Files\\Quelmo\\Quelmo.exe\" \"%1\""));
    }

    // The order of the values is checked too: both values of the scheme's own key come first, then
    // the command below it. An empty valueName stands for the key's default value.
    void schemeValuesAndSizes() {
        const std::u16string path = u"C:\\Q\\Quelmo.exe";
        const auto values = linkSchemeValues(path);
        QCOMPARE(values.size(), std::size_t(3));
        QCOMPARE(q(values[0].subKey), QStringLiteral("Software\\Classes\\corvante"));
        QCOMPARE(q(values[0].valueName), QString());
        QCOMPARE(q(values[0].data), QStringLiteral("URL:Quelmo"));
        // Sizes are in bytes and include the closing zero: URL:Quelmo has 10 characters, so (10 +
        // 1) * 2 = 22.
        QCOMPARE(values[0].byteSize, 22u);
        QCOMPARE(q(values[1].subKey), QStringLiteral("Software\\Classes\\corvante"));
        QCOMPARE(q(values[1].valueName), QStringLiteral("URL Protocol"));
        QCOMPARE(q(values[1].data), QString());
        // Empty data still has its closing zero: (0 + 1) * 2 = 2.
        QCOMPARE(values[1].byteSize, 2u);
        QCOMPARE(q(values[2].subKey), QStringLiteral("Software\\Classes\\corvante\\shell\\open\\command"));
        QCOMPARE(q(values[2].valueName), QString());
        QCOMPARE(q(values[2].data), QStringLiteral("\"C:\\Q\\Quelmo.exe\" \"%1\""));
        QCOMPARE(values[2].byteSize, 46u); // 22 characters and the zero, two bytes each
    }

    // Lengths 1 to 259 give values. An empty path, or one of 260 units or more, gives an empty
    // list, so nothing is registered for it.
    void schemeLeftAloneForPathsThatMayBeCut_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("registered");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("one") << 1 << true;
        QTest::newRow("259") << 259 << true;
        QTest::newRow("260") << 260 << false;
        QTest::newRow("300") << 300 << false;
    }
    void schemeLeftAloneForPathsThatMayBeCut() {
        QFETCH(int, length);
        QFETCH(bool, registered);
        const std::u16string path(std::size_t(length), u'a');
        QCOMPARE(linkSchemeValues(path).empty(), !registered);
    }

    void wideToUtf8_data() {
        QTest::addColumn<QString>("wide"); // "<null>" means no text at all
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("null") << QStringLiteral("<null>") << QByteArray();
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("ascii") << QStringLiteral("corvante://chat/42") << QByteArray("corvante://chat/42");
        QTest::newRow("two bytes") << QStringLiteral("\u00fc") << QByteArray("\xc3\xbc");
        QTest::newRow("three bytes") << QStringLiteral("\u0939\u093f") << QByteArray("\xe0\xa4\xb9\xe0\xa4\xbf");
        QTest::newRow("pair") << QString::fromUtf16(u"\U0001F600x") << QByteArray("\xf0\x9f\x98\x80x");
        // The literal is split before the c because a hex escape takes in every hex digit that
        // follows. An unpaired surrogate empties the whole result; the ab in front of it is not
        // kept and no replacement character appears.
        QTest::newRow("lone high") << QString::fromUtf16(u"ab\xD83D" "c") << QByteArray();
        QTest::newRow("lone high at end") << QString::fromUtf16(u"ab\xD83D") << QByteArray();
        QTest::newRow("lone low") << QString::fromUtf16(u"\xDE00" "ab") << QByteArray();
        QTest::newRow("reversed pair") << QString::fromUtf16(u"\xDE00\xD83D") << QByteArray();
    }
    void wideToUtf8() {
        QFETCH(QString, wide);
        QFETCH(QByteArray, utf8);
        const std::u16string text = wide.toStdU16String();
        // The slot has the same name as the function under test and hides it inside the class,
        // hence the qualified calls. A QString column cannot carry a null pointer, so the marker
        // text selects that case.
        const std::string out = wide == QStringLiteral("<null>") ? quel::host::wideToUtf8(nullptr)
                                                                : quel::host::wideToUtf8(text.c_str());
        QCOMPARE(QByteArray::fromStdString(out), utf8);
    }

    void wideToUtf8StopsAtTheLimit() {
        std::u16string text(40000, u'x');
        // At most 32767 UTF-16 units are read; the remaining 7233 of the 40000 are left out
        // without an error.
        QCOMPARE(quel::host::wideToUtf8(text.c_str()).size(), std::size_t(32767));
        // A pair cut by the limit leaves an unpaired surrogate: the whole text is dropped.
        text.assign(32766, u'x');
        // 32766 units and a pair make 32768, so the limit falls between the two halves of the
        // pair.
        text += u"\U0001F600";
        QCOMPARE(quel::host::wideToUtf8(text.c_str()), std::string());
        // A pair that fits is converted.
        text.assign(32765, u'x');
        text += u"\U0001F600";
        // 32765 + 2 units are exactly 32767. The pair becomes four UTF-8 bytes, so the result has
        // more bytes than the limit has units.
        QCOMPARE(quel::host::wideToUtf8(text.c_str()).size(), std::size_t(32765 + 4));
        // The text ends at its first zero unit.
        const char16_t withZero[] = u"ab\0cd";
        QCOMPARE(quel::host::wideToUtf8(withZero), std::string("ab"));
    }

    void geometryScalesAndTruncates_data() {
        QTest::addColumn<uint>("dpi");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // The factor is dpi / 96, so this row shows the logical geometry itself. Position and size
        // are scaled alike: at 102 the position 60, 40 gives 63.75 and 42.5, cut to 63 and 42.
        QTest::newRow("96") << 96u << 60 << 40 << 1100 << 760;
        QTest::newRow("120") << 120u << 75 << 50 << 1375 << 950;
        QTest::newRow("144") << 144u << 90 << 60 << 1650 << 1140;
        QTest::newRow("192") << 192u << 120 << 80 << 2200 << 1520;
        // 1100 * 1.0625 = 1168.75 and 760 * 1.0625 = 807.5: truncated, not rounded.
        QTest::newRow("102") << 102u << 63 << 42 << 1168 << 807;
        QTest::newRow("72") << 72u << 45 << 30 << 825 << 570;
    }
    void geometryScalesAndTruncates() {
        QFETCH(uint, dpi);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, width);
        QFETCH(int, height);
        QCOMPARE(scaleForDpi(kMainWindowLogical, dpi), (Geometry{x, y, width, height}));
    }

    // frameDrawn() answers true once, for the first frame after windowCreated(); the caller shows
    // the window on that answer. mayRaise() is true only from then until windowDestroyed(), so a
    // hidden window is not raised early.
    void windowShownOnceByTheFirstFrame() {
        FirstFrameShow s;
        QVERIFY(!s.frameDrawn()); // no window yet: nothing to show
        QVERIFY(!s.mayRaise());
        s.windowCreated();
        QCOMPARE(s.state(), FirstFrameShow::State::Hidden);
        QVERIFY(!s.mayRaise());
        QVERIFY(s.frameDrawn());
        QVERIFY(s.mayRaise());
        QVERIFY(!s.frameDrawn());
        QVERIFY(!s.frameDrawn());
        s.windowDestroyed();
        QVERIFY(!s.mayRaise());
        QVERIFY(!s.frameDrawn());
    }

    void facilitiesInFixedOrderAndFailuresLogged() {
        std::vector<std::string> calls;
        std::vector<std::string> log;
        // The first callback looks up a facility by name, the second takes log lines. An empty
        // function skips the facility without a call or a log line, as webrtc shows.
        const auto done = registerFacilities(
            [&](std::string_view name) -> RegisterFacility {
                if (name == "webrtc") return {}; // not offered on this platform
                // name is captured by value because the function is returned and run later, when a
                // reference to the parameter would dangle.
                return [&calls, name]() -> std::optional<std::string> {
                    calls.emplace_back(name);
                    // Three ways to fail: a returned text, a std::exception, whose what() is
                    // logged, and a thrown value of another type, which gets a fixed text. None of
                    // them stops the facilities that follow.
                    if (name == "file_dialogs") return std::string("no portal");
                    if (name == "speech") throw std::runtime_error("no recogniser");
                    if (name == "share") throw 42;
                    return std::nullopt;
                };
            },
            [&](const std::string &line) { log.push_back(line); });
        QCOMPARE(calls, (std::vector<std::string>{"audio_playback", "file_dialogs", "firebase_core", "secure_store",
                                                  "geolocation", "audio_recording", "share", "speech", "browser"}));
        QCOMPARE(done, (std::vector<std::string>{"audio_playback", "firebase_core", "secure_store", "geolocation",
                                                 "audio_recording", "browser"}));
        QCOMPARE(log, (std::vector<std::string>{
                          "quelmo: facility \"file_dialogs\" was not registered: no portal",
                          "quelmo: facility \"share\" was not registered: it could not be made",
                          "quelmo: facility \"speech\" was not registered: no recogniser",
                      }));
    }
};

QTEST_APPLESS_MAIN(TestHostCore)
#include "test_host_core.moc"
