// The pure rules of the sites list and the site page: preview lines, badges,
// marks, hosts and the maker-hosted test, how pages of notes join what the page
// holds and which are new, the refresh timer's gate, the back steps and the
// texts of an empty list.
#include "sites/site_rules.h"

#include <QTest>

using namespace quel;

namespace {

// Sets just the fields the rules under test read; the rest keep their defaults.
SiteItem item(const QString &id, const QString &kind = QStringLiteral("note"), const QString &title = {},
              const QString &body = {}) {
    SiteItem i;
    i.id = id;
    i.kind = kind;
    i.title = title;
    i.body = body;
    return i;
}

// Builds feed items from short codes, so the tables below can show a whole page in one line.
QList<SiteItem> items(const QStringList &codes) {
    // "5" is a note with id 5; "5m" a message from the website; "5o" my own.
    QList<SiteItem> out;
    for (QString s : codes) {
        QString kind = QStringLiteral("note");
        if (s.endsWith(QLatin1Char('m'))) kind = QStringLiteral("in");
        if (s.endsWith(QLatin1Char('o'))) kind = QStringLiteral("out");
        // The suffix is cut off only when it was a mark, so "5m" has the id "5" and a plain "5"
        // stays whole. An id that itself ends in m or o cannot be written this way.
        if (kind != QLatin1String("note")) s.chop(1);
        out << item(s, kind);
    }
    return out;
}

QStringList idsOf(const QList<SiteItem> &list) {
    QStringList out;
    for (const SiteItem &i : list) out << i.id;
    return out;
}

// A QSet has no fixed order, so it is compared as a sorted list. The order is by text, which is
// fine as long as the expected side is sorted the same way.
QStringList sorted(const QSet<QString> &set) {
    QStringList out(set.begin(), set.end());
    out.sort();
    return out;
}

} // namespace

