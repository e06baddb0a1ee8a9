#pragma once
// A living Community feed for the demo world: photo posts with one to ten photos,
// text posts, video posts with their posters and stays, comments and likes, by
// the demo people and by the main account, spread over the last weeks.
#include <QByteArray>
#include <QSize>
#include <QStringList>

namespace quel::service {

class LocalService;

struct DemoFeed {
    QStringList posts;  // the photo and text posts' ids, newest first
    QStringList videos; // the video posts' ids, newest first
};

// `users`: the demo world's user ids, the main account first (twelve of them).
DemoFeed seedFeedDemo(LocalService &service, const QStringList &users);

// A JPEG landscape of that size; `seed` picks its colours and shapes.
QByteArray demoPicture(QSize size, int seed);

} // namespace quel::service
