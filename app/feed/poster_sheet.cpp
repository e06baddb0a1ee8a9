/*
 * Drives the poster sheet, from the words typed to the poster handed back to the editor.
 * showIlsenaPoster opens the dialog with the store and the text, and waits for its answer.
 * Meanwhile make starts runMake, which asks the store for a poster and keeps its key, caption and
 * style together. Every visible value is derived from these and announced through the one changed
 * signal.
 */
#include "feed/poster_sheet.h"

#include "core/feed.h"
#include "core/store.h"
#include "ui/blocks.h"

#include <QVariantMap>

namespace quel {

namespace feed {
qint64 nextPosterStyle(bool posterShown, qint64 style)
{
    // Before a poster exists the starting style is asked for as it is (0 stays 0); with style 0
    // shown the next is 1. At the largest qint64 it stays put, as adding one would overflow.
    if (!posterShown) return style;
    return style < std::numeric_limits<qint64>::max() ? style + 1 : style;
}
} // namespace feed

IlsenaPosterState::IlsenaPosterState(QObject *parent) : QObject(parent) {}

QObject *IlsenaPosterState::storeObject() const { return store_; }

void IlsenaPosterState::setStore(QObject *store)
{
    store_ = qobject_cast<QuelStore *>(store);
    emit changed();
}

QString IlsenaPosterState::posterUrl() const
{
    if (!key_ || !store_) return {};
    // A poster is addressed as a square photo with its key.
    FeedMedia m;
    m.key = *key_;
    m.type = QStringLiteral("photo");
    m.w = 1080;
    m.h = 1080;
    return store_->feedMediaUrl(m);
}

QString IlsenaPosterState::makeLabel() const
{
    if (busy_) return QStringLiteral("Ilsena is making it…");
    return key_ ? QStringLiteral("Another style") : QStringLiteral("Make poster");
}

void IlsenaPosterState::make(const QString &about) { runMake(about); }

QCoro::Task<void> IlsenaPosterState::runMake(QString about)
{
    QPointer<IlsenaPosterState> self(this);
    if (busy_ || !store_) co_return;
    const QString text = about.trimmed();
    if (text.isEmpty()) {
        emit noticed(QStringLiteral("Tell Ilsena what the post is about."));
        co_return;
    }
    // Set before the first wait, so a second press during the request ends at the check above.
    busy_ = true;
    emit changed();
    const qint64 style = feed::nextPosterStyle(key_.has_value(), style_);
    QPointer<QuelStore> store = store_;
    const QuelStore::Poster poster = co_await store->ilsenaPoster(text, style);
    if (!self) co_return;
    self->busy_ = false;
    // Without a key the old poster, caption and style stay, so trying again asks for the same next
    // style.
    if (poster.key) {
        // The new poster replaces the one shown.
        self->key_ = poster.key;
        self->caption_ = poster.caption;
        self->style_ = poster.style;
    }
    emit self->changed();
    if (poster.error) emit self->noticed(*poster.error);
}

QCoro::Task<std::optional<PosterChoice>> showIlsenaPoster(QPointer<QQuickItem> context, QPointer<QuelStore> store,
                                                         QString about)
{
    if (!context || !store) co_return std::nullopt;
    QVariantMap props;
    props.insert(QStringLiteral("store"), QVariant::fromValue<QObject *>(store.data()));
    props.insert(QStringLiteral("about"), about.trimmed().left(feed::kAboutMax));
    const std::optional<QVariant> answer =
        co_await runDialogOf(context, QStringLiteral("qrc:/quel/qml/PosterSheet.qml"), props);
    // A sheet closed without a choice can answer with nothing, an invalid value or a null one; all
    // count as no poster.
    if (!answer || !answer->isValid() || answer->isNull()) co_return std::nullopt;
    const QVariantMap m = answer->toMap();
    const QString key = m.value(QStringLiteral("key")).toString();
    if (key.isEmpty()) co_return std::nullopt;
    co_return PosterChoice{m.value(QStringLiteral("caption")).toString(), key};
}

} // namespace quel
