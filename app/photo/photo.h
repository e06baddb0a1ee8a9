#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

#include <qcoro/qcorotask.h>

namespace quel {

// A chat photo ready to send: the JPEG, its size in pixels and a small
// thumbnail as a "data:image/jpeg;base64," text.
struct ReadyPhoto {
    QByteArray bytes;
    int width = 0;
    int height = 0;
    QString thumb;
};

// A picked picture that cannot be used; `message` is shown to the user as it is.
class PhotoProblem : public std::exception {
public:
    explicit PhotoProblem(QString text);
    const char *what() const noexcept override { return utf8.constData(); }

    QString message;

private:
    QByteArray utf8;
};

// The largest JPEG each routine hands out. Tests lower them: no picture of
// the sizes these routines make comes near them.
struct PhotoLimits {
    qsizetype chatPhoto = 7340032;
    qsizetype profilePhoto = 143360;
    qsizetype videoPhoto = 3891200;
};

// Each takes the picked file's bytes, decodes them straight to the size it
// needs and encodes the JPEG on a background worker. Refusals throw
// PhotoProblem; a failing encoder reaches the caller as it is.
QCoro::Task<ReadyPhoto> readyPhoto(QByteArray file, PhotoLimits limits = {}); // at most 1600 px, quality 82, 72 px thumbnail
QCoro::Task<QString> profilePhoto(QByteArray file, PhotoLimits limits = {});  // centred square of at most 480 px
QCoro::Task<QString> videoPhoto(QByteArray file, PhotoLimits limits = {});    // at most 1280 px, quality 85

} // namespace quel
