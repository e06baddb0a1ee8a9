// The catalogue's and the group dialog's rules over catalogue entries: search
// and the B2B switch, grouping, grid and card sizes, activity and place lines,
// initials and count chips, links and a card's action, photo paths, the
// dialog's keyword classes, palettes and tile sizes.
#include "sites/catalogue_rules.h"

#include <QJsonDocument>
#include <QTest>

using namespace quel;

namespace {

// Parses a fixture written as a JSON object. A syntax error ends the run through qFatal, since the
// empty object left otherwise could match rows that expect defaults, such as "Service" for an
// entry without a name.
QJsonObject O(const char *json)
{
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray(json), &e);
    if (e.error != QJsonParseError::NoError) qFatal("bad fixture %s: %s", json, qPrintable(e.errorString()));
    return d.object();
}

// Reduces entries to their names so that a filtered or grouped list compares in one step, order
// included. An entry without a name adds an empty string, so it still counts.
QStringList names(const QList<QJsonObject> &list)
{
    QStringList out;
    for (const QJsonObject &o : list) out << o.value("name").toString();
    return out;
}

} // namespace

// Each slot ending in _data fills a table, and Qt Test runs the slot of the same name once per
// row, matching QFETCH names to column names. Entries are written as JSON text and go through O,
// and no state passes between slots.
class TestCatalogueRules : public QObject {
    Q_OBJECT
private slots:
    void shown_data()
    {
        QTest::addColumn<bool>("b2bOff");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all, in the service's order") << false << "" << QStringList{"Zari work", "Blouse", "Bulk cloth", "Tax filing"};
        // The switch drops the rate "b2b" as spelt: Bulk cloth goes, while Tax filing with "B2B"
        // stays.
        QTest::newRow("b2b off") << true << "" << QStringList{"Zari work", "Blouse", "Tax filing"};
        // The query is trimmed and its case ignored, so it finds both "Meera Designs" and "meera
        // designs".
        QTest::newRow("provider in any case, blanks around") << false << "  MEERA " << QStringList{"Zari work", "Blouse"};
        QTest::newRow("place") << false << "jaipur" << QStringList{"Bulk cloth"};
        QTest::newRow("description") << false << "gst" << QStringList{"Tax filing"};
        QTest::newRow("category") << false << "tailor" << QStringList{"Blouse"};
        // An entry must pass both the switch and the query: the word matches just the cloth, which
        // the switch has removed.
        QTest::newRow("b2b off and a b2b word") << true << "bulk" << QStringList{};
        // The search runs over the fields joined into one text. "Zari work" and "Meera Designs"
        // give "zari work meera designs", where the query spans the seam.
        QTest::newRow("fields join with one blank") << false << "work meera" << QStringList{"Zari work"};
    }
    void shown()
    {
        QFETCH(bool, b2bOff);
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        const QList<QJsonObject> catalogue = {
            O(R"({"name":"Zari work","providedBy":"Meera Designs"})"),
            O(R"({"name":"Blouse","providedBy":"meera designs","category":"Tailoring","rate":"b2c"})"),
            O(R"({"name":"Bulk cloth","providedBy":"Anil Mills","location":"Jaipur","rate":"b2b"})"),
            O(R"({"name":"Tax filing","description":"GST returns","rate":"B2B"})"),
        };
        QCOMPARE(names(catalogueShown(catalogue, b2bOff, query)), shown);
    }

    void grouping()
    {
        // A, absent, A, "null", B: [A, A], [absent], ["null"], [B].
        const QList<QJsonObject> entries = {
            O(R"({"name":"1","group":"A"})"), O(R"({"name":"2"})"), O(R"({"name":"3","group":"A"})"),
            O(R"({"name":"4","group":"null"})"), O(R"({"name":"5","group":"B"})"), O(R"({"name":"6","group":7})"),
            O(R"({"name":"7","group":"7"})"), O(R"({"name":"8","group":""})"), O(R"({"name":"9","group":null})"),
        };
        // Groups come in the order of their first entry, so 3 joins 1 ahead of 2. The number 7 and
        // the text "7" make the same key. Entries 2, 8 and 9 (absent, empty and null) each stand
        // alone; merging them would show unrelated services as one group.
        const QList<CatGroup> groups = groupsOf(entries);
        QStringList got;
        for (const CatGroup &g : groups) got << names(g).join(QLatin1Char('+'));
        QCOMPARE(got, (QStringList{"1+3", "2", "4", "5", "6+7", "8", "9"}));
    }

