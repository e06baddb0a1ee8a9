// quelmo-service: the local service as a program, for trying the app on a machine
// without the real service.
#include "service/accounts.h"
#include "service/demo.h"
#include "service/demo_peers.h"
#include "service/demo_feed.h"
#include "service/demo_maker.h"
#include "service/demo_dashboard.h"
#include "service/demo_khata.h"
#include "service/demo_sites.h"
#include "service/local_service.h"
#include "service/sites_feed_video.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Local stand-in for the Quelmo service."));
    cli.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port to listen on."),
                                     QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption httpOpt(QStringLiteral("http"), QStringLiteral("Plain HTTP instead of HTTPS."));
    const QCommandLineOption demoOpt(QStringLiteral("demo"), QStringLiteral("Seed a few demo accounts."));
    const QCommandLineOption caOpt(QStringLiteral("ca-out"), QStringLiteral("Write the run's CA certificate (PEM)."),
                                   QStringLiteral("FILE"));
    cli.addOptions({portOpt, httpOpt, demoOpt, caOpt});
    cli.process(app);

    QTextStream out(stdout);
    bool portOk = false;
    const uint port = cli.value(portOpt).toUInt(&portOk);
    if (!portOk || port > 65535) {
        QTextStream(stderr) << "quelmo-service: bad --port\n";
        return 2;
    }

    quel::service::Options options;
    options.tls = !cli.isSet(httpOpt);
    options.control = false; // no control paths outside tests
    quel::service::LocalService service(options);
    if (!service.listen(quint16(port))) {
        QTextStream(stderr) << "quelmo-service: could not listen on port " << port << "\n";
        return 1;
    }
    if (cli.isSet(caOpt) && options.tls) {
        QFile f(cli.value(caOpt));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(service.caPem()) < 0) {
            QTextStream(stderr) << "quelmo-service: could not write " << cli.value(caOpt) << "\n";
            return 1;
        }
    }
    // This stand-in sends no mail: a sign-in code is "delivered" on this console.
    service.accounts().onCode = [&out](const QString &email, const QString &code) {
        out << "sign-in code for " << email << ": " << code << " (works for 10 minutes)\n";
        out.flush();
    };
    if (cli.isSet(demoOpt)) {
        const quel::service::Demo demo = quel::service::seedDemo(service);
        for (const QString &email : demo.accounts.mid(0, 3)) out << "demo account " << email << "\n";
        // The first account's phone keeps a key backup, so a new device can open it
        // with "Enter backup PIN"; its PIN reaches the person here, like the codes.
        const QString pin = demo.peers->addBackup(demo.users.at(0));
        out << "backup PIN for " << demo.accounts.at(0) << ": " << pin << "\n";
        service.sitesFeedVideo().seedDemo(demo.users.mid(0, 3));
        quel::service::seedFeedDemo(service, demo.users);
        // The service stands in for the maker's website too (script/run says so to the app).
        quel::service::seedSitesDemo(service, demo.users.mid(0, 3), service.baseUrl().toString());
        // Leads, the platform switch, logins, payout details and CRM plans.
        quel::service::seedDemoMaker(service, demo.users.mid(0, 3), service.baseUrl().toString());
        // The first account's box site: its dashboard lists (Kabir works for Asha, and Asha for others).
        quel::service::seedDemoDashboard(service, demo.users.at(0), {demo.users.at(1), demo.users.at(2), demo.users.at(4)});
        // Her last posted place, central Jaipur: the catalogue shows distances, nearest
        // first, even where the desktop offers no location service.
        service.setLocation(demo.users.at(0), 26.9124, 75.7873, 25);
        // Its own Rar Uri: customers and suppliers in every state, and a few deals with dates.
        quel::service::seedDemoKhata(service, demo.users.at(0), {demo.users.at(1), demo.users.at(2), demo.users.at(4)});
        // A newer desktop build on the maker's website, so the update offer shows.
        service.setManifest(200, QByteArrayLiteral("{\"windows\": 54}"));
    }
    out << "listening on " << service.baseUrl().toString() << "\n";
    out.flush();
    return app.exec();
}
