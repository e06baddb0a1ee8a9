// The cookie jar as the service sees it: what each Set-Cookie answer does to the
// cookie header of the next request and to the stored "cookies" entry.
#include "api_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace quel;
using namespace quel::test;

using Raws = QList<QByteArray>;

// One local service is shared by the tests, while each test makes its own store and client. What a
// cookie answer did is judged from outside, by the header of the next request and the number of
// store writes.
class CookieTest : public QObject {
    Q_OBJECT
    std::unique_ptr<service::LocalService> svc;

    // Sends one request whose answer carries `raws` as Set-Cookie headers, then a
    // second one, and gives the cookie header that second one carried.
    QByteArray nextCookieHeader(Api &api, const Raws &raws, const QString &tag)
    {
        // The tag gives each case its own pair of paths, so the cookies set up and the headers
        // recorded on the shared service don't mix between rows.
        const QString first = QStringLiteral("/api/set/") + tag;
        const QString second = QStringLiteral("/api/after/") + tag;
        // The answer has to be prepared before the first request is sent, since its headers belong
        // to that path.
        for (const QByteArray &r : raws) svc->addSetCookie(first, r);
        run(api.req(QStringLiteral("GET"), first));  // 404 here; the cookies still count
        run(api.req(QStringLiteral("GET"), second));
        const auto h = svc->lastRequestHeaders(second, "cookie");
        // A request without a cookie header gives an empty byte array, which is what the "no
        // header" rows compare with.
        return h.isEmpty() ? QByteArray() : h.first();
    }

private slots:
    // Qt Test calls this once before the other slots. If the service can't listen, the failed
    // QVERIFY here keeps the tests from running against nothing.
    void initTestCase()
    {
        service::Options o;
        o.tls = false;
        svc = std::make_unique<service::LocalService>(o);
        QVERIFY(svc->listen());
    }

