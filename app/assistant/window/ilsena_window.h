#pragma once
// The form assistant's window: a modal box over the app with the persona's
// header, the chat (or the review and the last page), the chips and the input
// line. IlsenaWindow is its controller: it shows the conversation of one
// IlsenaFormState and hands the user's taps, text, files, dates, times and
// dictation to it.
#include "assistant/ilsena.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;

// Opens the assistant for one catalogue service (at least "id" and "name") as a
// modal window over the window of `context`, and completes when it closes.
// `onOrders` runs after the window closed by the last page's orders button;
// `onSent` once a form without advance has been sent.
QCoro::Task<void> openIlsenaForm(QQuickItem *context, QuelStore *store, QJsonObject service,
                                 std::function<void()> onOrders, std::function<void()> onSent);

namespace assistant {

// The chat's bubbles, one row each, following the conversation's list.
class IlsenaMessages : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { Mine = Qt::UserRole + 1, Text, Bold, Small, Kind, Edit, Time, Check, Fresh, Colour };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Takes the conversation's list: new bubbles are inserted, changed ones updated.
    void follow(const QList<Msg> &messages);

private:
    QList<Msg> rows_;
};

class IlsenaWindow : public QObject {
    Q_OBJECT
    // The header.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool typing READ typing NOTIFY changed)
    Q_PROPERTY(QString languageChip READ languageChip NOTIFY changed)
    Q_PROPERTY(QString closeText READ closeText NOTIFY changed)
    // The body: "chat", "review" or "after"; loading and a load error.
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY changed)
    Q_PROPERTY(bool conversing READ conversing NOTIFY changed)
    // The service card.
    Q_PROPERTY(QString serviceName READ serviceName NOTIFY changed)
    Q_PROPERTY(QString price READ price NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QString provider READ provider NOTIFY changed)
    // The chat.
    Q_PROPERTY(QAbstractListModel *messages READ messages CONSTANT)
    Q_PROPERTY(QString changeText READ changeText NOTIFY changed)
    Q_PROPERTY(QString checkText READ checkText NOTIFY changed)
    Q_PROPERTY(QString freshText READ freshText NOTIFY changed)
    // The footer: chips as lists of {label, code, look}, the input line.
    Q_PROPERTY(QVariantList upperChips READ upperChips NOTIFY changed)
    Q_PROPERTY(bool upperCentred READ upperCentred NOTIFY changed)
    Q_PROPERTY(QVariantList lowerChips READ lowerChips NOTIFY changed)
    Q_PROPERTY(bool inputShown READ inputShown NOTIFY changed)
    Q_PROPERTY(QString input READ input NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString inputKind READ inputKind NOTIFY changed) // "text", "phone", "email", "multiline"
    Q_PROPERTY(bool listening READ listening NOTIFY changed)
    Q_PROPERTY(bool handsFree READ handsFree NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The review.
    Q_PROPERTY(QVariantList reviewRows READ reviewRows NOTIFY changed)
    Q_PROPERTY(QString reviewNote READ reviewNote NOTIFY changed)
    Q_PROPERTY(bool noteWarning READ noteWarning NOTIFY changed)
    Q_PROPERTY(bool correcting READ correcting NOTIFY changed)
    Q_PROPERTY(QString sumMissing READ sumMissing NOTIFY changed)
    Q_PROPERTY(bool sumMissingWarns READ sumMissingWarns NOTIFY changed)
    Q_PROPERTY(QString sumFiles READ sumFiles NOTIFY changed)
    Q_PROPERTY(bool hasAdvance READ hasAdvance NOTIFY changed)
    Q_PROPERTY(QString advance READ advance NOTIFY changed)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY changed)
    // The last page.
    Q_PROPERTY(bool paid READ paid NOTIFY changed)
    // Texts of the window in the conversation's language, by key: t.review, t.sumTitle…
    Q_PROPERTY(QVariantMap t READ texts NOTIFY changed)
    Q_PROPERTY(QString clock READ clock NOTIFY changed)

public:
    // The engine's dependencies; `context` is the item whose window shows the
    // pickers and notices.
    IlsenaWindow(IlsenaFormState::Deps deps, QJsonObject service, QQuickItem *context, QObject *parent = nullptr);
    ~IlsenaWindow() override;

    IlsenaFormState *state() const { return state_.get(); }

    QString subtitle() const;
    bool typing() const { return state_->typing(); }
    QString languageChip() const;
    QString closeText() const { return say(QStringLiteral("close")); }
    QString mode() const { return state_->mode(); }
    bool loaded() const { return state_->form().has_value(); }
    QString loadError() const { return state_->loadError().value_or(QString()); }
    QString loadingText() const { return say(QStringLiteral("loading")); }
    bool conversing() const;
    QString serviceName() const { return state_->serviceName(); }
    QString price() const;
    QString description() const;
    QString provider() const;
    QAbstractListModel *messages() const { return messages_; }
    QString changeText() const { return say(QStringLiteral("change")); }
    QString checkText() const { return say(QStringLiteral("check")); }
    QString freshText() const { return say(QStringLiteral("fresh")); }
    QVariantList upperChips() const;
    bool upperCentred() const { return state_->languageChips(); }
    QVariantList lowerChips() const;
    bool inputShown() const { return conversing() && state_->inputShown(); }
    QString input() const { return state_->input(); }
    QString hint() const;
    QString inputKind() const;
    bool listening() const { return state_->listening(); }
    bool handsFree() const { return state_->handsFree(); }
    bool busy() const { return state_->busy(); }
    QVariantList reviewRows() const;
    QString reviewNote() const { return state_->reviewNote(); }
    bool noteWarning() const { return state_->noteWarning(); }
    bool correcting() const { return state_->correcting(); }
    QString sumMissing() const { return state_->sumMissing(); }
    bool sumMissingWarns() const;
    QString sumFiles() const { return state_->sumFiles(); }
    bool hasAdvance() const { return state_->hasAdvance(); }
    QString advance() const { return state_->advance(); }
    QString sendLabel() const { return state_->sendLabel(); }
    bool paid() const { return state_->paid(); }
    QVariantMap texts() const;
    QString clock() const;

    // What the window hands over.
    Q_INVOKABLE void chip(const QString &code, const QString &label);
    Q_INVOKABLE void setInput(const QString &text);
    Q_INVOKABLE void send();
    Q_INVOKABLE void mic();
    Q_INVOKABLE void tapLanguage();
    Q_INVOKABLE void check();
    Q_INVOKABLE void fresh();
    Q_INVOKABLE void backToEdit();
    Q_INVOKABLE void submit();
    // The close button, Escape, the last page's two buttons.
    Q_INVOKABLE void close();
    Q_INVOKABLE void openOrders();
    bool ordersAsked() const { return orders_; }

    // Opens the form: its conversation starts loading.
    void start();

signals:
    void changed();
    // The window is to close (the conversation has been closed already).
    void closing();

private:
    QString say(const QString &key) const;
    QString app(const QString &key) const;
    QCoro::Task<void> pickFile(Field f);
    QCoro::Task<void> pickDate(Field f);
    QCoro::Task<void> pickTime(Field f);
    QVariantList chipList(const QList<Chip> &chips) const;

    std::unique_ptr<IlsenaFormState> state_;
    IlsenaMessages *messages_ = nullptr;
    QPointer<QQuickItem> context_;
    bool orders_ = false;
    bool closed_ = false;
};

// Registers the window's types under "Quelmo 1.0"; safe to call again.
void registerIlsenaTypes();

} // namespace assistant
} // namespace quel
