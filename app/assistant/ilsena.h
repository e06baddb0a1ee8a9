#pragma once
// The conversation of one open assistant window: it loads a service's form,
// greets, asks the questions one at a time in the chosen language, reads the
// answers, answers questions and applies corrections through the service, and
// keeps a draft of the answers. Headless: the window only shows this state and
// hands over taps and text.
#include "assistant/answers.h"
#include "assistant/form.h"
#include "assistant/pacer.h"
#include "assistant/texts.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {
class Api;
class SecureStore;
class SpeechRecognizer;
class QuelStore;
} // namespace quel

namespace quel::assistant {

// One chip of the footer: what it shows, what a tap sends, how it looks.
struct Chip {
    QString label;
    QString code;
    QString look; // "primary", "ticked", "help", "muted", "plain"
    bool operator==(const Chip &) const = default;
};

class IlsenaFormState : public QObject {
    Q_OBJECT
public:
    struct Deps {
        Api *api = nullptr;
        SecureStore *vault = nullptr;
        Pacer *pacer = SystemPacer::instance();
        QString userId; // the signed-in account; drafts belong to it
        SpeechRecognizer *speech = nullptr; // none: dictation cannot start
        // Opens a path of the maker's website in the browser; false when it did not open.
        std::function<bool(const QString &)> openSite = {};
        // The form was sent (a service without advance): the opening page reloads.
        std::function<void()> onSent = {};
    };

    // One row of the review: the label and the value as sent ("—" when empty).
    struct ReviewRow {
        QString label;
        QString value;
    };

    IlsenaFormState(Deps deps, QJsonObject service, QObject *parent = nullptr);
    ~IlsenaFormState() override;

    // ---- what the window shows
    QString lang() const { return lang_; }
    const std::optional<QJsonObject> &form() const { return form_; }
    const std::optional<QString> &loadError() const { return loadError_; }
    const QList<Field> &fields() const { return fields_; }
    const Answers &answers() const { return ans_; }
    const QStringList &asked() const { return asked_; }
    const QList<Msg> &messages() const { return msgs_; }
    const QStringList &ticked() const { return ticked_; }
    const Field *current() const { return cur_ >= 0 ? &fields_[cur_] : nullptr; }
    bool typing() const { return typing_; }
    bool ended() const { return ended_; }
    bool languageChosen() const { return langChosen_; }
    bool languageChips() const { return langChips_; }
    bool changeChips() const { return changeChips_; }
    QString mode() const { return mode_; }
    QString reviewNote() const { return note_; }
    bool noteWarning() const { return noteWarn_; }
    bool correcting() const { return fixing_; }
    int turn() const { return turn_; }
    bool open() const { return open_; }
    QString input() const { return input_; }
    QString serviceName() const;
    // " · answered/total", or empty before the language is chosen.
    QString progress() const;
    QList<Chip> upperChips() const;
    QList<Chip> lowerChips() const;
    // Whether the input line shows, and its hint (`listening`: a dictation pass runs).
    bool inputShown() const;
    QString inputHint(bool listening = false) const;
    // The service id of the conversation: the form's "id", else the opening map's.
    QString sid() const;
    // A file is being picked or the form is being sent.
    bool busy() const { return busy_; }

    // ---- review and after page
    // The answers as sent: one entry per shown field, in form order.
    QJsonArray answerList() const;
    QList<ReviewRow> reviewRows() const;
    // The correction box's lines: empty answers to optional questions (with `warn`
    // set) or that every question is answered; and the paper-clip line of files.
    QString sumMissing(bool *warn = nullptr) const;
    QString sumFiles() const;
    // The service takes an advance, paid on the website; its amount as shown.
    bool hasAdvance() const;
    QString advance() const;
    // The review's main button.
    QString sendLabel() const;
    // The payment page was opened (the after page says so).
    bool paid() const { return paid_; }

    // ---- dictation
    bool speechReady() const { return speechReady_; }
    bool listening() const { return listening_; }
    bool handsFree() const { return handsFree_; }
    int emptyPasses() const { return emptyPasses_; }