    void setCookie_data()
    {
        QTest::addColumn<QString>("stored");   // the "cookies" entry before; empty: none
        QTest::addColumn<Raws>("raws");        // Set-Cookie values of one answer
        QTest::addColumn<QByteArray>("header"); // the next request's cookie header
        QTest::addColumn<int>("writes");        // secure-store writes caused

        // The starting jar for most rows: two cookies, so that a change of order or damage to the
        // neighbour shows in the header.
        const QString ab = QStringLiteral(R"({"a":"1","b":"2"})");
        QTest::newRow("trimmed name and value") << QString() << Raws{" sid = abc ; Path=/; HttpOnly"} << QByteArray("sid=abc") << 1;
        QTest::newRow("added after the others") << ab << Raws{"c=3; Path=/"} << QByteArray("a=1; b=2; c=3") << 1;
        QTest::newRow("changed keeps its place") << ab << Raws{"a=9"} << QByteArray("a=9; b=2") << 1;
        // A cookie whose value is empty after trimming is removed, not sent as "a=".
        QTest::newRow("empty value deletes") << ab << Raws{"a=; Path=/"} << QByteArray("b=2") << 1;
        QTest::newRow("blank value deletes") << ab << Raws{"a=   ; Path=/"} << QByteArray("b=2") << 1;
        QTest::newRow("max-age=0") << ab << Raws{"a=1; Max-Age=0"} << QByteArray("b=2") << 1;
        QTest::newRow("MAX-AGE=0 upper case") << ab << Raws{"a=7; MAX-AGE=0; Path=/"} << QByteArray("b=2") << 1;
        QTest::newRow("max-age=0 with blanks") << ab << Raws{"a=7;   max-age=0  "} << QByteArray("b=2") << 1;
        QTest::newRow("negative max-age") << ab << Raws{"a=7; Max-Age=-1"} << QByteArray("b=2") << 1;
        QTest::newRow("positive max-age keeps") << ab << Raws{"a=7; Max-Age=3600"} << QByteArray("a=7; b=2") << 1;
        // Expiry is not a comparison with today's date: 1970 deletes, but the row with the year
        // 2000, equally past, keeps the cookie with its new value.
        QTest::newRow("1970 expiry deletes") << ab << Raws{"a=7; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Path=/"} << QByteArray("b=2") << 1;
        QTest::newRow("other year keeps") << ab << Raws{"a=7; Expires=Wed, 21 Oct 2037 07:28:00 GMT"} << QByteArray("a=7; b=2") << 1;
        QTest::newRow("past year other than 1970 keeps") << ab << Raws{"a=7; Expires=Sat, 01 Jan 2000 00:00:00 GMT"} << QByteArray("a=7; b=2") << 1;
        // A first piece without a name or without an equals sign is skipped, and with nothing
        // changed the store is not written.
        QTest::newRow("first piece starts with =") << ab << Raws{"=x; Path=/"} << QByteArray("a=1; b=2") << 0;
        QTest::newRow("first piece without =") << ab << Raws{"novalue; Path=/"} << QByteArray("a=1; b=2") << 0;
        // The store is written when the jar changes, not for each answer. Repeating a value, even
        // with other blanks around it, or deleting a cookie that isn't there costs no write.
        QTest::newRow("same value no write") << ab << Raws{"a=1; Path=/"} << QByteArray("a=1; b=2") << 0;
        QTest::newRow("same value after trim no write") << ab << Raws{"  a =  1 "} << QByteArray("a=1; b=2") << 0;
        QTest::newRow("deleting an absent cookie no write") << ab << Raws{"zz=; Max-Age=0"} << QByteArray("a=1; b=2") << 0;
        // The name ends at the first equals sign; later ones belong to the value, so "t=abc=="
        // keeps both at its end.
        QTest::newRow("value holding =") << QString() << Raws{"t=abc==; Path=/"} << QByteArray("t=abc==") << 1;
        // All the cookies of an answer are taken in before saving, so three new ones still cause a
        // single write.
        QTest::newRow("several in one answer, one write")
            << ab << Raws{"c=3", "d=4; Expires=Wed, 21 Oct 2037 07:28:00 GMT; Path=/", "e=5; HttpOnly"}
            << QByteArray("a=1; b=2; c=3; d=4; e=5") << 1;
        // The jar ends as it began, yet one write is expected: a change made along the way counts,
        // even when a later cookie of the same answer undoes it.
        QTest::newRow("set then deleted in one answer")
            << ab << Raws{"c=3", "c=; Max-Age=0"} << QByteArray("a=1; b=2") << 1;
        // An unreadable entry acts as an empty jar, and the next cookie replaces it in the store.
        // A valid JSON list is ignored in the same way.
        QTest::newRow("bad stored JSON") << QStringLiteral("not json{") << Raws{"a=1"} << QByteArray("a=1") << 1;
        QTest::newRow("stored list is not a jar") << QStringLiteral(R"(["a","1"])") << Raws{} << QByteArray() << 0;
        // Numbers and booleans are turned into their text when read, and reading alone doesn't
        // write the store back.
        QTest::newRow("stored numbers become text") << QStringLiteral(R"({"n":42,"f":true})") << Raws{} << QByteArray("n=42; f=true") << 0;
        // The keys are deliberately not in alphabetical order. QJsonObject sorts its keys and
        // would give a, m, z, so the stored order can't come from there.
        QTest::newRow("stored order kept") << QStringLiteral(R"({"z":"1","a":"2","m":"3"})") << Raws{} << QByteArray("z=1; a=2; m=3") << 0;
        QTest::newRow("empty jar sends no header") << QString() << Raws{} << QByteArray() << 0;
    }
    void setCookie()
    {
        QFETCH(QString, stored);
        QFETCH(Raws, raws);
        QFETCH(QByteArray, header);
        QFETCH(int, writes);
        MemorySecureStore store;
        // A null text means that the store has no "cookies" entry at all.
        if (!stored.isNull()) store.values.insert(QStringLiteral("cookies"), stored);
        Settings s;
        s.baseUrl = svc->baseUrl().toString();
        Api api(&store, s);
        // The row's name becomes part of a request path, so its blanks are replaced.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        QCOMPARE(nextCookieHeader(api, raws, tag), header);
        QCOMPARE(store.writes, writes);
        if (writes > 0) {
            // What was stored is what a restarted client sends.
            MemorySecureStore restarted;
            // Takes over the values but starts as a new store with a new client, so a matching
            // header can only come from what was saved and not from the first client's memory.
            restarted.values = store.values;
            Api again(&restarted, s);
            QCOMPARE(nextCookieHeader(again, {}, tag + QStringLiteral("-again")), header);
        }
    }

