// The message list model over a store's open chat: how changes of the chat turn
// into row inserts, removals and data changes (checked by Qt's model tester), and
// what the rows say of day chips, sender runs, quotes, ticks and reactions.
#include "chat/message_model.h"
#include "core/api.h"
#include "core/key_ring.h"
#include "core/settings.h"
#include "core/store.h"
#include "facilities/secure_store.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace quel;

namespace {

// Names the chat in the messages, in the store's view and in the model's source; the rows depend
// on all of them agreeing.
const QString kChat = QStringLiteral("c1");
constexpr qint64 kDay = 24LL * 3600 * 1000;

// Builds a message with a plain text body, its text under "t". A number serves as id, so tests
// needing another kind of id overwrite it afterwards.
Msg text(int id, const QString &from, const QString &t, qint64 at) {
    Msg m;
    m.id = QString::number(id);
    m.chat = kChat;
    m.from = from;
    m.at = at;
    m.body = QJsonObject{{QStringLiteral("t"), t}};
    return m;
}

} // namespace

// Each test changes the store's view in place and then calls refresh(); nothing reaches the rows
// before that. The model compares the chat with what it showed last and signals the difference,
// while the tester checks that the signals fit the row counts.
class MessageModelTest : public QObject {
    Q_OBJECT
    MemorySecureStore secure_;
    std::unique_ptr<Api> api_;
    std::unique_ptr<KeyRing> ring_;
    std::unique_ptr<QuelStore> store_;
    std::unique_ptr<MessageListModel> model_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
    qint64 base_ = 0;

