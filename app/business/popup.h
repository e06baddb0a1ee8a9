#pragma once
// The centred popup of the business screens: a white panel in the middle of the
// window over a blurred, dimmed copy of what lies behind. A tap on the backdrop
// (or Escape) closes it like the back action, unless the page declines by
// setting its `canGoBack` to false.
//
// The page is a QML component made inside the panel with the given properties;
// when it declares a `popup` property, that is set to the frame, so the page can
// close the popup itself with popup.close(result).
#include <QQuickItem>
#include <QRectF>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace quel {

// Where the panel stands in a window of w x h with a keyboard inset at the bottom
// and system padding at the top and bottom. Its height is the limit; a panel
// that fits its content is as high as `content`, at most that.
QRectF popupPanel(qreal w, qreal h, qreal keyboard, qreal padTop, qreal padBottom, qreal maxWidth, bool fit,
                  qreal content = 0);

// Opens the page in the popup over the window of `context`; completes with the
// page's result when the popup closes, null when it closed without one. The page
// is made over several frames; with `pageFirst` the popup shows only once it is
// made, so its first frame already holds the whole page (for small pages: a long
// one would keep the popup from showing meanwhile).
QCoro::Task<QVariant> showPopup(QQuickItem *context, QUrl page, QVariantMap properties, qreal maxWidth,
                                bool fit = false, bool pageFirst = false);

// The full-window layer a new popup or window blurs: the topmost popup shown
// now, else the view's page content.
QQuickItem *popupBackdrop(QQuickItem *context);
// Makes a full-window layer from `url` on top of the pages of `context`'s window,
// under the notices; null when it could not be made.
QQuickItem *makeLayer(QQuickItem *context, const QString &url, const QVariantMap &props);

} // namespace quel
