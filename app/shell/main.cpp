#include "shell/main.h"

#include "assistant/ilsena.h"
#include "assistant/window/ilsena_window.h"
#include "calls/call.h"
#include "business/order_chat.h"
#include "calls/call_pages.h"
#include "calls/notify.h"
#include "chat/add_phone.h"
#include "chat/chat_actions.h"
#include "chat/chat_info.h"
#include "chat/chat_list_model.h"
#include "chat/chat_screen.h"
#include "chat/composer.h"
#include "chat/forward_screen.h"
#include "chat/message_menu.h"
#include "chat/profile_screen.h"
#include "chat/settings_screen.h"
#include "chat/starred_screen.h"
#include "chat/chats_screen.h"
#include "chat/folder_screen.h"
#include "chat/new_chat.h"
#include "shell/font_warmup.h"
#include "shell/home.h"
#include "ui/blocks.h"
#include "shell/gate.h"
#include "chat/login.h"
#include "chat/video_page.h"
#include "chat/chat_media.h"
#include "ui/navigator.h"
#include "shell/quel_app.h"
#include "shell/updates.h"
#include "sites/sites.h"
#include "feed/feed.h"
#include "feed/post_actions.h"
#include "feed/video_playback.h"
#include "facilities/gst_net_video.h"
#include "facilities/portal_share.h"
#include "feed/share_out.h"
#include "ui/open_page.h"
#include "core/api.h"
#include "core/key_ring.h"
#include "core/private_dir.h"
#include "core/settings.h"
#include "core/net_watch.h"
#include "core/store.h"
#include "engine/engine.h"
#include "facilities/secure_store.h"

#include <QClipboard>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>

#include <cstdio>

static void initAppResources() {
    Q_INIT_RESOURCE(chat);
    Q_INIT_RESOURCE(shell);
}

namespace quel {

namespace {

QCoro::Task<bool> shareThroughPortal(QPointer<PortalShare> portal, QString words, QList<feed::SharedFile> files)
{
    QGuiApplication::clipboard()->setText(words);
    if (!portal) co_return false;
    QList<PortalFile> handed;
    for (const feed::SharedFile &f : files) handed.append({f.path, f.mime});
    const bool ok = co_await portal->share(handed);
    co_return ok;
}

} // namespace

AppRun::AppRun(QObject *parent) : QObject(parent) {}

AppRun::~AppRun() {
    Updates::reset();
    // The store and what hangs off it go before the client and the ring they use.
    delete notifier;
    delete store;
    delete navigator;
    ring.reset();
    api.reset();
}

void registerQmlTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    initAppResources();
    qmlRegisterType<QuelAppState>("Quelmo", 1, 0, "QuelAppState");
    qmlRegisterType<GateState>("Quelmo", 1, 0, "GateState");
    qmlRegisterType<StartScreenState>("Quelmo", 1, 0, "StartScreenState");
    qmlRegisterType<LoginScreenState>("Quelmo", 1, 0, "LoginScreenState");
    qmlRegisterType<AddPhoneScreenState>("Quelmo", 1, 0, "AddPhoneScreenState");
    qmlRegisterType<VideoScreenState>("Quelmo", 1, 0, "VideoScreenState");
    qmlRegisterType<PhotoBox>("Quelmo", 1, 0, "PhotoBox");
    qmlRegisterType<ChatMedia>("Quelmo", 1, 0, "ChatMedia");
    qmlRegisterType<ScanDialogState>("Quelmo", 1, 0, "ScanDialogState");
    qmlRegisterType<PhotoSendState>("Quelmo", 1, 0, "PhotoSendState");
    qmlRegisterType<ChatsScreenState>("Quelmo", 1, 0, "ChatsScreenState");
    qmlRegisterType<ChatScreenState>("Quelmo", 1, 0, "ChatScreenState");
    qmlRegisterUncreatableType<MessageListModel>("Quelmo", 1, 0, "MessageListModel", QStringLiteral("made by the chat page"));
    qmlRegisterUncreatableType<ChatListModel>("Quelmo", 1, 0, "ChatListModel", QStringLiteral("made by the chat list"));
    qmlRegisterType<FolderScreenState>("Quelmo", 1, 0, "FolderScreenState");
    qmlRegisterType<NewChatState>("Quelmo", 1, 0, "NewChatState");
    qmlRegisterType<HomeState>("Quelmo", 1, 0, "HomeState");
    qmlRegisterType<DeskPaneState>("Quelmo", 1, 0, "DeskPaneState");
    qmlRegisterType<ProfileScreenState>("Quelmo", 1, 0, "ProfileScreenState");
    qmlRegisterType<SettingsScreenState>("Quelmo", 1, 0, "SettingsScreenState");
    qmlRegisterType<FontSizeState>("Quelmo", 1, 0, "FontSizeState");
    qmlRegisterType<ChatInfoState>("Quelmo", 1, 0, "ChatInfoState");
    qmlRegisterType<StarredState>("Quelmo", 1, 0, "StarredState");
    qmlRegisterType<ChatActions>("Quelmo", 1, 0, "ChatActions");
    qmlRegisterType<ComposerState>("Quelmo", 1, 0, "ComposerState");
    qmlRegisterType<MessageMenu>("Quelmo", 1, 0, "MessageMenu");
    qmlRegisterType<ForwardScreenState>("Quelmo", 1, 0, "ForwardScreenState");
    registerBlockTypes();
    registerCallTypes();
    assistant::registerIlsenaTypes();
    registerBusinessTypes();
    registerSiteTypes();
    registerFeedTypes();
}

