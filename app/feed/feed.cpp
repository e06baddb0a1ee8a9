/*
 * Makes the feed's C++ types known to QML under one module name and version, after loading the
 * feed's compiled-in resources. It has to run before QML that imports these types is loaded.
 * Screen states and items can be created from QML, while the models are only named there and come
 * from the objects that own them.
 */
#include "feed/feed.h"

#include "feed/feed_picture.h"
#include "feed/feed_screen.h"
#include "feed/job_video.h"
#include "feed/new_post.h"
#include "feed/poster_sheet.h"
#include "feed/video_feed.h"
#include "feed/video_maker.h"
#include "feed/post_actions.h"
#include "feed/video_playback.h"

#include <QtQml>

// Stands outside the namespace because Q_INIT_RESOURCE declares a global function and does not
// link when used inside one.
static void initFeedResources() { Q_INIT_RESOURCE(feed); }

namespace quel {

void registerFeedTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    initFeedResources();
    qmlRegisterType<FeedScreenState>("Quelmo", 1, 0, "FeedScreenState");
    qmlRegisterType<FeedPicture>("Quelmo", 1, 0, "FeedPicture");
    qmlRegisterType<VideoMakerScreenState>("Quelmo", 1, 0, "VideoMakerScreenState");
    qmlRegisterType<JobVideoState>("Quelmo", 1, 0, "JobVideoState");
    qmlRegisterType<CreatePostScreenState>("Quelmo", 1, 0, "CreatePostScreenState");
    qmlRegisterType<BytesThumb>("Quelmo", 1, 0, "BytesThumb");
    qmlRegisterType<NewPostStarter>("Quelmo", 1, 0, "NewPostStarter");
    qmlRegisterType<VideoFeedScreenState>("Quelmo", 1, 0, "VideoFeedScreenState");
    // QML may use the type's name, but creating one there fails with this text as the reason.
    qmlRegisterUncreatableType<VideoPageModel>("Quelmo", 1, 0, "VideoPageModel", QStringLiteral("made by the video feed"));
    qmlRegisterType<IlsenaPosterState>("Quelmo", 1, 0, "IlsenaPosterState");
    qmlRegisterUncreatableType<JobCardModel>("Quelmo", 1, 0, "JobCardModel", QStringLiteral("made by the video maker"));
    qmlRegisterType<VideoPlayback>("Quelmo", 1, 0, "VideoPlayback");
    qmlRegisterType<CommentsSheetState>("Quelmo", 1, 0, "CommentsSheetState");
    qmlRegisterType<AuthorSheetState>("Quelmo", 1, 0, "AuthorSheetState");
    qmlRegisterUncreatableType<CommentListModel>("Quelmo", 1, 0, "CommentListModel", QStringLiteral("made by the comments sheet"));
    qmlRegisterUncreatableType<FeedPostModel>("Quelmo", 1, 0, "FeedPostModel", QStringLiteral("made by the feed page"));
}

} // namespace quel
