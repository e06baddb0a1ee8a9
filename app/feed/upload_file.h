#pragma once
// A feed file put up straight from its file on disk: the request body is read
// from the file while it is sent, so a 40 MB video never sits whole in memory.
// The answers and texts are those of QuelStore::uploadFeedFile.
#include "core/store.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

namespace quel::feed {

QCoro::Task<QuelStore::Upload> uploadFeedFileFrom(QPointer<QuelStore> store, QString path, bool video);

} // namespace quel::feed