    // The widths fit gaps of 10 between columns, with the share cut to a whole number: (900 - 3 *
    // 10) / 4 = 217.5 gives 217, and (599 - 10) / 2 = 294.5 gives 294. The pairs 599/600 and
    // 899/900 hold the exact steps to three and four columns.
    void grid_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("cardWidth");
        QTest::addColumn<double>("cardHeight");
        QTest::newRow("899") << 899.0 << 1.0 << 3 << 293 << 256.0;
        QTest::newRow("900") << 900.0 << 1.0 << 4 << 217 << 256.0;
        QTest::newRow("599") << 599.0 << 1.0 << 2 << 294 << 256.0;
        QTest::newRow("600") << 600.0 << 1.0 << 3 << 193 << 256.0;
        // Text scale changes the height alone: columns and card width equal those of the row
        // above.
        QTest::newRow("large text") << 600.0 << 1.5 << 3 << 193 << 351.0;
        // The width is smaller than one gap, so the share would be (4 - 10) / 2 = -3; the card is
        // held at 1 instead.
        QTest::newRow("tiny") << 4.0 << 1.0 << 2 << 1 << 256.0;
    }
    void grid()
    {
        QFETCH(double, width);
        QFETCH(double, scale);
        QFETCH(int, columns);
        QFETCH(int, cardWidth);
        QFETCH(double, cardHeight);
        const CardGrid g = cardGrid(width, scale);
        QCOMPARE(g.columns, columns);
        QCOMPARE(g.cardWidth, cardWidth);
        QCOMPARE(g.cardHeight, cardHeight);
    }

    // Too little room still gives one row, and plenty of room gives no third. The step to two rows
    // lies above 77 and at or below 80.
    void groupRowsFit()
    {
        QCOMPARE(groupRows(80), 2);
        QCOMPARE(groupRows(77), 1);
        QCOMPARE(groupRows(10), 1);
        QCOMPARE(groupRows(400), 2);
    }

    void activity_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        const int day = 86400;
        auto ago = [](qint64 s) { return QStringLiteral("{\"activeAgo\":%1}").arg(s); };
        // A true online member wins over activeAgo, but it must be the JSON value true; the text
        // "true" in the next row counts as offline.
        QTest::newRow("online") << R"({"online":true,"activeAgo":99999})" << "Online";
        QTest::newRow("online as text") << R"({"online":"true"})" << "Offline";
        QTest::newRow("no number") << R"({"activeAgo":"60"})" << "Offline";
        // Whole minutes would be 0 here, so the count is raised to 1.
        QTest::newRow("30 s") << ago(30) << "Active 1 min ago";
        QTest::newRow("60 s") << ago(60) << "Active 1 min ago";
        QTest::newRow("59 min") << ago(59 * 60) << "Active 59 min ago";
        QTest::newRow("1 h") << ago(3600) << "Active 1 h ago";
        QTest::newRow("1 day") << ago(day) << "Active yesterday";
        QTest::newRow("2 days") << ago(2 * day) << "Active 2 days ago";
        QTest::newRow("30 days") << ago(30 * day) << "Active 30 days ago";
        // The steps fit an average month of about 30.44 days and a year of 365.25. 60 / 30.44 =
        // 1.97 gives 1 month and 61 / 30.44 = 2.004 gives 2; 365 days are 11.99 months and still
        // short of a year, and 731 / 365.25 = 2.001 gives 2 years.
        QTest::newRow("31 days") << ago(31 * day) << "Active 1 month ago";
        QTest::newRow("60 days") << ago(60 * day) << "Active 1 month ago";
        QTest::newRow("61 days") << ago(61 * day) << "Active 2 months ago";
        QTest::newRow("365 days") << ago(365 * day) << "Active 11 months ago";
        QTest::newRow("366 days") << ago(366 * day) << "Active 1 year ago";
        QTest::newRow("731 days") << ago(731 * day) << "Active 2 years ago";
        // Hours are cut, not rounded: 7199.9 / 3600 is just under 2 and shows as 1.
        QTest::newRow("fraction") << R"({"activeAgo":7199.9})" << "Active 1 h ago";
    }
    void activity()
    {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        QCOMPARE(actText(O(entry.toUtf8())), text);
    }

    void facts()
    {
        // A distance of 0 is a known distance, not a missing one, and shows as under 1 km; larger
        // ones lose their fraction, as 12.7 does below.
        QCOMPARE(whereText(O(R"({"location":" Jaipur ","distanceKm":0})")), QStringLiteral("Jaipur  ·  <1 km"));
        QCOMPARE(whereText(O(R"({"location":"Jaipur","distanceKm":12.7})")), QStringLiteral("Jaipur  ·  12 km"));
        QCOMPARE(whereText(O(R"({"location":"Jaipur","distanceKm":"3"})")), QStringLiteral("Jaipur"));
        // The distance is an addition to the place, so without a place nothing shows. The text
        // "null" in the next check counts as no place.
        QCOMPARE(whereText(O(R"({"distanceKm":3})")), QString());
        QCOMPARE(whereText(O(R"({"location":"null","distanceKm":3})")), QString());

        // The letters come from the first and the last word, passing over the middle one. A single
        // word gives one letter, and blanks alone give a question mark.
        QCOMPARE(initials(QStringLiteral("  meera   designs house ")), QStringLiteral("MH"));
        QCOMPARE(initials(QStringLiteral("asha")), QStringLiteral("A"));
        QCOMPARE(initials(QStringLiteral("   ")), QStringLiteral("?"));
        // One code point is taken per word, so the vowel sign after the second word's first letter
        // stays out.
        QCOMPARE(initials(QStringLiteral("राम सिंह")), QStringLiteral("रस"));
        // The emoji takes two QChar units; taking the first unit alone would leave half a
        // character.
        QCOMPARE(initials(QStringLiteral("😀 shop")), QStringLiteral("😀S"));

        // A count of 0 still earns a chip, just not a green one. 12.9 is cut to 12, and a count
        // given as text yields no chip.
        QCOMPARE(doneChip(O(R"({"doneCount":0})"))->text, QStringLiteral("✓ 0 done"));
        QVERIFY(!doneChip(O(R"({"doneCount":0})"))->green);
        QVERIFY(doneChip(O(R"({"doneCount":12.9})"))->green);
        QCOMPARE(doneChip(O(R"({"doneCount":12.9})"))->text, QStringLiteral("✓ 12 done"));
        QVERIFY(!doneChip(O(R"({"doneCount":"4"})")));
        QCOMPARE(*totalChip(O(R"({"totalCount":40})")), QStringLiteral("Total 40"));
        QVERIFY(!totalChip(O(R"({})")));

        QCOMPARE(serviceNameOf(O(R"({})")), QStringLiteral("Service"));
        QCOMPARE(serviceNameOf(O(R"({"name":"blouse stitching"})")), QStringLiteral("Blouse stitching"));
        QCOMPARE(providerOf(O(R"({"providedBy":"  meera "})")), QStringLiteral("Meera"));
        QCOMPARE(categoryOf(O(R"({"category":"null"})")), QString());
    }

    void links_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("go");
        // The enum values travel as int, which Qt Test can store and print without registering
        // CardGo as a metatype.
        const int form = int(CardGo::form), open = int(CardGo::open), nothing = int(CardGo::nothing);
        // A link to the entry's own site carries the id in the s parameter. In the fixture \/ is
        // JSON's escape for a plain slash.
        QTest::newRow("own site") << R"({"id":5,"site":"https:\/\/meera.example"})" << "https://meera.example/?s=5"
                                  << "Visit website" << open;
        QTest::newRow("own site, no id") << R"({"site":"https:\/\/meera-2.example"})" << "https://meera-2.example/?s="
                                         << "Visit website" << open;
        // An address over http, or with capitals in its host as in the next row, does not count as
        // an own site, so the link falls back to the maker's page.
        QTest::newRow("site not https") << R"({"id":5,"site":"http:\/\/meera.example"})" << "https://maker.example/s/5"
                                        << "Open form" << form;
        QTest::newRow("site in capitals") << R"({"id":5,"site":"https:\/\/Meera.example"})" << "https://maker.example/s/5"
                                          << "Open form" << form;
        QTest::newRow("info only") << R"({"id":"a b","infoOnly":true})" << "https://maker.example/s/a%20b" << "View details"
                                   << open;
        // The button still offers the form, but with no id the action is to open the address
        // instead.
        QTest::newRow("no id") << R"({"name":"x"})" << "https://maker.example/s/" << "Open form" << open;
        // The slash, question mark and hash are percent-encoded. Left bare, they would split the
        // path or start a query or fragment, and "../" would climb out of /s/.
        QTest::newRow("id cannot leave its segment") << R"({"id":"../x?y#z","infoOnly":true})"
                                                     << "https://maker.example/s/..%2Fx%3Fy%23z" << "View details" << open;
    }
    void links()
    {
        QFETCH(QString, entry);
        QFETCH(QString, link);
        QFETCH(QString, button);
        QFETCH(int, go);
        const QJsonObject e = O(entry.toUtf8());
        // The page address has the path /x, which appears in none of the expected links: the
        // maker's links are built on its origin.
        QCOMPARE(svcLink(e, QStringLiteral("https://maker.example/x")), link);
        QCOMPARE(cardButton(e), button);
        QCOMPARE(int(cardGo(e, link)), go);
        // Without the page's site address there is no page of the maker's site to go to.
        if (!hasSite(e)) {
            QCOMPARE(svcLink(e, QString()), QString());
            // Rows that expect the form are passed over; the other rows without an own site must
            // do nothing once the link is empty.
            if (go != int(CardGo::form)) QCOMPARE(int(cardGo(e, QString())), int(CardGo::nothing));
        }
    }

    void photos()
    {
        // The accepted path ends in 24 lower-case hex digits. Capitals, a further segment or a
        // host in front each make the result empty, so such a photo yields no path at all.
        QCOMPARE(photoPath(O(R"({"photo":"/api/profile/photo/0123456789abcdef01234567"})")),
                 QStringLiteral("/api/profile/photo/0123456789abcdef01234567"));
        QCOMPARE(photoPath(O(R"({"photo":"/api/profile/photo/0123456789ABCDEF01234567"})")), QString());
        QCOMPARE(photoPath(O(R"({"photo":"/api/profile/photo/0123456789abcdef01234567/x"})")), QString());
        QCOMPARE(photoPath(O(R"({"photo":"https:\/\/elsewhere.example/api/profile/photo/0123456789abcdef01234567"})")), QString());
        QCOMPARE(photoPath(O(R"({})")), QString());
    }

    void classes_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("cls");
        const int cert = int(TileClass::certificate), id = int(TileClass::identity), plain = int(TileClass::plain);
        QTest::newRow("income certificate") << R"({"name":"Income certificate"})" << cert;
        QTest::newRow("ration card") << R"({"name":"Ration card update"})" << id;
        QTest::newRow("pan alone") << R"({"name":"New PAN"})" << id;
        // "Company" contains the letters pan, so that keyword has to match as a whole word.
        QTest::newRow("pan inside a word") << R"({"name":"Company formation"})" << plain;
        QTest::newRow("identity in the description") << R"({"name":"Help desk","description":"Voter ID help"})" << id;
        // The name alone would make this an identity tile; the description turns it into a
        // certificate, so both fields are read before the class is chosen.
        QTest::newRow("certificate outranks identity") << R"({"name":"Aadhaar","description":"caste proof"})" << cert;
        QTest::newRow("plain") << R"({"name":"Blouse stitching"})" << plain;
        QTest::newRow("nothing") << R"({})" << plain;
    }
    void classes()
    {
        QFETCH(QString, entry);
        QFETCH(int, cls);
        QCOMPARE(int(tileClass(O(entry.toUtf8()))), cls);
    }

    // For plain tiles index 0 takes the palette passed in, here 3, and later ones follow (index +
    // 1) % 5: index 3 gives 4 and index 4 wraps to 0. The identity tile at index 0 gives 2
    // although 4 is passed, so its class comes before that rule.
    void palettes()
    {
        QList<int> got;
        for (int i = 0; i < 6; ++i) got << tilePalette(TileClass::plain, i, 3);
        QCOMPARE(got, (QList<int>{3, 2, 3, 4, 0, 1}));
        QCOMPARE(tilePalette(TileClass::certificate, 2, 0), 3);
        QCOMPARE(tilePalette(TileClass::identity, 0, 4), 2);
        // Palettes are chosen by position, so reordering the table would change colours without
        // changing the indexes above; this pins one entry.
        QCOMPARE(qRed(kCardPalettes[3].accent), 0xD6);
    }

    // The widths fit 28 of side room and gaps of 12, cut to whole numbers: (1000 - 28 - 36) / 4 =
    // 234. The height is 1.32 times the width, 234 * 1.32 = 308.88, but not under 280: a tile of
    // 180 would reach just 237.6.
    void tiles_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("tile");
        QTest::addColumn<double>("height");
        QTest::newRow("1000") << 1000.0 << 4 << 234 << 308.88;
        QTest::newRow("500") << 500.0 << 2 << 230 << 303.6;
        QTest::newRow("400") << 400.0 << 2 << 180 << 280.0;
        QTest::newRow("600") << 600.0 << 3 << 182 << 280.0;
        QTest::newRow("tiny") << 10.0 << 2 << 1 << 280.0;
    }
    void tiles()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(int, tile);
        QFETCH(double, height);
        const TileGrid g = tileGrid(width);
        QCOMPARE(g.columns, columns);
        QCOMPARE(g.tileWidth, tile);
        // The height is a product of doubles, so it is compared with a relative tolerance, not bit
        // by bit.
        QVERIFY(qFuzzyCompare(g.tileHeight, height));
    }
};

QTEST_GUILESS_MAIN(TestCatalogueRules)
#include "test_catalogue_rules.moc"
