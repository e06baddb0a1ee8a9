#pragma once
// The live line's text form: an incremental parser fed with the answer's bytes as
// they arrive, in chunks of any size. Api::live (live.cpp) drives it.
#include "core/api.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>

namespace quel {

class LiveParser {
public:
    // Decodes one chunk and appends every event and ping it completes to `out`.
    // Gives the number of lines it ended. Malformed UTF-8 throws StreamError.
    int feed(QByteArrayView chunk, QList<LiveEvent> &out);
    // The body ended: a character cut at the end throws StreamError; an event not
    // ended by an empty line is dropped.
    void finish();

private:
    void line(const QString &text, QList<LiveEvent> &out);

    QStringDecoder decoder_{QStringDecoder::Utf8};
    QString pending_;      // text of the line not yet ended
    bool afterCR_ = false; // the last character seen was CR: a following LF is part of it
    QString id_;
    QString name_ = QStringLiteral("message");
    QString data_;
};

} // namespace quel
