#pragma once
// The backup-PIN dialog: asks for the six digits and opens the key backup with
// them, telling the user how it went with notices.
#include <QPointer>
#include <QQuickItem>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;

QCoro::Task<void> askBackupPin(QPointer<QQuickItem> context, QPointer<QuelStore> store);

} // namespace quel
