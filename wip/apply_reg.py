p='/work/wt/i41/app/feed/feed.qrc'
s=open(p).read()
s=s.replace('''        <file>qml/PosterSheet.qml</file>
''','''        <file>qml/PosterSheet.qml</file>
        <file>qml/NewPostBox.qml</file>
        <file>qml/CreatePostScreen.qml</file>
        <file>qml/VideoFeedScreen.qml</file>
        <file>qml/VideoPage.qml</file>
        <file>qml/VideoAction.qml</file>
''')
open(p,'w').write(s)
p='/work/wt/i41/app/feed/feed.cpp'
s=open(p).read()
s=s.replace('#include "feed/poster_sheet.h"\n','#include "feed/job_video.h"\n#include "feed/new_post.h"\n#include "feed/poster_sheet.h"\n#include "feed/video_feed.h"\n')
s=s.replace('''    qmlRegisterType<MakerThumb>("Quelmo", 1, 0, "MakerThumb");''','''    qmlRegisterType<JobVideoState>("Quelmo", 1, 0, "JobVideoState");
    qmlRegisterType<CreatePostScreenState>("Quelmo", 1, 0, "CreatePostScreenState");
    qmlRegisterType<BytesThumb>("Quelmo", 1, 0, "BytesThumb");
    qmlRegisterType<NewPostStarter>("Quelmo", 1, 0, "NewPostStarter");
    qmlRegisterType<VideoFeedScreenState>("Quelmo", 1, 0, "VideoFeedScreenState");
    qmlRegisterUncreatableType<VideoPageModel>("Quelmo", 1, 0, "VideoPageModel", QStringLiteral("made by the video feed"));''')
open(p,'w').write(s)
# maker thumbnails through BytesThumb
p='/work/wt/i41/app/feed/video_maker.h'
s=open(p).read()
a=s.index('// A chosen photo\'s thumbnail, decoded from the bytes the maker keeps.')
b=s.index('} // namespace quel')
s=s[:a]+s[b:]
s=s.replace('''    const QStringList &photoUrls() const { return photoUrls_; }''','''    const QStringList &photoUrls() const { return photoUrls_; }
    // The thumbnails are decoded from these bytes, never from the data URLs.
    Q_INVOKABLE QByteArray thumbBytes(int index) const;
    static constexpr int kThumbWidth = 162;''')
open(p,'w').write(s)
p='/work/wt/i41/app/feed/video_maker.cpp'
s=open(p).read()
a=s.index('// ---------------------------------------------------------------- thumbnails')
b=s.index('} // namespace quel')
s=s[:a]+'''QByteArray VideoMakerScreenState::thumbBytes(int index) const
{
    return index >= 0 && index < photoBytes_.size() ? photoBytes_.at(index) : QByteArray();
}

'''+s[b:]
open(p,'w').write(s)
p='/work/wt/i41/app/feed/qml/VideoMakerScreen.qml'
s=open(p).read()
old='''                                MakerThumb {
                                    objectName: "makerThumbPicture"
                                    anchors.fill: parent
                                    maker: st
                                    index: parent.parent.index
                                }'''
assert old in s
s=s.replace(old,'''                                BytesThumb {
                                    objectName: "makerThumbPicture"
                                    anchors.fill: parent
                                    source: st
                                    index: parent.parent.index
                                    decodeWidth: 162
                                }''')
open(p,'w').write(s)
p='/work/wt/i41/tests/feed/test_screen_video_maker.cpp'
s=open(p).read()
s=s.replace('''        auto *thumb = qobject_cast<MakerThumb *>(item(QStringLiteral("makerThumbPicture")));
        QVERIFY(thumb);
        QTRY_COMPARE(thumb->image().width(), MakerThumb::kDecodeWidth);''','''        auto *thumb = qobject_cast<BytesThumb *>(item(QStringLiteral("makerThumbPicture")));
        QVERIFY(thumb);
        QTRY_COMPARE(thumb->image().width(), VideoMakerScreenState::kThumbWidth);''')
s=s.replace('#include "feed/video_maker.h"\n','#include "feed/new_post.h"\n#include "feed/video_maker.h"\n')
open(p,'w').write(s)
p='/work/wt/i41/app/feed/feed.cpp'
s=open(p).read()
