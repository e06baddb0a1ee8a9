/*
 * Makes the C++ types of the sites' screens available to QML under one import and pulls in the
 * resources compiled in for them. It has to run before the first QML that uses one of these types
 * is loaded.
 */
#include "sites/sites.h"

#include "sites/catalogue_box.h"
#include "sites/orders_box.h"
#include "sites/responses_page.h"
#include "sites/site_mark.h"
#include "sites/site_screen.h"
#include "sites/sites_list.h"

#include <QtQml>

// Stays outside the namespace: the macro declares an extern function, which would otherwise be
// looked up inside quel and fail to link.
static void initSiteResources() { Q_INIT_RESOURCE(sites); }

namespace quel {

void registerSiteTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    initSiteResources();
    qmlRegisterType<SitesListState>("Quelmo", 1, 0, "SitesListState");
    qmlRegisterType<SiteScreenState>("Quelmo", 1, 0, "SiteScreenState");
    qmlRegisterType<ResponsesPageState>("Quelmo", 1, 0, "ResponsesPageState");
    qmlRegisterType<SiteMarkItem>("Quelmo", 1, 0, "SiteMarkItem");
    qmlRegisterType<SiteOrdersState>("Quelmo", 1, 0, "SiteOrdersState");
    qmlRegisterType<SiteCatalogueState>("Quelmo", 1, 0, "SiteCatalogueState");
    qmlRegisterType<SitePhoto>("Quelmo", 1, 0, "SitePhoto");
    qmlRegisterType<FoldPainter>("Quelmo", 1, 0, "FoldPainter");
    // QML can name the two models and read their enums, but trying to create one gives the message
    // as the error.
    qmlRegisterUncreatableType<SitesListModel>("Quelmo", 1, 0, "SitesListModel", QStringLiteral("made by the sites list"));
    qmlRegisterUncreatableType<SiteLinesModel>("Quelmo", 1, 0, "SiteLinesModel", QStringLiteral("made by the site page"));
}

} // namespace quel
