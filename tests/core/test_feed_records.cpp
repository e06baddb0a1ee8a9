// Reading feed posts, their media and comments from the service's maps.
#include "core/feed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace quel;

// Each test parses a row's JSON text, hands the object to a record's fromJson and compares the
// fields. The rows fix one rule: absent fields get defaults and some wrong types are tolerated,
// but a number field holding text makes the whole record unreadable, and fromJson then returns
// nothing.
class FeedRecords : public QObject {
    Q_OBJECT

private slots:
    void postReads_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("authorName");
        QTest::addColumn<QString>("authorPhoto"); // "-" for none
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("mediaCount");
        QTest::addColumn<qint64>("likes");
        QTest::addColumn<bool>("liked");

        // Every field has its proper type here, so this row shows values being taken over and the
        // rows below show what replaces them.
        QTest::newRow("full")
            << R"({"id":"p1","author":{"id":"u1","name":"Asha","photo":"ph/1"},"text":"Hi","kind":"photo","media":[{"key":"k1","type":"photo","w":1080,"h":720}],"likes":5,"comments":2,"shares":1,"liked":true,"mine":false,"at":1700000000000,"expires":0})"
            << true << "p1" << "Asha" << "ph/1" << "photo" << false << 1 << qint64(5) << true;
        // An id alone is enough for a readable post: the author becomes "User", the kind "text"
        // and the counts 0.
        QTest::newRow("no author object") << R"({"id":"p2"})" << true << "p2" << "User" << "-" << "text" << false << 0 << qint64(0) << false;
        QTest::newRow("author that is not an object") << R"({"id":"p3","author":"Asha"})" << true << "p3" << "User" << "-" << "text" << false << 0 << qint64(0) << false;
        QTest::newRow("photo that is not a text") << R"({"id":"p4","author":{"name":"Ravi","photo":12}})" << true << "p4" << "Ravi" << "-" << "text" << false << 0 << qint64(0) << false;
        // A missing id becomes the text "null" and does not fail the post. The row also shows that
        // video() follows the kind, since there is no media at all.
        QTest::newRow("missing id") << R"({"kind":"video"})" << true << "null" << "User" << "-" << "video" << true << 0 << qint64(0) << false;
        QTest::newRow("numeric id") << R"({"id":77})" << true << "77" << "User" << "-" << "text" << false << 0 << qint64(0) << false;
        // Only the object among the three entries is kept, giving a count of 1. The post stays a
        // text post although that entry is a video.
        QTest::newRow("media entries that are not objects are skipped") << R"({"id":"p5","media":["k",{"key":"k2","type":"video"},3]})" << true << "p5" << "User" << "-" << "text" << false << 1 << qint64(0) << false;
        // 6.7 becomes 6, so the fraction is cut off, not rounded to 7. "liked" is true only for a
        // real true, not for the text "yes".
        QTest::newRow("likes made whole") << R"({"id":"p6","likes":6.7,"liked":"yes"})" << true << "p6" << "User" << "-" << "text" << false << 0 << qint64(6) << false;
        // The text "5" is not turned into a number; the post is refused. The columns after
        // "readable" are fillers, needed because a row must have a value for every column.
        QTest::newRow("likes as text fails") << R"({"id":"p7","likes":"5"})" << false << "" << "" << "" << "" << false << 0 << qint64(0) << false;
        QTest::newRow("media that is not a list fails") << R"({"id":"p8","media":{"key":"k"}})" << false << "" << "" << "" << "" << false << 0 << qint64(0) << false;
        // The bad size makes the media entry unreadable and that fails the post, while an entry
        // that is not an object at all is just skipped.
        QTest::newRow("media with a bad size fails") << R"({"id":"p9","media":[{"key":"k","w":"wide"}]})" << false << "" << "" << "" << "" << false << 0 << qint64(0) << false;
        QTest::newRow("expires as text fails") << R"({"id":"p10","expires":"tomorrow"})" << false << "" << "" << "" << "" << false << 0 << qint64(0) << false;
    }
    void postReads()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        // Text that is not valid JSON would come out here as an empty object, not as an error, so
        // a slip in a row's JSON shows up as unexpected defaults.
        const auto post = FeedPost::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        QCOMPARE(post.has_value(), readable);
        // An unreadable post has no fields to compare, and reading through the empty optional
        // would be undefined.
        if (!readable) return;
        QFETCH(QString, id);
        QFETCH(QString, authorName);
        QFETCH(QString, authorPhoto);
        QFETCH(QString, kind);
        QFETCH(bool, video);
        QFETCH(int, mediaCount);
        QFETCH(qint64, likes);
        QFETCH(bool, liked);
        QCOMPARE(post->id, id);
        QCOMPARE(post->authorName, authorName);
        QCOMPARE(post->authorPhoto.value_or(QStringLiteral("-")), authorPhoto);
        QCOMPARE(post->kind, kind);
        QCOMPARE(post->video(), video);
        QCOMPARE(post->media.size(), mediaCount);
        QCOMPARE(post->likes, likes);
        QCOMPARE(post->liked, liked);
    }

    void mediaReads_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("video");
        // Qt Test checks that the type of each row value matches its column, hence the qint64(...)
        // around the sizes.
        QTest::addColumn<qint64>("w");
        QTest::addColumn<qint64>("h");

        QTest::newRow("photo") << R"({"key":"k1","type":"photo","w":1080,"h":1080})" << true << "k1" << false << qint64(1080) << qint64(1080);
        // A missing size reads as 0, so 0 means the size is not known.
        QTest::newRow("video without size") << R"({"key":"k2","type":"video"})" << true << "k2" << true << qint64(0) << qint64(0);
        // A number is accepted as a key and turned into text, and media without a type is not a
        // video.
        QTest::newRow("numeric key") << R"({"key":99})" << true << "99" << false << qint64(0) << qint64(0);
        // One size given as text is enough to refuse the entry, even though its key is good.
        QTest::newRow("size as text fails") << R"({"key":"k3","h":"720"})" << false << "" << false << qint64(0) << qint64(0);
    }
    void mediaReads()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        const auto m = FeedMedia::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        QCOMPARE(m.has_value(), readable);
        if (!readable) return;
        QFETCH(QString, key);
        QFETCH(bool, video);
        QFETCH(qint64, w);
        QFETCH(qint64, h);
        QCOMPARE(m->key, key);
        QCOMPARE(m->video(), video);
        QCOMPARE(m->w, w);
        QCOMPARE(m->h, h);
    }

    void commentReads_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("authorId");
        QTest::addColumn<QString>("authorName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mine");

        QTest::newRow("full") << R"({"id":"c1","author":{"id":"u2","name":"Ravi"},"text":"Nice","at":5,"mine":true})" << true << "u2" << "Ravi" << "Nice" << true;
        // Without an author the name falls back to "User" but the id stays empty.
        QTest::newRow("no author") << R"({"id":"c2","text":"Hi"})" << true << "" << "User" << "Hi" << false;
        // The text "true" does not count, so a comment is never taken for the user's own by a
        // loose match.
        QTest::newRow("mine only when true") << R"({"id":"c3","mine":"true"})" << true << "" << "User" << "" << false;
        QTest::newRow("at as text fails") << R"({"id":"c4","at":"5"})" << false << "" << "" << "" << false;
    }
    // Follows the same steps as the post test: the readable check comes first, and the fields are
    // compared only when there is a comment.
    void commentReads()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        const auto c = FeedComment::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        QCOMPARE(c.has_value(), readable);
        if (!readable) return;
        QFETCH(QString, authorId);
        QFETCH(QString, authorName);
        QFETCH(QString, text);
        QFETCH(bool, mine);
        QCOMPARE(c->authorId, authorId);
        QCOMPARE(c->authorName, authorName);
        QCOMPARE(c->text, text);
        QCOMPARE(c->mine, mine);
    }
};

// Reading records needs no display, so the core application is enough.
QTEST_GUILESS_MAIN(FeedRecords)
#include "test_feed_records.moc"
