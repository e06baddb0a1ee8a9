/*
 * Carries a service document from link to screen to saved file. A link is first reduced to an
 * accepted path; showDocument then puts up a window layer and waits on a DialogAnswer until it is
 * answered or the window is destroyed. In the window state, begin() starts load(), which fills
 * bytes_, then kind_, then the picture or the PDF pages, emitting changed() after each stage, and
 * runSave() later writes those same bytes_. Both coroutines recheck that the state still exists
 * and is not closed after every wait. Picture bytes, rendered PDF pages included, are decoded
 * through decodeDocPicture.
 */
#include "business/doc_view.h"

#include "business/order_chat.h"
#include "business/popup.h"
#include "core/api.h"
#include "core/crypto.h"
#include "core/json_read.h"
#include "core/store.h"
#include "media/files.h"
#include "ui/blocks.h"
#include "ui/file_dialogs.h"
#include "ui/open_page.h"
#include "ui/picture_guard.h"

#include <QBuffer>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>
#include <algorithm>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

namespace quel {

namespace {

// "/api/" then a response file (an 18-digit lower-case hex key and a name with no
// "/", "?", "#" or blank) or an order's proof or deal proof.
const QRegularExpression &docPattern() {
    // Anchored at both ends, so a query, a fragment or a further folder after the file name makes
    // the whole path fail. The long escape list spells out Unicode blanks as well as the ASCII
    // ones. The object is static, so the pattern is built once and shared by later calls.
    static const QRegularExpression re(QStringLiteral(
        "^/api/(?:web-services/[0-9]+/response-file/[0-9a-f]{18}/"
        "[^/?#\\x{0009}-\\x{000D}\\x{0020}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
        "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]+"
        "|jobs/[0-9]+/(?:proof|deal/proof))$"));
    return re;
}

// Takes ASCII digits and letters only; -1 tells the caller that the escape is broken.
int hexValue(QChar c) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f')) return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F')) return c.unicode() - 'A' + 10;
    return -1;
}

// Strict percent-decoding as UTF-8; none for a "%" without two hex digits or bytes
// that are not UTF-8.
std::optional<QString> percentDecoded(const QString &part) {
    QByteArray bytes;
    qsizetype i = 0;
    while (i < part.size()) {
        if (part.at(i) != QLatin1Char('%')) {
            // Text between escapes is copied as one UTF-8 run, so characters that arrive unescaped
            // survive next to escaped ones.
            qsizetype j = part.indexOf(QLatin1Char('%'), i);
            if (j < 0) j = part.size();
            bytes += part.mid(i, j - i).toUtf8();
            i = j;
            continue;
        }
        // Two characters must follow the "%": in "a%4" the index is 1 and the size 3, so 3 >= 3
        // refuses it, while "a%41" passes.
        if (i + 2 >= part.size()) return std::nullopt;
        const int hi = hexValue(part.at(i + 1));
        const int lo = hexValue(part.at(i + 2));
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes += char(hi * 16 + lo);
        i += 3;
    }
    // Decoding waits until all bytes are gathered because one character may span several escapes:
    // "%C3%A9" is a single "é". Stateless makes a sequence cut off at the end count as an error
    // instead of being held back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString out = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return out;
}

} // namespace

std::optional<QString> docPathOf(const QString &text, const QString &site) {
    QString rest = text.trimmed();
    const QUrl siteUrl(site.trimmed());
    QString host = siteUrl.host();
    if (host.startsWith(QLatin1String("www."))) host = host.mid(4);
    // Only an https site has its origin taken off; with any other site setting, just a bare
    // "/api/..." path can pass. A port in the setting becomes part of both origins and must then
    // appear in the link too.
    if (siteUrl.scheme() == QLatin1String("https") && !host.isEmpty()) {
        const QString port = siteUrl.port() > 0 ? QStringLiteral(":") + QString::number(siteUrl.port()) : QString();
        for (const QString &origin : {QStringLiteral("https://") + host + port, QStringLiteral("https://www.") + host + port})
            if (rest.startsWith(origin)) {
                rest = rest.mid(origin.size());
                break;
            }
    }
    // Matching comes after the origin is removed. A longer host name that merely begins with the
    // site's leaves a rest that does not start with "/api/", and so is refused here.
    if (!docPattern().match(rest).hasMatch()) return std::nullopt;
    return rest;
}