    // ---- what the window hands over
    QCoro::Task<void> load();
    void setInput(const QString &text);
    QCoro::Task<void> send();
    QCoro::Task<void> chip(QString code, QString label);
    // The header's language chip.
    void languageChip();
    // The end bubble's check button: the review, or the first missing answer asked again.
    void check();
    // The restored summary's start-again button.
    QCoro::Task<void> fresh();
    // The review's buttons.
    void backToEdit();
    QCoro::Task<void> submit();
    // The mic button: hands-free dictation on or off.
    QCoro::Task<void> mic();
    // The pickers' answers for the field `id`; dropped when it is no longer asked.
    // `bytes` empty with `failed` set: the chooser or the read failed; `size`, when
    // not -1, is the file's size (a file over the limit is not read).
    QCoro::Task<void> fileChosen(QString id, QString name, QByteArray bytes, bool failed = false, qint64 size = -1);
    QCoro::Task<void> datePicked(QString id, QDate date);
    QCoro::Task<void> timePicked(QString id, QTime time);
    // A file chooser opens or closes (busy guards it).
    bool startPicking();
    void endPicking();
    // The window closes: the draft is kept (unless the form was sent) and late work is dropped.
    void close();

    // The window's pickers; the engine calls them for the chips "__file",
    // "__date" and "__time".
    std::function<void(const Field &)> pickFile, pickDate, pickTime;

    // The language every new conversation starts with; one of the three.
    static QString rememberedLanguage();
    static void setRememberedLanguage(const QString &code);
    // Drops every draft kept in memory (at sign-out).
    static void forgetDrafts();
    // Clears the memory drafts whenever the store's account changes or signs out.
    static void followAccount(QuelStore *store);
    // The secure-store entry of a draft of `userId` for service `sid`.
    static QString draftKey(const QString &userId, const QString &sid);

    // Texts of the help road, open for tests of the local answers.
    QString localHelp(const Field *f, const QString &question) const;
    QString fieldHelp(const Field &f) const;

    static constexpr int kHelpLimitMs = 14000;
    static constexpr int kFixLimitMs = 15000;
    static constexpr qint64 kFileLimit = 2097152;
    // The payment page under the maker's website.
    static QString payPath(const QString &sid, const QString &token);

signals:
    void changed();
    // A short notice for the window (micNo, a failed send).
    void notice(const QString &text);

private:
    struct Unmask;
    QCoro::Task<void> go();
    int next() const;
    int missing() const;
    bool askMissing();
    QCoro::Task<void> ask(int field, bool again = false);
    QCoro::Task<void> answered(int field, QString text);
    void endMsg(const QString &text);
    void push(Msg m);
    void pushMine(const QString &text, const QString &edit = {});
    void pushSay(const QString &kind, const QString &text);
    QCoro::Task<void> typingFor(int ms);
    QCoro::Task<void> pickLang(QString code, QString label);
    QCoro::Task<void> send0();
    QCoro::Task<void> help(int field, QString question);
    QCoro::Task<void> doFix(QString text, bool bulk);
    QCoro::Task<std::pair<std::optional<QJsonValue>, std::shared_ptr<Unmask>>> fixAsk(QString text, bool bulk);
    std::pair<QStringList, int> applyChanges(const std::optional<QJsonValue> &response, const Unmask &unmask);
    QCoro::Task<void> sumSend();
    void listenSoon();
    QCoro::Task<void> listen();
    void heard(int pass, const QString &words, bool final);
    void speechStatus(const QString &status);
    void stopHandsFree();
    QString passLocale() const;
    void keep();
    QCoro::Task<bool> restore();
    void drop();
    void vaultPut(const std::optional<QString> &text);

    int fieldIndex(const QString &id) const;
    bool shown(int i) const { return ans_.shown(fields_[i], fields_); }
    QString say(const QString &key, const Fill &fill = {}) const;
    Reading reading() const;
    QString providerName() const;
    void clearInput();
    void touch() { emit changed(); }

    Deps deps_;
    QJsonObject service_;
    QString lang_;
    std::optional<QJsonObject> form_;
    std::optional<QString> loadError_;
    QList<Field> fields_;
    Answers ans_;
    QStringList asked_;
    QList<Msg> msgs_;
    QStringList ticked_;
    int cur_ = -1;
    bool rescue_ = false;
    int lastSection_ = -1;
    int turn_ = 0;
    bool langChosen_ = false;
    bool ended_ = false;
    bool typing_ = false;
    bool langChips_ = false;
    bool changeChips_ = false;
    QString mode_ = QStringLiteral("chat");
    QString filter_;
    QString input_;
    QString note_;
    bool noteWarn_ = false;
    bool fixing_ = false;
    bool open_ = true;
    bool busy_ = false;
    bool paid_ = false;
    bool speechReady_ = false;
    bool listening_ = false;
    bool submitted_ = false;
    bool handsFree_ = false;
    int emptyPasses_ = 0;
    int pass_ = 0; // the listening pass whose results count
};

} // namespace quel::assistant
