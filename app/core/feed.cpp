/*
 * Turns JSON objects from the service into posts, media and comments, or into nothing when a
 * number or list has the wrong type. Each fromJson wraps its object in a json::Reader, copies the
 * members across and asks ok() last, because the reader merely notes a bad member while reading
 * goes on. Texts, flags and the author cannot fail; they fall back to defaults.
 */
#include "core/feed.h"

#include "core/json_read.h"

namespace quel {

namespace {

// The author fields come from the record's "author" object; anything else counts
// as an empty author.
struct Author {
    QString id;
    QString name;
    std::optional<QString> photo;
};

// The Reader is const here, so an odd author cannot make the record bad. A photo that is not a
// text stays absent.
Author authorOf(const json::Reader &r)
{
    const json::Reader a(r.object("author").value_or(QJsonObject()));
    return Author{a.text("id"), a.text("name", QStringLiteral("User")), a.textIf("photo")};
}

} // namespace

std::optional<FeedMedia> FeedMedia::fromJson(const QJsonObject &o)
{
    json::Reader r(o);
    FeedMedia m;
    m.key = r.text("key");
    m.type = r.text("type");
    m.w = r.integer("w");
    m.h = r.integer("h");
    if (!r.ok()) return std::nullopt;
    return m;
}

std::optional<FeedPost> FeedPost::fromJson(const QJsonObject &o)
{
    json::Reader r(o);
    FeedPost p;
    p.id = r.text("id", QStringLiteral("null"));
    const Author a = authorOf(r);
    p.authorId = a.id;
    p.authorName = a.name;
    p.authorPhoto = a.photo;
    p.text = r.text("text");
    p.kind = r.text("kind", QStringLiteral("text"));
    for (const QJsonObject &m : json::objectsOf(r.list("media"))) {
        const auto media = FeedMedia::fromJson(m);
        // One unreadable item drops the whole post: a width sent as the text "640" is enough.
        // Entries that are not objects were already skipped by objectsOf().
        if (!media) return std::nullopt;
        p.media.append(*media);
    }
    p.likes = r.integer("likes");
    p.comments = r.integer("comments");
    p.shares = r.integer("shares");
    p.liked = r.isTrue("liked");
    p.mine = r.isTrue("mine");
    p.at = r.integer("at");
    p.expires = r.integer("expires");
    if (!r.ok()) return std::nullopt;
    return p;
}

std::optional<FeedComment> FeedComment::fromJson(const QJsonObject &o)
{
    json::Reader r(o);
    FeedComment c;
    c.id = r.text("id");
    const Author a = authorOf(r);
    c.authorId = a.id;
    c.authorName = a.name;
    c.authorPhoto = a.photo;
    c.text = r.text("text");
    c.at = r.integer("at");
    c.mine = r.isTrue("mine");
    if (!r.ok()) return std::nullopt;
    return c;
}

} // namespace quel