// Most rules have a table in a slot ending in _data and a test of the same name that runs once per
// row. The names and types in QFETCH must match the columns. Some slots share a name with the
// function they test, so those calls need the quel:: prefix, and the helper is called as ::items.
class TestSiteRules : public QObject {
    Q_OBJECT

private slots:
    void lineOf_data() {
        QTest::addColumn<bool>("has");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("line");
        QTest::newRow("no last item") << false << "" << "" << "" << "Nothing yet";
        QTest::newRow("note with a title") << true << "note" << "Order paid" << "₹499 received" << "Order paid: ₹499 received";
        QTest::newRow("note without a title") << true << "note" << "" << "Ready" << "Ready";
        QTest::newRow("my own message") << true << "out" << "" << "On my way" << "You: On my way";
        QTest::newRow("my own with a title shows no title") << true << "out" << "T" << "b" << "You: b";
        // A title is shown for notes alone; a message in either direction drops it, and just the
        // user's own gets "You: ".
        QTest::newRow("the website's message shows no title") << true << "in" << "T" << "b" << "b";
        // The pair \r\n becomes one blank, not two, and the title is cleaned in the same way as
        // the body.
        QTest::newRow("line breaks become blanks") << true << "note" << "A\nB" << "one\ntwo\r\nthree\rfour" << "A B: one two three four";
        QTest::newRow("raw text, no note rules") << true << "note" << "" << "/api/x.png" << "/api/x.png";
    }
    void lineOf() {
        QFETCH(bool, has);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, line);
        std::optional<SiteItem> last;
        // Without this, last stays empty, which is the case of a site that has sent nothing yet.
        if (has) last = item(QStringLiteral("1"), kind, title, body);
        QCOMPARE(siteLineOf(last), line);
    }

    void badge_data() {
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<QString>("badge");
        QTest::newRow("none") << qint64(0) << "";
        // A count below zero is treated like zero, so no badge with a minus sign can appear.
        QTest::newRow("negative") << qint64(-3) << "";
        QTest::newRow("one") << qint64(1) << "1";
        QTest::newRow("99") << qint64(99) << "99";
        // 99 is the last number shown as it is; from 100 on the badge stays at "99+", so its width
        // is bounded.
        QTest::newRow("100") << qint64(100) << "99+";
        QTest::newRow("huge") << qint64(123456789) << "99+";
    }
    void badge() {
        QFETCH(qint64, unread);
        QFETCH(QString, badge);
        QCOMPARE(siteBadge(unread), badge);
    }

    void mark_data() {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("letter");
        // The sum over no characters is 0, so an empty slug takes the first pair of colours.
        QTest::newRow("empty slug") << "" << "Shop" << 0 << "S";
        QTest::newRow("a") << "a" << "apna bazaar" << (97 % 5) << "A";
        // The index is the sum of the slug's characters modulo 5. Here the sum is 961, which gives
        // 1, the second pair of colours.
        QTest::newRow("brovenhal") << "brovenhal" << "Brovenhal" << ((98 + 114 + 111 + 118 + 101 + 110 + 104 + 97 + 108) % 5) << "B";
        QTest::newRow("blank name") << "x" << "   " << (120 % 5) << "?";
        // The no-break space counts as a blank too, so the letter is the first visible one, in
        // capitals.
        QTest::newRow("trimmed first") << "x" << "\u00a0 zed" << (120 % 5) << "Z";
        // This character takes two UTF-16 units; taking just the first unit would leave half a
        // character.
        QTest::newRow("emoji stays whole") << "x" << QString::fromUtf8("🍬 Sweets") << (120 % 5) << QString::fromUtf8("🍬");
        // The sum runs over UTF-16 units, not whole characters: 55357 + 56832 = 112189, which
        // gives 4. Summing code points could pick another pair of colours for the same slug.
        QTest::newRow("UTF-16 units summed") << QString::fromUtf8("😀") << "q" << ((0xD83D + 0xDE00) % 5) << "Q";
    }
    void mark() {
        QFETCH(QString, slug);
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(QString, letter);
        QCOMPARE(siteMarkIndex(slug), index);
        const SiteMarkLook look = siteMarkOf(slug, name);
        QCOMPARE(look.letter, letter);
        // The two arrays are read with the same index, so their order matters: entry n of one
        // belongs with entry n of the other.
        static const QRgb firsts[5] = {0xFF00A884, 0xFF8B5CF6, 0xFF0EA5E9, 0xFFF97316, 0xFFEC4899};
        static const QRgb seconds[5] = {0xFF34D399, 0xFFC084FC, 0xFF38BDF8, 0xFFFBBF24, 0xFFF472B6};
        QCOMPARE(look.first.rgba(), firsts[index]);
        QCOMPARE(look.second.rgba(), seconds[index]);
        // Two sites with one slug look alike.
        QCOMPARE(siteMarkOf(slug, QStringLiteral("other")).first, look.first);
    }

    void host_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("no path") << "https://shop.example" << "shop.example";
        QTest::newRow("path") << "https://shop.example/a/b" << "shop.example";
        QTest::newRow("port") << "https://shop.example:8443/x" << "shop.example";
        // What stands before the @ is a user name, not the host. Reading it as the host would show
        // a name the address does not lead to.
        QTest::newRow("user part") << "https://brovenhal.example@evil.example/" << "evil.example";
        // The host ends at the question mark even though a slash comes later, so cutting at the
        // first slash would be wrong.
        QTest::newRow("query before a slash") << "https://shop.example?x=/y" << "shop.example";
        QTest::newRow("fragment") << "https://shop.example#top" << "shop.example";
        QTest::newRow("scheme in capitals") << "HTTPS://Shop.Example/x" << "shop.example";
        QTest::newRow("plain http") << "http://shop.example" << "shop.example";
        // An address typed without a scheme still yields its host instead of an empty text.
        QTest::newRow("no scheme") << "shop.example/x" << "shop.example";
        QTest::newRow("blanks around") << "  https://shop.example  " << "shop.example";
        // A blank inside the host makes the address unusable, and the result is empty rather than
        // a part of it.
        QTest::newRow("not an address") << "https://exa mple.com" << "";
    }
    void host() {
        QFETCH(QString, address);
        QFETCH(QString, host);
        QCOMPARE(siteHost(address), host);
    }

    // The maker-hosted test: the slug in any case, or the address's host is the
    // maker's or a subdomain of it (a plain suffix, a query or a fragment is not).
    void brovenhal_data() {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("hosted");
        // A matching slug decides on its own; the address is then of no account, even when it
        // leads elsewhere.
        QTest::newRow("slug in capitals, any address") << "BROVENHAL" << "https://elsewhere.example" << true;
        QTest::newRow("slug in mixed case, no address") << "BrOvEnHaL" << "" << true;
        QTest::newRow("no address, other slug") << "shop" << "" << false;
        QTest::newRow("the maker's host") << "shop" << "https://brovenhal.example/shop" << true;
        QTest::newRow("a subdomain") << "shop" << "https://shop.brovenhal.example" << true;
        QTest::newRow("host in capitals") << "shop" << "https://SHOP.Brovenhal.Example" << true;
        QTest::newRow("with a port") << "shop" << "https://brovenhal.example:8443" << true;
        // The host ends with the maker's name but has no dot before it, so a bare endsWith test
        // would wrongly accept it.
        QTest::newRow("a plain suffix is not") << "shop" << "https://evilbrovenhal.example" << false;
        QTest::newRow("the host elsewhere") << "shop" << "https://brovenhal.example.evil.com" << false;
        QTest::newRow("in the query is not") << "shop" << "https://evil.example/?brovenhal.example" << false;
        QTest::newRow("in the fragment is not") << "shop" << "https://evil.example#brovenhal.example" << false;
        QTest::newRow("in the user part is not") << "shop" << "https://brovenhal.example@evil.example" << false;
        // The reverse case: the maker's host ends with this one, which does not make it a
        // subdomain.
        QTest::newRow("shorter host") << "shop" << "https://example" << false;
    }
    void brovenhal() {
        QFETCH(QString, slug);
        QFETCH(QString, url);
        QFETCH(bool, hosted);
        Site s;
        s.slug = slug;
        s.url = url;
        // The maker's address is passed in, so the rule is tested against a host chosen here.
        QCOMPARE(isBrovenhal(s, QStringLiteral("https://brovenhal.example")), hosted);
    }

    void brovenhalSitePicksTheFirst() {
        const QString maker = QStringLiteral("https://brovenhal.example");
        QVERIFY(!brovenhalSite({}, maker));
        Site other, first, second;
        other.id = QStringLiteral("1");
        other.url = QStringLiteral("https://shop.example");
        // This one matches by its slug and the next by its subdomain. Swapping them below shows
        // that the order of the list decides, not the kind of match.
        first.id = QStringLiteral("2");
        first.slug = QStringLiteral("brovenhal");
        second.id = QStringLiteral("3");
        second.url = QStringLiteral("https://a.brovenhal.example");
        QCOMPARE(brovenhalSite({other, first, second}, maker)->id, QStringLiteral("2"));
        QCOMPARE(brovenhalSite({other, second, first}, maker)->id, QStringLiteral("3"));
        QVERIFY(!brovenhalSite({other}, maker));
    }

    void itemNumber_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<qint64>("number");
        QTest::newRow("number") << "42" << qint64(42);
        QTest::newRow("negative") << "-7" << qint64(-7);
        // Text that is not a whole number gives 0 instead of an error, so 0 cannot be told apart
        // from a real id "0".
        QTest::newRow("not a number") << "i42" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("fraction") << "4.5" << qint64(0);
        // Twenty nines exceed the largest qint64, about 9.22 × 10^18; the result is 0, not a
        // wrapped or clipped number.
        QTest::newRow("past 64 bits") << "99999999999999999999" << qint64(0);
    }
    void itemNumber() {
        QFETCH(QString, id);
        QFETCH(qint64, number);
        QCOMPARE(quel::itemNumber(id), number);
    }

    // The newest page joins what the page holds.
    void mergeNewest_data() {
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<bool>("heldMore");
        QTest::addColumn<QStringList>("heldNew");
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<bool>("pageMore");
        QTest::addColumn<qint64>("unreadAtOpen");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("more");
        QTest::addColumn<QStringList>("fresh");
        // Counting back from the newest: 7, 6, then 5 is the user's own message and is passed
        // over, then 4. That makes 3 new notes.
        QTest::newRow("first load, 3 unread of 5 notes and 2 messages")
            << QStringList() << false << QStringList() << QStringList{"1", "2m", "3", "4", "5o", "6", "7"} << true
            << qint64(3) << QStringList{"1", "2", "3", "4", "5", "6", "7"} << true << QStringList{"4", "6", "7"};
        // With 9 unread but two notes on the page, both are new and the count simply runs out of
        // notes; the message is not marked.
        QTest::newRow("first load, more unread than notes")
            << QStringList() << false << QStringList() << QStringList{"1", "2m", "3"} << false << qint64(9)
            << QStringList{"1", "2", "3"} << false << QStringList{"1", "3"};
        QTest::newRow("first load, nothing unread")
            << QStringList() << false << QStringList() << QStringList{"1", "2"} << true << qint64(0)
            << QStringList{"1", "2"} << true << QStringList();
        // An empty first page still takes its "more" from the answer.
        QTest::newRow("first load, empty")
            << QStringList() << false << QStringList() << QStringList() << true << qint64(2) << QStringList() << true << QStringList();
        // Held items older than the page's first, 1 and 2, stay in front of the page. 4 keeps its
        // mark and 5 gets one although it is a message. "More" stays true, because the newest page
        // says nothing about what lies before item 1.
        QTest::newRow("reload brings one new item; older pages stay; more kept")
            << QStringList{"1", "2", "3", "4"} << true << QStringList{"4"} << QStringList{"3", "4", "5m"} << false << qint64(1)
            << QStringList{"1", "2", "3", "4", "5"} << true << QStringList{"4", "5"};
        // The unread count at opening is for the first load; here it is 5, yet items already held
        // do not become new.
        QTest::newRow("reload of the same page adds nothing")
            << QStringList{"1", "2"} << false << QStringList() << QStringList{"1", "2"} << false << qint64(5)
            << QStringList{"1", "2"} << false << QStringList();
        QTest::newRow("reload with an empty page keeps everything")
            << QStringList{"1", "2"} << true << QStringList() << QStringList() << false << qint64(0)
            << QStringList{"1", "2"} << true << QStringList();
        // Such ids all count as 0, so none is older than the page's first and the held ones give
        // way to the page. c was held before and is not new; d is.
        QTest::newRow("ids that are not numbers keep nothing held")
            << QStringList{"a", "b", "c"} << true << QStringList() << QStringList{"c", "d"} << false << qint64(0)
            << QStringList{"c", "d"} << true << QStringList{"d"};
    }
    void mergeNewest() {
        QFETCH(QStringList, held);
        QFETCH(bool, heldMore);
        QFETCH(QStringList, heldNew);
        QFETCH(QStringList, page);
        QFETCH(bool, pageMore);
        QFETCH(qint64, unreadAtOpen);
        QFETCH(QStringList, items);
        QFETCH(bool, more);
        QFETCH(QStringList, fresh);
        FeedHeld h{::items(held), heldMore, QSet<QString>(heldNew.begin(), heldNew.end())};
        // Changes h in place, so the checks below read the result from the same object.
        quel::mergeNewest(h, ::items(page), pageMore, unreadAtOpen);
        QCOMPARE(idsOf(h.items), items);
        QCOMPARE(h.more, more);
        // Sorted as text like the set, since the rows list ids in reading order and "10" would
        // sort before "9".
        fresh.sort();
        QCOMPARE(sorted(h.newIds), fresh);
    }

    // An older page joins only where it was asked for, without repeats.
    void joinOlder_data() {
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<bool>("pageMore");
        QTest::addColumn<bool>("joined");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("more");
        // The page was asked for before "5" and "5" is still the oldest held, so 3 and 4 fit
        // directly in front.
        QTest::newRow("joins in front") << QStringList{"5", "6"} << "5" << QStringList{"3", "4"} << true << true
                                        << QStringList{"3", "4", "5", "6"} << true;
        // 4 and 5 are held already, so 3 is the one item added, and no id appears twice.
        QTest::newRow("items held already are dropped") << QStringList{"4", "5", "6"} << "4" << QStringList{"3", "4", "5"}
                                                         << true << true << QStringList{"3", "4", "5", "6"} << true;
        // The page was asked for before 5, but the oldest held is now 40. Joining would put 4 next
        // to 40 and hide whatever lies between, so the page is refused and nothing changes.
        QTest::newRow("a reload dropped the oldest: a gap, not joined")
            << QStringList{"40", "41"} << "5" << QStringList{"3", "4"} << true << false << QStringList{"40", "41"} << false;
        QTest::newRow("nothing held") << QStringList() << "5" << QStringList{"3"} << true << false << QStringList() << false;
        QTest::newRow("the last older page") << QStringList{"5"} << "5" << QStringList{"1"} << false << true
                                             << QStringList{"1", "5"} << false;
    }
    void joinOlder() {
        QFETCH(QStringList, held);
        QFETCH(QString, before);
        QFETCH(QStringList, page);
        QFETCH(bool, pageMore);
        QFETCH(bool, joined);
        QFETCH(QStringList, items);
        QFETCH(bool, more);
        // Starts with "more" false, so a true result must have come from the page, and a refused
        // page must leave it false.
        FeedHeld h{::items(held), false, {}};
        QCOMPARE(quel::joinOlder(h, before, ::items(page), pageMore), joined);
        QCOMPARE(idsOf(h.items), items);
        QCOMPARE(h.more, more);
    }

    void liveTick_data() {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("boxes");
        QTest::addColumn<QString>("section"); // null: the grid
        QTest::addColumn<bool>("resumed");
        QTest::addColumn<bool>("due");
        QTest::newRow("orders box in front") << true << true << "orders" << true << true;
        // The timer runs for this box too, although isLiveBox() says no to it; the two rules are
        // separate.
        QTest::newRow("leads box in front") << true << true << "leads" << true << true;
        QTest::newRow("the grid") << true << true << QString() << true << false;
        QTest::newRow("settings box") << true << true << "settings" << true << false;
        QTest::newRow("in the background") << true << true << "orders" << false << false;
        QTest::newRow("page gone") << false << true << "orders" << true << false;
        QTest::newRow("not a box site") << true << false << "orders" << true << false;
    }
    void liveTick() {
        QFETCH(bool, shown);
        QFETCH(bool, boxes);
        QFETCH(QString, section);
        QFETCH(bool, resumed);
        QFETCH(bool, due);
        // A null QString in the table stands for the grid and becomes an empty optional. A plain
        // "" would not be null and would count as a box.
        const std::optional<QString> s = section.isNull() ? std::nullopt : std::optional<QString>(section);
        QCOMPARE(liveTickDue(shown, boxes, s, resumed), due);
    }

    void back_data() {
        QTest::addColumn<bool>("boxes");
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("responses");
        QTest::addColumn<int>("step");
        // The step travels as an int, so the enum needs no registration with the test framework's
        // table.
        QTest::newRow("a site with chat") << false << QString() << false << int(BackStep::close);
        QTest::newRow("the grid") << true << QString() << false << int(BackStep::close);
        QTest::newRow("a box") << true << "orders" << false << int(BackStep::leaveBox);
        // The responses page lies on top of a box, so it is left first and the section stays set
        // for the next step back.
        QTest::newRow("the responses page") << true << "services" << true << int(BackStep::leaveResponses);
    }
    void back() {
        QFETCH(bool, boxes);
        QFETCH(QString, section);
        QFETCH(bool, responses);
        QFETCH(int, step);
        const std::optional<QString> s = section.isNull() ? std::nullopt : std::optional<QString>(section);
        QCOMPARE(int(backStep(boxes, s, responses)), step);
    }

    void liveBoxes() {
        for (const char *b : {"orders", "services", "dashboard", "khata", "settings"})
            QVERIFY(isLiveBox(QString::fromLatin1(b)));
        QVERIFY(!isLiveBox(QStringLiteral("leads")));
        QVERIFY(!isLiveBox(QStringLiteral("crm")));
        // No section means the grid, which is not a live box.
        QVERIFY(!isLiveBox(std::nullopt));
    }

    void emptyText_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("chat");
        QTest::addColumn<bool>("inBox");
        QTest::addColumn<QString>("text");
        // The error comes before the other cases: chat is true in this row, yet the failure text
        // is shown and not the greeting.
        QTest::newRow("failed") << QString::fromUtf8(kNotesFailed) << true << false
                                << "These could not be loaded. Pull down to try again.";
        QTest::newRow("chat") << QString() << true << false << "No messages yet. Say hello!";
        // A box speaks of "here", as other boxes of the site may still have notifications.
        QTest::newRow("box") << QString() << false << true << "No notifications here yet.";
        QTest::newRow("plain") << QString() << false << false << "No notifications yet.";
    }
    void emptyText() {
        QFETCH(QString, error);
        QFETCH(bool, chat);
        QFETCH(bool, inBox);
        QFETCH(QString, text);
        const std::optional<QString> e = error.isNull() ? std::nullopt : std::optional<QString>(error);
        QCOMPARE(emptyNotesText(e, chat, inBox), text);
    }
};

// The rules are plain functions, so the run needs no GUI application and no display.
QTEST_GUILESS_MAIN(TestSiteRules)
#include "test_site_rules.moc"
