// The shared JSON readers: how service values turn into text and whole numbers.
#include "core/json_read.h"

#include <QJsonDocument>
#include <QTest>

using namespace quel;

class TestJsonRead : public QObject {
    Q_OBJECT
private slots:
    void textOf_data()
    {
        QTest::addColumn<QByteArray>("json"); // {"v": ...}
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << QByteArray(R"({"v":"abc"})") << true << "abc";
        QTest::newRow("whole number") << QByteArray(R"({"v":42})") << true << "42";
        QTest::newRow("whole written as real") << QByteArray(R"({"v":42.0})") << true << "42";
        QTest::newRow("id beyond 2^53 kept exact") << QByteArray(R"({"v":9007199254740993})") << true
                                                   << "9007199254740993";
        QTest::newRow("negative") << QByteArray(R"({"v":-7})") << true << "-7";
        QTest::newRow("fraction") << QByteArray(R"({"v":1.5})") << true << "1.5";
        QTest::newRow("bool") << QByteArray(R"({"v":true})") << true << "true";
        QTest::newRow("object") << QByteArray(R"({"v":{"a":1}})") << true << R"({"a":1})";
        QTest::newRow("null") << QByteArray(R"({"v":null})") << false << "";
        QTest::newRow("missing") << QByteArray(R"({})") << false << "";
    }
    void textOf()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, present);
        QFETCH(QString, text);
        const auto got = json::textOf(QJsonDocument::fromJson(json).object().value(QLatin1String("v")));
        QCOMPARE(got.has_value(), present);
        if (present) QCOMPARE(*got, text);
    }

    void wholeOf_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("present");
        QTest::addColumn<qint64>("value");
        QTest::newRow("cut toward zero") << QByteArray(R"({"v":2.9})") << true << qint64(2);
        QTest::newRow("negative cut toward zero") << QByteArray(R"({"v":-2.9})") << true << qint64(-2);
        QTest::newRow("huge saturates") << QByteArray(R"({"v":1e300})") << true
                                        << std::numeric_limits<qint64>::max();
        QTest::newRow("huge negative saturates") << QByteArray(R"({"v":-1e300})") << true
                                                 << std::numeric_limits<qint64>::min();
        QTest::newRow("text is no number") << QByteArray(R"({"v":"5"})") << false << qint64(0);
    }
    void wholeOf()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, present);
        QFETCH(qint64, value);
        const auto got = json::wholeOf(QJsonDocument::fromJson(json).object().value(QLatin1String("v")));
        QCOMPARE(got.has_value(), present);
        if (present) QCOMPARE(*got, value);
    }
};

QTEST_GUILESS_MAIN(TestJsonRead)
#include "test_json_read.moc"
