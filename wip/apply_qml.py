import re
p='/work/wt/i41/app/shell/qml/PostPage.qml'
s=open(p).read()
old_videos='''    ComingScreen {
        anchors.fill: parent
        visible: post.segment === 0
        title: "Videos"
        topRoom: 56
    }
'''
assert old_videos in s
s=s.replace(old_videos,'''    // Each segment's screen lives only while it is chosen: made anew each time.
    Loader {
        objectName: "videosLoader"
        anchors.fill: parent
        active: post.segment === 0
        sourceComponent: VideoFeedScreen {
            store: post.store
            navigator: post.navigator
            active: post.active
            topRoom: 64
            onPostVideo: post.newVideo()
        }
    }
''')
s=s.replace('''    // The maker lives only while its segment is chosen: made anew each time.
    Loader {''','''    Loader {''')
s=s.replace('''    property Item backdrop: null

    // Switches to "Make video" when not there already.
    function show() { if (segment !== 1) segment = 1 }
''','''    property Item backdrop: null
    property QtObject navigator: null

    // Switches to "Make video" when not there already.
    function show() { if (segment !== 1) segment = 1 }
    // The new-video choice: the gallery opens the editor, "Make with Ilsena" the maker.
    function newVideo() { starter.start(post, post.store, post.navigator, true, true) }

    NewPostStarter {
        id: starter
        onMakeChosen: post.show()
    }
''')
s=s.replace('''                    // "New video" would ask how to make the post; making it is the maker.
                    onClicked: modelData.seg >= 0 ? post.segment = modelData.seg : post.show()''','''                    onClicked: modelData.seg >= 0 ? post.segment = modelData.seg : post.newVideo()''')
open(p,'w').write(s)
p='/work/wt/i41/app/shell/qml/HomeScreen.qml'
s=open(p).read()
old='sourceComponent: PostPage { store: page.store; active: home.tab === 2; backdrop: tabs }'
assert old in s
s=s.replace(old,'sourceComponent: PostPage { store: page.store; navigator: page.navigator; active: home.tab === 2; backdrop: tabs }')
open(p,'w').write(s)
