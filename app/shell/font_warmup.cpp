#include "shell/font_warmup.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>

#include <utility>
#include <vector>

namespace quel {

QString interfaceSymbols() {
    // Reactions first (the message menu's row), then the call, media and
    // status marks of bubbles, chat rows and notices.
    return QStringLiteral("\U0001F44D\u2764\uFE0F\U0001F602\U0001F62E\U0001F622\U0001F64F"
                          "\U0001F4DE\U0001F4F9\U0001F3A5\U0001F3AC\U0001F4F7\U0001F3A4\U0001F4CE\U0001F4C4"
                          "\U0001F642\U0001F512\U0001F514\U0001F515\U0001F4AC\U0001F465\u26A0\uFE0F\u23F3\u2705"
                          "\u2713\u2605\u25F7\u21AA\u2192\u2022\u20B9\u2039\u203A\u2016\u23F9\u25B6\u24D8");
}

namespace {

// Chips, call lines and reactions are drawn at 13 pixels, bubbles' text at 15.
constexpr int kSizes[] = {13, 15};

using Step = std::pair<QString, int>;

std::vector<Step> steps() {
    std::vector<Step> out;
    const QString text = interfaceSymbols();
    for (int size : kSizes) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype from = 0;
        while (finder.toNextBoundary() != -1) {
            const qsizetype to = finder.position();
            if (to > from) out.emplace_back(text.mid(from, to - from), size);
            from = to;
        }
    }
    return out;
}

// Takes what is left one step per turn of the event loop: a fallback font found
// and loaded in one turn, input and frames between them.
class SymbolWarmer : public QObject {
public:
    explicit SymbolWarmer(QObject *parent) : QObject(parent), left_(steps()) {}

    void step() {
        if (next_ >= left_.size()) {
            deleteLater();
            return;
        }
        warmSymbol(left_[next_].first, left_[next_].second);
        ++next_;
        QTimer::singleShot(0, this, &SymbolWarmer::step);
    }

private:
    std::vector<Step> left_;
    size_t next_ = 0;
};

} // namespace

void warmSymbol(const QString &grapheme, int pixelSize) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    QTextLayout layout(grapheme, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // Drawn once: the glyph's bitmap is made and kept by its font at this size.
    QImage image(2 * pixelSize, 2 * pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(0x54, 0x65, 0x6f));
    painter.drawText(QPointF(0, pixelSize), grapheme);
}

void warmSymbolsNow() {
    for (const Step &s : steps()) warmSymbol(s.first, s.second);
}

void warmFallbackFonts(QQuickWindow *window) {
    if (!window) return;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [window] { (new SymbolWarmer(window))->step(); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

} // namespace quel