    // The blank line between the second and third cookie yields no part of its own, so the result
    // is three parts and not four.
    void severalSetCookieHeadersArriveJoined()
    {
        // Qt joins repeated Set-Cookie headers with "\n"; an Expires date holds a
        // comma that must not split a cookie.
        const QByteArray raw = "a=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT\nb=2\n\nc=3; Path=/";
        const QList<QByteArray> parts = splitSetCookie(raw);
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[0], QByteArray("a=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT"));
        QCOMPARE(parts[2], QByteArray("c=3; Path=/"));
    }

    void storedNamesOfAnyCharactersKeepTheirValues()
    {
        // Names mixing escaped and raw characters above U+E000 and outside the
        // basic plane: each comes back with its own value, in the stored order.
        const QByteArray text = "{\"\u20ac\":\"1\",\"\\u0061\xf0\x9f\x98\x80\\u0061\":\"2\","
                                "\"\xf4\x8f\xbf\xbf\\u00e9\":\"3\","
                                "\"\xf0\x90\x80\x80\\ue000\\uff21\\ud83d\\ude00\":\"4\","
                                "\"\xef\xa3\xbf\":\"5\",\"\xf0\x9f\x98\x80\":\"6\"}";
        MemorySecureStore store;
        store.values.insert(QStringLiteral("cookies"), QString::fromUtf8(text));
        CookieJar jar(&store);
        // The jar is used directly, without a client or a request, so the names are checked as
        // they are read and not as a header would carry them.
        jar.load();
        // In the same order as in the text above, each with its position from 1 to 6 as its value.
        // U+1F600 is held as two surrogates, which sort before U+E000 by UTF-16 unit but after it
        // by code point, so mixing the two orders in a lookup could pair a name with the wrong
        // value.
        const QStringList names = {QStringLiteral("\u20ac"), QStringLiteral("a\U0001F600a"),
                                   QStringLiteral("\U0010FFFF\u00e9"), QStringLiteral("\U00010000\ue000\uff21\U0001F600"),
                                   QStringLiteral("\uf8ff"), QStringLiteral("\U0001F600")};
        QList<QPair<QString, QString>> expected;
        for (int i = 0; i < names.size(); ++i) expected.append({names[i], QString::number(i + 1)});
        QCOMPARE(jar.entries(), expected);
    }

    // The quote mark inside the first value must be escaped when the jar is saved. Reading the
    // entry back with Qt's own parser shows that it is valid JSON; the comparison of objects
    // doesn't look at order.
    void storedJarIsOneObjectOfTexts()
    {
        MemorySecureStore store;
        Settings s;
        s.baseUrl = svc->baseUrl().toString();
        Api api(&store, s);
        nextCookieHeader(api, {"qsid=tok\"en", "lang=hi"}, QStringLiteral("stored"));
        const QJsonDocument doc = QJsonDocument::fromJson(store.values.value(QStringLiteral("cookies")).toUtf8());
        QVERIFY(doc.isObject());
        QCOMPARE(doc.object(), (QJsonObject{{"qsid", "tok\"en"}, {"lang", "hi"}}));
    }

    void forgetCookiesWritesAnEmptyObject()
    {
        MemorySecureStore store;
        store.values.insert(QStringLiteral("cookies"), QStringLiteral(R"({"a":"1"})"));
        Settings s;
        s.baseUrl = svc->baseUrl().toString();
        Api api(&store, s);
        // One more cookie through a real answer, so Qt would have one to keep.
        QCOMPARE(nextCookieHeader(api, {"sid=abc; Path=/; Max-Age=3600"}, QStringLiteral("before-forget")),
                 QByteArray("a=1; sid=abc"));
        // The entry is overwritten with an empty object, not removed. The same client is used
        // afterwards, so its jar in memory has to be emptied too, not just the store.
        QVERIFY(run(api.forgetCookies()).ok());
        QCOMPARE(store.values.value(QStringLiteral("cookies")), QStringLiteral("{}"));
        // Nothing is sent any more: no cookie of Qt's own survives either.
        QCOMPARE(nextCookieHeader(api, {}, QStringLiteral("forgot")), QByteArray());
    }
};

QTEST_GUILESS_MAIN(CookieTest)
#include "test_cookies.moc"