std::optional<QString> docPathOf(const QString &text) { return docPathOf(text, makerSite()); }

QString docNameOf(const QString &path) {
    // Without a "/" lastIndexOf gives -1, so the part starts at 0 and is the whole text. "a%20b"
    // becomes "a b", while "50%" cannot be decoded and stays as it is.
    const QString part = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return percentDecoded(part).value_or(part);
}

QString docKindOf(const QByteArray &b) {
    // quint8 matters: where char is signed, 0xFF would read as -1 and the comparisons below would
    // never match.
    const auto at = [&b](qsizetype i) { return quint8(b.at(i)); };
    // Each length test comes before the bytes are indexed, which keeps at() in range for short or
    // empty data; those end as "other".
    const qsizetype n = b.size();
    if (n > 4 && b.startsWith("%PDF")) return QStringLiteral("pdf");
    if (n > 3 && at(0) == 0xFF && at(1) == 0xD8) return QStringLiteral("image");
    if (n > 8 && at(0) == 0x89 && at(1) == 0x50 && at(2) == 0x4E && at(3) == 0x47) return QStringLiteral("image");
    if (n > 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP") return QStringLiteral("image");
    if (n > 6 && b.startsWith("GIF")) return QStringLiteral("image");
    return QStringLiteral("other");
}

QSizeF docWindowSize(QSizeF screen, const QString &kind, std::optional<QSizeF> picture) {
    const qreal W = screen.width();
    const qreal H = screen.height();
    // Used for everything but a picture with a known, positive size, so also while a picture is
    // still being decoded.
    const QSizeF plain(W > 700 ? 640 : W - 24, 0.84 * H);
    if (kind != QLatin1String("image") || !picture || !(picture->width() > 0) || !(picture->height() > 0))
        return plain;
    const qreal w = picture->width();
    const qreal h = picture->height();
    const qreal widthLimit = W > 700 ? 920 : W - 24;
    const qreal heightLimit = 0.9 * H;
    // The tightest of three limits wins: width, height less 55 for the header, and 2.5 times
    // enlargement. On a 1000 x 800 screen a 2000 x 1000 picture gets min(0.46, 0.665, 2.5) = 0.46,
    // hence a window of 920 x 515.
    const qreal scale = std::min({widthLimit / w, (heightLimit - 55) / h, 2.5});
    // A screen too small for the header: the plain size.
    if (!(scale > 0)) return plain;
    // Small pictures still get a window 280 wide, and the height grows in the same ratio. A 50 x
    // 50 picture scales by 2.5 to 125, is widened to 280, and the window becomes 280 x 335.
    const qreal width = std::max<qreal>(w * scale, 280);
    const qreal height = std::min(h * scale * (width / (w * scale)) + 55, heightLimit);
    return QSizeF(width, height);
}

QImage decodeDocPicture(const QByteArray &bytes, int longSide) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The check comes before any pixels are read; a picture it does not accept gives a null image,
    // which callers treat as not showable.
    if (checkPicture(reader, bytes) != PictureCheck::ok) return {};
    // Qt counts this limit in megabytes, hence the division of the byte bound.
    reader.setAllocationLimit(int(kMaxFullDecodeBytes / (1024 * 1024)));
    const QSize size = reader.size();
    // Where the format's reader can scale, the reduction happens during decoding, so the full-size
    // image need not be built first. A 6000 x 4000 picture with longSide 2400 is read as 2400 x
    // 1600.
    if (std::max(size.width(), size.height()) > longSide && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(size.scaled(longSide, longSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    return image;
}

// ---------------------------------------------------------------- state

DocWindowState::~DocWindowState() { end(); }

QObject *DocWindowState::storeObject() const { return store_.data(); }

void DocWindowState::setStore(QObject *store) {
    store_ = qobject_cast<QuelStore *>(store);
    emit changed();
}

QString DocWindowState::moreLine() const {
    const int shown = pageCount();
    // Empty unless the service reported more pages than it sent: 10 pages of 40 give a line, 10 of
    // 10 none.
    if (!pages_ || total_ <= shown) return {};
    return QStringLiteral("Showing %1 of %2 pages. Save the file to see all of it.").arg(shown).arg(total_);
}

QString DocWindowState::sign() const {
    if (kind_ == QLatin1String("pdf")) return QStringLiteral("📄");
    if (kind_ == QLatin1String("image")) return QStringLiteral("\U0001F5BC\uFE0F");
    return QStringLiteral("📎");
}

void DocWindowState::begin(QQuickItem *window) {
    window_ = window;
    // Store and path must be set before this call: begun_ is raised even when load() finds no
    // store, and a second call only replaces the window.
    if (begun_ || closed_) return;
    begun_ = true;
    load();
}

void DocWindowState::end() { closed_ = true; }

QCoro::Task<void> DocWindowState::load() {
    // The state can be destroyed or closed during any wait, so each one is followed by a test of
    // self and closed_ before a member is touched.
    QPointer<DocWindowState> self(this);
    QPointer<QuelStore> store = store_;
    if (!store) co_return;
    try {
        const QByteArray bytes = co_await store->api->bytes(path_);
        if (!self || self->closed_) co_return;
        // Kept before any preview is tried, so that saving still works when the picture cannot be
        // decoded or the PDF pages do not come.
        bytes_ = bytes;
        kind_ = docKindOf(bytes);
        emit changed();
        if (kind_ == QLatin1String("image")) {
            // Made before the await: GCC 12 destroys a capturing lambda inside a
            // co_await expression twice.
            QFuture<QImage> decoding = QtConcurrent::run([bytes] { return decodeDocPicture(bytes); });
            const QImage image = co_await decoding;
            if (!self || self->closed_) co_return;
            if (!image.isNull() && image.width() > 0 && image.height() > 0) {
                picture_ = image;
                pictureSize_ = QSizeF(image.width(), image.height());
                emit changed();
            }
        } else if (kind_ == QLatin1String("pdf")) {
            if (!store) co_return;
            const Api::RawResult r =
                co_await store->api->raw(QStringLiteral("/api/cv/doc-pages"), bytes, QStringLiteral("application/pdf"));
            if (!self || self->closed_) co_return;
            const QJsonObject answer = r.data.isObject() ? r.data.toObject() : QJsonObject();
            const QJsonValue pages = answer.value(QLatin1String("pages"));
            if (r.status == 200 && r.data.isObject() && pages.isArray()) {
                const QJsonValue total = answer.value(QLatin1String("total"));
                int count = 0;
                // A missing or null total counts as 0, which also silences moreLine(). Any other
                // non-number throws and ends in the general catch below.
                if (!total.isUndefined() && !total.isNull()) {
                    if (!total.isDouble()) throw BadRecord();
                    // Clamped while still a double, because converting one outside int's range is
                    // undefined behaviour.
                    count = int(std::clamp<double>(std::trunc(total.toDouble()), -1e9, 1e9));
                }
                QList<QByteArray> images;
                for (const QJsonValue &p : pages.toArray())
                    if (p.isString()) images.append(unb64(p.toString()));
                total_ = count;
                pages_ = images;
            } else {
                // The service's own text is preferred; bytes_ is already set, so only the preview
                // has failed.
                const QJsonValue error = answer.value(QLatin1String("error"));
                error_ = error.isString() ? error.toString() : kDocPdfUnshown;
            }
            emit changed();
        }
    } catch (const ApiError &e) {
        if (self && !self->closed_) {
            error_ = e.message;
            emit changed();
        }
    } catch (...) {
        if (self && !self->closed_) {
            error_ = kDocUnopenable;
            emit changed();
        }
    }
}

QImage DocWindowState::pageImage(int i) const {
    if (!pages_ || i < 0 || i >= pages_->size()) return {};
    // Decoded anew at each call; only the compressed pages are kept in pages_.
    return decodeDocPicture(pages_->at(i), 2400);
}

QSizeF DocWindowState::sizeFor(qreal screenWidth, qreal screenHeight) const {
    return docWindowSize(QSizeF(screenWidth, screenHeight), kind_,
                         pictureSize_.isEmpty() ? std::nullopt : std::optional<QSizeF>(pictureSize_));
}

void DocWindowState::save() {
    // runSave() dereferences bytes_ without a test, so this check has to stay in front of it.
    if (!bytes_) return;
    runSave();
}

QCoro::Task<void> DocWindowState::runSave() {
    QPointer<DocWindowState> self(this);
    QPointer<QQuickItem> window = window_;
    // A copy held by the coroutine, independent of the state while the dialog is open and the file
    // is being written.
    const QByteArray bytes = *bytes_;
    // A name from the service becomes a file name: no folders, no control characters.
    const QString suggested = safeFileName(name_);
    auto asking = chooseWhereToSave(window, QStringLiteral("Save ") + suggested, suggested, saveFolder());
    const FileChoice choice = co_await std::move(asking);
    if (!self || self->closed_ || !window) co_return;
    bool ok = !choice.failed;
    if (ok) {
        // No path and no failure ends quietly, without a notice; a failed dialog skips this block
        // and reaches the failure notice.
        if (choice.path.isEmpty()) co_return;
        ok = co_await writeWholeAway(choice.path, bytes);
        if (!self || self->closed_ || !window) co_return;
    }
    toast(window, ok ? kDocSaved : kDocSaveFailed);
    if (ok) emit saved();
}

// ---------------------------------------------------------------- picture

DocPicture::DocPicture(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void DocPicture::setImage(const QImage &image) {
    image_ = image;
    emit imageChanged();
    update();
}

void DocPicture::paint(QPainter *painter) {
    if (image_.isNull() || width() <= 0 || height() <= 0) return;
    const QSizeF box(width(), height());
    // A 400 x 200 image in a 100 x 100 box is drawn 100 x 50 when fitted. When covering it is 200
    // x 100 and starts at x = -50, so the clip below cuts both sides.
    QSizeF size = QSizeF(image_.size()).scaled(box, cover_ ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target((box.width() - size.width()) / 2, (box.height() - size.height()) / 2, size.width(), size.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipRect(QRectF(QPointF(0, 0), box));
    painter->drawImage(target, image_);
}

// ---------------------------------------------------------------- entry points

QQuickItem *docLink(QQuickItem *parent, QuelStore *store, const QString &path, const QString &name) {
    registerBusinessTypes();
    if (!parent) return nullptr;
    QQmlEngine *engine = qmlEngine(parent);
    if (!engine) return nullptr;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/quel/qml/DocLink.qml")));
    QVariantMap props{{QStringLiteral("store"), QVariant::fromValue<QObject *>(store)},
                      {QStringLiteral("path"), path},
                      {QStringLiteral("name"), name}};
    auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(props));
    if (!item) {
        for (const auto &e : component.errors()) qWarning("quelmo: %s", qPrintable(e.toString()));
        return nullptr;
    }
    // Two different parents are needed: setParent ties the item's lifetime to `parent`,
    // setParentItem makes it appear in the scene.
    item->setParent(parent);
    item->setParentItem(parent);
    return item;
}

QCoro::Task<void> showDocument(QQuickItem *context, QuelStore *store, QString path, QString name) {
    registerBusinessTypes();
    if (name.isEmpty()) name = docNameOf(path);
    // Owned by this coroutine, so it lives exactly as long as the wait for it.
    auto answer = std::make_unique<DialogAnswer>();
    QVariantMap props{{QStringLiteral("answer"), QVariant::fromValue<QObject *>(answer.get())},
                      {QStringLiteral("store"), QVariant::fromValue<QObject *>(store)},
                      {QStringLiteral("path"), path},
                      {QStringLiteral("name"), name}};
    QPointer<QQuickItem> window = makeLayer(context, QStringLiteral("qrc:/quel/qml/DocWindow.qml"), props);
    if (!window) co_return;
    // A window destroyed without an answer, for instance along with its screen, would otherwise
    // leave this coroutine waiting forever. With the answer as context object, the connection ends
    // when the answer does.
    QObject::connect(window, &QObject::destroyed, answer.get(), [a = answer.get()] { a->give(QVariant()); });
    co_await qCoro(answer.get(), &DialogAnswer::answered);
    if (window) {
        QMetaObject::invokeMethod(window, "leave");
        // Removal is put off by 220 ms after "leave" is invoked. The window is both the timer's
        // context and guarded by a QPointer, so its earlier destruction does no harm.
        QTimer::singleShot(220, window, [window] {
            if (window) window->deleteLater();
        });
    }
}

} // namespace quel