    // Refers into the view the store currently holds, so do not keep the reference across a
    // replacement of the view.
    ChatView &view() { return *store_->view; }
    QString textAt(int row) { return model_->data(model_->index(row), MessageListModel::TextRole).toString(); }
    // Lists the ids from row 0 downwards, newest first, the reverse of the order in msgs.
    QStringList ids() {
        QStringList out;
        for (int r = 0; r < model_->rowCount(); ++r) out << model_->idAt(r);
        return out;
    }

private slots:
    // Runs before each test, so changes made by one test never reach the next.
    void init() {
        api_ = std::make_unique<Api>(&secure_, Settings{});
        ring_ = std::make_unique<KeyRing>(api_.get(), &secure_);
        store_ = std::make_unique<QuelStore>(api_.get(), ring_.get());
        // Messages and reactions from "me" count as the user's own, which decides the ticks and
        // the marked reaction.
        store_->userId = QStringLiteral("me");
        Chat c;
        c.id = kChat;
        c.kind = QStringLiteral("direct");
        c.other = QStringLiteral("bela");
        store_->chats = {c};
        ChatView v(kChat, QStringLiteral("bela"));
        v.loading = false;
        v.info = QJsonObject{{QStringLiteral("kind"), QStringLiteral("direct")},
                             {QStringLiteral("people"), QJsonObject{{QStringLiteral("bela"), QJsonObject{{QStringLiteral("name"), QStringLiteral("bela")}}}}}};
        // Three days back, so messages that a test moves one day ahead still lie in the past.
        base_ = QDateTime::currentMSecsSinceEpoch() - 3 * kDay;
        // Ids 10 to 14, a minute apart. Even ones are from me and odd ones from bela, so no two
        // neighbours share a sender.
        for (int i = 10; i < 15; ++i) v.msgs.append(text(i, i % 2 ? QStringLiteral("bela") : QStringLiteral("me"), QStringLiteral("m%1").arg(i), base_ + i * 60000));
        store_->view = v;
        model_ = std::make_unique<MessageListModel>();
        // Attached before the source is set, so the first filling of the model is checked as well.
        // This mode turns a broken model rule into a failure of the running test.
        tester_ = std::make_unique<QAbstractItemModelTester>(model_.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        model_->setSource(store_.get(), kChat, false);
    }
    // The tester watches the model and the model reads the store, so they go in this order.
    void cleanup() {
        tester_.reset();
        model_.reset();
        store_.reset();
    }

    void newestIsRowZero() {
        QCOMPARE(model_->rowCount(), 5);
        QCOMPARE(ids(), QStringList({"14", "13", "12", "11", "10"}));
        // With five messages, the row is 4 minus the index in msgs: "12" has index 2 and so row 2,
        // while "11" has index 1 and row 3.
        QCOMPARE(model_->rowOf(QStringLiteral("12")), 2);
        QCOMPARE(model_->rowOf(QStringLiteral("99")), -1);
    }

    void olderPageAndNewMessagesInsertRows() {
        QSignalSpy inserted(model_.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(model_.get(), &QAbstractItemModel::modelReset);
        QSignalSpy arrived(model_.get(), &MessageListModel::arrived);
        // Counts down because each prepend goes in front of the one before; the list then starts
        // 5, 6, 7, 8, 9, 10.
        for (int i = 9; i >= 5; --i) view().msgs.prepend(text(i, QStringLiteral("bela"), QStringLiteral("m%1").arg(i), base_ + i * 60000));
        view().msgs.append(text(15, QStringLiteral("bela"), QStringLiteral("m15"), base_ + 15 * 60000));
        view().msgs.append(text(16, QStringLiteral("me"), QStringLiteral("m16"), base_ + 16 * 60000));
        // One refresh covers growth at both ends: five older messages become the last rows and two
        // newer ones the first, which makes two inserts and 5 + 5 + 2 = 12 rows.
        model_->refresh();
        // A reset would make a view lose its scroll position, so growth has to arrive as inserts.
        QCOMPARE(reset.size(), 0);
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(ids().first(), QStringLiteral("16"));
        QCOMPARE(ids().last(), QStringLiteral("5"));
        QCOMPARE(model_->rowCount(), 12);
        // Only the newer messages are announced; the older page does not count as arriving.
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived.at(0).at(0).toInt(), 2); // two came in
        QCOMPARE(arrived.at(0).at(1).toInt(), 1); // one of them from somebody else
    }

    void removalAndEchoReplacement() {
        QSignalSpy reset(model_.get(), &QAbstractItemModel::modelReset);
        // A local echo, then the service's id in its place; and a message taken back.
        Msg echo = text(0, QStringLiteral("me"), QStringLiteral("sending"), base_ + 20 * 60000);
        // The id under which the message is known until the service gives it one.
        echo.id = QStringLiteral("lc1");
        echo.sending = true;
        view().msgs.append(echo);
        model_->refresh();
        QCOMPARE(model_->idAt(0), QStringLiteral("lc1"));
        QCOMPARE(model_->data(model_->index(0), MessageListModel::MarkRole).toString(), QStringLiteral("sending"));
        // The same entry gets its final id, and a message further down goes in the same refresh,
        // so the model meets a changed id and a removal together.
        view().msgs.last().id = QStringLiteral("20");
        view().msgs.last().sending = false;
        view().msgs.removeAt(2); // "12"
        model_->refresh();
        // Both changes have to be told as row changes, without falling back to a reset.
        QCOMPARE(reset.size(), 0);
        QCOMPARE(ids(), QStringList({"20", "14", "13", "11", "10"}));
        // Once it is no longer sending, the row shows a single tick under its new id.
        QCOMPARE(model_->data(model_->index(0), MessageListModel::MarkRole).toString(), QStringLiteral("single"));
    }

    void changedRowsOnly() {
        QSignalSpy changed(model_.get(), &QAbstractItemModel::dataChanged);
        model_->refresh();
        QCOMPARE(changed.size(), 0); // nothing changed, nothing said
        // Index 1 is message "11", and 4 - 1 gives row 3.
        view().msgs[1].edited = true; // row 3
        // Reactions are kept beside the messages, keyed by id, so the model has to notice this
        // change although the message itself stays as it was. "14" is row 0.
        view().reacts.insert(QStringLiteral("14"), {Reaction{QStringLiteral("bela"), QStringLiteral("👍")}});
        model_->refresh();
        QCOMPARE(changed.size(), 2);
        QList<int> rows;
        for (const auto &args : changed) rows << args.at(0).value<QModelIndex>().row();
        // The order of the two signals is not part of the rule, so the rows are sorted before the
        // comparison.
        std::sort(rows.begin(), rows.end());
        QCOMPARE(rows, QList<int>({0, 3}));
        QVERIFY(model_->data(model_->index(3), MessageListModel::TimeRole).toString().startsWith(QStringLiteral("Edited  ")));
    }

    void otherChatEmptiesTheRows() {
        // The model stays bound to its own chat: when the store opens another, the rows vanish
        // instead of showing foreign messages.
        store_->view = ChatView(QStringLiteral("c2"));
        model_->refresh();
        QCOMPARE(model_->rowCount(), 0);
        // Without rows index(0) is invalid, and data() must answer that with an empty value.
        QCOMPARE(model_->data(model_->index(0), MessageListModel::TextRole), QVariant());
    }

    void dayChipsAndRuns() {
        // Move the two newest to the next day.
        view().msgs[3].at += kDay;
        // Now "13" and "14", rows 1 and 0, are a day later than the rest. The chip belongs to the
        // first message of each day, so rows 4 and 1 carry one and rows 3 and 0 do not.
        view().msgs[4].at += kDay;
        model_->refresh();
        QVERIFY(!model_->data(model_->index(4), MessageListModel::DayRole).toString().isEmpty()); // the oldest
        QCOMPARE(model_->data(model_->index(3), MessageListModel::DayRole).toString(), QString());
        QVERIFY(!model_->data(model_->index(1), MessageListModel::DayRole).toString().isEmpty());
        QCOMPARE(model_->data(model_->index(0), MessageListModel::DayRole).toString(), QString());
        // Two of one sender in a row sit closer.
        view().msgs[4].from = view().msgs[3].from;
        model_->refresh();
        // The gap depends on the next older message: "14" now has the sender of "13" and gets 2,
        // while "13" follows a message from me and keeps 8.
        QCOMPARE(model_->data(model_->index(0), MessageListModel::GapRole).toInt(), 2);
        QCOMPARE(model_->data(model_->index(1), MessageListModel::GapRole).toInt(), 8);
    }

    void reactionChips() {
        // Four entries give two chips: the thumbs of a and me are counted together, b has the
        // heart, and the empty reaction of c is left out.
        view().reacts.insert(QStringLiteral("14"), {Reaction{QStringLiteral("a"), QStringLiteral("👍")},
                                                   Reaction{QStringLiteral("me"), QStringLiteral("👍")},
                                                   Reaction{QStringLiteral("b"), QStringLiteral("❤")},
                                                   Reaction{QStringLiteral("c"), QString()}});
        model_->refresh();
        const QModelIndex row = model_->index(0);
        QCOMPARE(model_->data(row, MessageListModel::ReactCountRole).toInt(), 2);
        QCOMPARE(model_->data(row, MessageListModel::ReactsRole).toStringList(), (QStringList{"👍", "❤"}));
        // The number is added only from two upwards, so the single heart stands alone.
        QCOMPARE(model_->data(row, MessageListModel::ReactLabelsRole).toStringList(), (QStringList{"👍 2", "❤"}));
        QCOMPARE(model_->data(row, MessageListModel::ReactMineRole).toString(), QStringLiteral("👍"));
        // Taken back, they leave no chip.
        view().reacts.clear();
        // No row moves here, so the index taken above still points to the same message.
        model_->refresh();
        QCOMPARE(model_->data(row, MessageListModel::ReactCountRole).toInt(), 0);
        QCOMPARE(model_->data(row, MessageListModel::ReactMineRole).toString(), QString());
    }

    void quoteSnippetsByKind_data() {
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text") << "see you" << "text" << "see you";
        // Without a snippet the kind supplies the line; a kind the model has no line for, like the
        // last one, becomes "Message".
        QTest::newRow("photo") << "" << "photo" << "📷 Photo";
        QTest::newRow("voice") << "" << "voice" << "🎤 Voice message";
        QTest::newRow("video") << "" << "video" << "🎬 Video";
        QTest::newRow("file") << "" << "file" << "📄 File";
        QTest::newRow("other") << "" << "poll" << "Message";
    }
    void quoteSnippetsByKind() {
        QFETCH(QString, snippet);
        QFETCH(QString, kind);
        QFETCH(QString, shown);
        // Works on a copy, since the nested object has to be written back as a whole for the
        // message to change.
        QJsonObject body = *view().msgs[4].body;
        body.insert(QStringLiteral("r"), QJsonObject{{QStringLiteral("id"), QStringLiteral("10")},
                                                    {QStringLiteral("from"), QStringLiteral("bela")},
                                                    {QStringLiteral("s"), snippet},
                                                    {QStringLiteral("k"), kind}});
        view().msgs[4].body = body;
        model_->refresh();
        QCOMPARE(model_->data(model_->index(0), MessageListModel::QuoteTextRole).toString(), shown);
        // The sender's id is looked up among the chat's people, and the name found there is shown
        // with a capital.
        QCOMPARE(model_->data(model_->index(0), MessageListModel::QuoteNameRole).toString(), QStringLiteral("Bela"));
        QCOMPARE(model_->data(model_->index(0), MessageListModel::QuoteIdRole).toString(), QStringLiteral("10"));
        // The message before it quotes nothing: no line, so the row shows no quote.
        QCOMPARE(model_->data(model_->index(1), MessageListModel::QuoteTextRole).toString(), QString());
        // A fully transparent colour stands for no quote.
        QCOMPARE(model_->data(model_->index(1), MessageListModel::QuoteColorRole).value<QColor>().alpha(), 0);
    }

    void aQuoteWithHugeNumbers() {
        // Numbers beyond 64 bits name no message and nobody; none is converted to an integer.
        QJsonObject body = *view().msgs[4].body;
        // JSON numbers are doubles, and converting one outside the integer's range is undefined in
        // C++. The id has to come out empty while the quoted text still shows.
        body.insert(QStringLiteral("r"), QJsonObject{{QStringLiteral("id"), 1e300},
                                                    {QStringLiteral("from"), -1e300},
                                                    {QStringLiteral("s"), QStringLiteral("hi")}});
        view().msgs[4].body = body;
        model_->refresh();
        QCOMPARE(model_->data(model_->index(0), MessageListModel::QuoteIdRole).toString(), QString());
        QCOMPARE(model_->data(model_->index(0), MessageListModel::QuoteTextRole).toString(), QStringLiteral("hi"));
    }

    void highlightMovesBetweenRows() {
        QSignalSpy changed(model_.get(), &QAbstractItemModel::dataChanged);
        model_->setLit(QStringLiteral("12"));
        QVERIFY(model_->data(model_->index(2), MessageListModel::LitRole).toBool());
        model_->setLit(QStringLiteral("13"));
        QVERIFY(!model_->data(model_->index(2), MessageListModel::LitRole).toBool());
        QVERIFY(model_->data(model_->index(1), MessageListModel::LitRole).toBool());
        // One change for lighting "12", then two for the move: "12" goes dark and "13" lights up.
        QCOMPARE(changed.size(), 3);
    }
};

QTEST_GUILESS_MAIN(MessageModelTest)
#include "test_message_model.moc"