void loadFonts(const QString &fontDir) {
    const QDir dir(fontDir);
    for (const QString &name : dir.entryList({QStringLiteral("*.woff"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                                             QDir::Files))
        QFontDatabase::addApplicationFont(dir.filePath(name));
    // Hindi and emoji render whatever family a text asks for.
    const QStringList fallback{QStringLiteral("Noto Sans Devanagari"), QStringLiteral("Noto Color Emoji")};
    for (const QString &family : {QStringLiteral("Inter"), QStringLiteral("Poppins")})
        QFont::insertSubstitutions(family, fallback);
    QFont base(QStringLiteral("Inter"));
    base.setPixelSize(14);
    QGuiApplication::setFont(base);
}

AppRun *appMain(Engine *engine, const QString &dataDir) {
    // 1. The toolkit's side: styles, types, fonts, locale.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    registerQmlTypes();
    loadFonts(dataDir + QStringLiteral("/fonts"));

    // Media left in the clear by a run that crashed.
    clearPrivateMediaDir();

    auto *run = new AppRun(engine);
    SecureStore *secure = engine->facilities().get<SecureStore>(QStringLiteral("secure_store"));
    if (!secure) {
        // The host logged the failed registration; the run goes on without persistence.
        run->ownSecure = std::make_unique<MemorySecureStore>();
        secure = run->ownSecure.get();
    }

    // 2.-4. The three long-lived core objects.
    run->api = std::make_unique<Api>(secure, Settings::load(dataDir));
    run->ring = std::make_unique<KeyRing>(run->api.get(), secure);
    run->store = new QuelStore(run->api.get(), run->ring.get());
    // A change of network ends the live line opened over the old one at once.
    auto *network = new NetWatch(run->store);
    network->followSystem();
    run->store->watchNetwork(network);

    // 5. The application root with the store and the root navigator.
    run->navigator = new Navigator;
    run->navigator->setStore(run->store);
    QQuickView *view = engine->view();
    view->setTitle(QStringLiteral("Quelmo"));
    view->setColor(Qt::white);
    view->setInitialProperties({{QStringLiteral("store"), QVariant::fromValue<QObject *>(run->store)},
                                {QStringLiteral("navigator"), QVariant::fromValue<QObject *>(run->navigator)}});
    view->setSource(QUrl(QStringLiteral("qrc:/quel/qml/QuelApp.qml")));
    if (view->status() != QQuickView::Ready || !view->rootObject()) {
        for (const auto &e : view->errors()) std::fprintf(stderr, "quelmo: %s\n", qPrintable(e.toString()));
        delete run;
        return nullptr;
    }
    warmFallbackFonts(view);

    // 6. The sign-in, not awaited: its progress reaches the gate through the store.
    run->store->start();

    // 7. The notification front, not awaited.
    run->notifier = new Notifier(run->store, run->navigator, nullptr, secure);
    run->notifier->init();

    // 8. The call manager.
    Calls::start(run->store, run->navigator);
    // The chat page's call buttons place calls through the one call manager.
    ChatScreenState::callPlacer() = [](const QString &chatId, const QString &name, const QString &userId,
                                       const std::optional<QString> &photo, bool video) {
        if (Calls *calls = Calls::instance()) calls->call(chatId, name, userId, photo, video);
    };

    // The feed blocks a post's author through the chat interface.
    feed::blockPersonHook() = [](QPointer<QQuickItem> context, QPointer<QuelStore> store, QString personId,
                                 QString name, bool block) { return blockPerson(context, store, personId, name, block); };

    // Feed videos play through GStreamer; with an extra CA file set, that CA is the one trusted.
    VideoPlayback::factory() = [ca = run->api->settings().caFile](const QUrl &url, const QMap<QString, QString> &headers) {
        return std::unique_ptr<NetworkVideoPlayer>(std::make_unique<GstNetworkVideo>(url, headers, ca));
    };

    // A post's files go to the desktop's "open with" chooser, its words to the clipboard.
    QPointer<PortalShare> portal = new PortalShare(QDBusConnection::sessionBus(), run);
    feed::shareToAppsHook() = [portal](QString words, QList<feed::SharedFile> files) {
        return shareThroughPortal(portal, std::move(words), std::move(files));
    };

    // The assistant's drafts in memory belong to the account signed in.
    assistant::IlsenaFormState::followAccount(run->store);

    // 9. The update check.
    setMakerSite(run->api->settings().siteUrl);
    Updates::start(run->store, run->navigator);
    return run;
}

} // namespace quel
