#pragma once
// The community feed: photo and text posts, which stay, and video posts, which
// the service keeps for 24 hours.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace quel {

// One photo or video of a post.
struct FeedMedia {
    QString key;
    QString type;
    qint64 w = 0;
    qint64 h = 0;

    bool video() const { return type == QLatin1String("video"); }

    static std::optional<FeedMedia> fromJson(const QJsonObject &o);
};

struct FeedPost {
    QString id;
    QString authorId;
    QString authorName = QStringLiteral("User");
    QString text;
    QString kind = QStringLiteral("text");
    std::optional<QString> authorPhoto;
    QList<FeedMedia> media;
    qint64 likes = 0;
    qint64 comments = 0;
    qint64 shares = 0;
    bool liked = false;
    bool mine = false;
    qint64 at = 0;      // epoch ms
    qint64 expires = 0; // epoch ms; video posts leave the feed then

    bool video() const { return kind == QLatin1String("video"); }

    static std::optional<FeedPost> fromJson(const QJsonObject &o);
};

struct FeedComment {
    QString id;
    QString authorId;
    QString authorName = QStringLiteral("User");
    QString text;
    std::optional<QString> authorPhoto;
    qint64 at = 0;
    bool mine = false;

    static std::optional<FeedComment> fromJson(const QJsonObject &o);
};

} // namespace quel
