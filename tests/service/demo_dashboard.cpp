/*
 * Fills a local service with sample orders, services, form responses and a catalogue for one user,
 * and hands back the ids it was given. Orders, deals, proofs and downloadable documents go to
 * Orders; services, responses, the catalogue and places go to Dashboard. An order or service is
 * added first, because the id that call returns is the key for the deal, proof or responses
 * attached to it. The id of the approved service also becomes part of the file paths, and one of
 * those paths is used again in an answer of the first received order. Times are offsets from a
 * single reading of the clock.
 */
#include "service/demo_dashboard.h"

#include "service/accounts.h"
#include "service/dashboard.h"
#include "service/local_service.h"
#include "service/orders.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace quel::service {

namespace {

// Gives UTC text such as 2025-06-12T10:14:00.000Z. The first ten characters are the date, which is
// why callers below cut it with left(10) when they need a day without a time.
QString stamp(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }

} // namespace

// `others` must hold at least one id, since people are picked by a remainder of its size and an
// empty list would divide by zero. A short list is fine: people then simply appear in several
// orders.
DemoDashboard seedDemoDashboard(LocalService &s, const QString &me, const QStringList &others) {
    Orders &o = s.orders();
    Dashboard &d = s.dashboard();
    // Read once, so that the ages and due dates below keep their exact distances from each other
    // however long the seeding takes. This and the two spans after it are in milliseconds.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 hour = 3600 * 1000;
    const qint64 day = 24 * hour;
    DemoDashboard demo;
    // Wraps round the list: with three people, who(4) is others.at(1). The tables below can
    // therefore be longer than the list of people.
    const auto who = [&others](int i) { return others.at(i % others.size()); };

    // Orders customers placed with the user's services.
    struct Received {
        const char *service;
        const char *status;
        const char *deal; // "" for none
        int amount;
    };
    // The deal text and the amount go together: a row with an empty deal has its amount ignored,
    // so the 0 there is a filler and not a price of zero.
    const Received received[] = {
        {"tile fitting", "accepted", "waiting", 14500},
        {"floor polishing", "awaiting_provider", "", 0},
        {"kitchen tiling", "awaiting_acknowledgement", "unpaid", 22000},
        {"marble cleaning", "completed", "done", 3800},
        {"bathroom regrouting", "declined", "", 0},
    };
    // Picks the customer and sets the age: row 0 is from the first person one day ago, row 4 from
    // who(4) five days ago. The orders thus run from newest to oldest.
    int i = 0;
    for (const Received &r : received) {
        const QString id = o.addOrder(who(i), me, QString::fromUtf8(r.service), QString::fromUtf8(r.status));
        o.setJob(id, QJsonObject{{QStringLiteral("createdAt"), stamp(now - (i + 1) * day)}});
        // Tests the first character, so "" means that no deal is stored at all, which is different
        // from a deal with an empty status. The pointer itself must not be null.
        if (*r.deal)
            o.setDeal(id, QJsonObject{{QStringLiteral("status"), QString::fromUtf8(r.deal)}, {QStringLiteral("amount"), r.amount}});
        // Ids keep the table's order. The answers added near the end rely on this: received.at(0)
        // has to stay the tile fitting order, whose service owns the linked file.
        demo.received << id;
        ++i;
    }

    // Orders the user placed with other people's services: every status and deal
    // state, two payments due (one on a completed order).
    struct Placed {
        const char *service;
        const char *status;
        QJsonObject job;
        QJsonValue deal;
        bool proof;
    };
    // Builds the deal of a placed order with the same payee and payment address each time, leaving
    // the status, amount and payable flag to the row. The amount is a double so that 850 and
    // 1499.5 both fit.
    const auto dealOf = [](const char *status, double amount, bool payable) {
        return QJsonObject{{QStringLiteral("status"), QString::fromUtf8(status)}, {QStringLiteral("amount"), amount},
                           {QStringLiteral("payable"), payable}, {QStringLiteral("upi"), QStringLiteral("shop@okaxis")},
                           {QStringLiteral("payee"), QStringLiteral("Demo shop")}};
    };
    // A JSON null stands for "no deal" in the table. The loop asks isObject(), which is false for
    // null, so setDeal is not called for those rows.
    const QJsonValue none(QJsonValue::Null);
    // Tomorrow's date in UTC, without the time, because the meeting keeps its time in a field of
    // its own.
    const QString day1 = stamp(now + day).left(10);
    // Things still to come (completion, meeting, refund and acknowledgement dates) are added to
    // `now`, while completedAt and decidedAt are taken from it. Keep that direction when adding a
    // row, or a finished order would show a date in the future. An empty {} as the job is allowed,
    // because the loop adds the creation time to whatever is there.
    const Placed placed[] = {
        {"passport application help", "awaiting_provider", {{QStringLiteral("free"), true}}, none, false},
        {"stitching at home", "accepted",
         {{QStringLiteral("amount"), 200}, {QStringLiteral("completionDate"), stamp(now + 3 * day).left(10)},
          {QStringLiteral("reschedules"), 1},
          {QStringLiteral("meeting"), QJsonObject{{QStringLiteral("date"), day1}, {QStringLiteral("time"), QStringLiteral("11:00 am")},
                                                  {QStringLiteral("where"), QStringLiteral("Shop 4, MI Road")}}}},
         dealOf("waiting", 850, false), false},
        {"electricity meter check", "accepted",
         {{QStringLiteral("amount"), 150}, {QStringLiteral("overdue"), true}, {QStringLiteral("autoRefundDueAt"), stamp(now + 2 * day)}},
         none, false},
        {"two-wheeler insurance", "awaiting_acknowledgement", {{QStringLiteral("acknowledgeDueAt"), stamp(now + 5 * day)}},
         dealOf("waiting", 1499.5, true), true},
        {"ac servicing", "awaiting_acknowledgement",
         {{QStringLiteral("free"), true}, {QStringLiteral("acknowledgeDueAt"), stamp(now + 6 * day)}}, none, true},
        {"water purifier service", "accepted", {}, dealOf("claimed", 1200, true), false},
        {"house painting", "completed", {{QStringLiteral("completedAt"), stamp(now - 3 * day)}}, dealOf("unpaid", 8000, true), true},
        {"plumbing repair", "completed",
         {{QStringLiteral("completedAt"), stamp(now - 6 * day)}, {QStringLiteral("autoAcknowledged"), true}},
         dealOf("done", 650, true), true},
        {"laptop repair", "declined", {{QStringLiteral("free"), true}, {QStringLiteral("decidedAt"), stamp(now - 8 * day)}}, none, false},
        {"cake order", "refunded_no_response", {{QStringLiteral("amount"), 300}, {QStringLiteral("decidedAt"), stamp(now - 10 * day)}},
         none, false},
    };
    int k = 0;
    for (const Placed &p : placed) {
        const QString id = o.addOrder(me, who(k), QString::fromUtf8(p.service), QString::fromUtf8(p.status));
        // The table is const, so the job is copied before the creation time goes in. The step is
        // five hours: row 0 was created 5 hours ago and row 9, the last, 50 hours ago.
        QJsonObject job = p.job;
        job.insert(QStringLiteral("createdAt"), stamp(now - (k + 1) * 5 * hour));
        o.setJob(id, job);
        // The deal and the proof are attached under the id from addOrder and are independent of
        // each other: ac servicing has a proof but no deal, and the water purifier order a deal
        // but no proof.
        if (p.deal.isObject()) o.setDeal(id, p.deal);
        if (p.proof) o.setProof(id, textPdf({QStringLiteral("Work done\n\nPhotos of the finished work")}, QStringLiteral("Proof")),
                                QStringLiteral("work-done.pdf"));
        demo.placed << id;
        ++k;
    }

    // The user's services, one in every review state.
    const QString tiles = d.addService(me, QJsonObject{
        {QStringLiteral("name"), QStringLiteral("tile fitting")},
        {QStringLiteral("status"), QStringLiteral("approved")},
        {QStringLiteral("price"), 499},
        {QStringLiteral("audience"), QStringLiteral("b2b")},
        {QStringLiteral("description"), QStringLiteral("Floor and wall tiles fitted by a trained team, with levelling and grouting.")},
        {QStringLiteral("submittedAt"), stamp(now - 20 * day)},
        {QStringLiteral("reviewedAt"), stamp(now - 19 * day)}});
    // The price is text with a thousands separator here, a whole number in the service above and a
    // fraction in the one below, so readers of the price meet these three forms. A pending service
    // has no reviewedAt, as nobody has decided on it yet.
    const QString polish = d.addService(me, QJsonObject{
        {QStringLiteral("name"), QStringLiteral("floor polishing")},
        {QStringLiteral("status"), QStringLiteral("pending")},
        {QStringLiteral("price"), QStringLiteral("1,250")},
        {QStringLiteral("audience"), QStringLiteral("own")},
        {QStringLiteral("submittedAt"), stamp(now - 2 * hour)}});
    // Carries a reviewNote and a reviewedAt one day after submittedAt, as the rejected service
    // below does too. A decision has to be later than the submission, so change the two offsets
    // together.
    const QString marble = d.addService(me, QJsonObject{
        {QStringLiteral("name"), QStringLiteral("marble cleaning")},
        {QStringLiteral("status"), QStringLiteral("changes_requested")},
        {QStringLiteral("price"), 99.5},
        {QStringLiteral("reviewNote"), QStringLiteral("Please add the size of the area you clean for this price.")},
        {QStringLiteral("submittedAt"), stamp(now - 3 * day)},
        {QStringLiteral("reviewedAt"), stamp(now - 2 * day)}});
    // Has no price key at all, which is a different case from a price of zero.
    const QString waterproof = d.addService(me, QJsonObject{
        {QStringLiteral("name"), QStringLiteral("roof waterproofing")},
        {QStringLiteral("status"), QStringLiteral("rejected")},
        {QStringLiteral("reviewNote"), QStringLiteral("Roof work needs a licence we could not find.")},
        {QStringLiteral("submittedAt"), stamp(now - 9 * day)},
        {QStringLiteral("reviewedAt"), stamp(now - 8 * day)}});
    // The smallest record of the five: a status and nothing else, so code that shows it has to
    // cope with a missing name, price and dates.
    const QString paused = d.addService(me, QJsonObject{{QStringLiteral("status"), QStringLiteral("paused")}});
    demo.services = {tiles, polish, marble, waterproof, paused};

    // Responses of the live service, with files.
    const QString file = QStringLiteral("/api/web-services/%1/response-file/0a1b2c3d4e5f607182/floor-plan.pdf").arg(tiles);
    // The document is stored under exactly the string that the response row and the order answer
    // carry. If either side is spelled differently, the link no longer leads to a stored document.
    o.setDocument(file, textPdf({QStringLiteral("Floor plan\n\nLiving room 4.2 m x 3.6 m\nKitchen 3.0 m x 2.4 m")},
                                QStringLiteral("Floor plan")));
    // The path holds an encoded space, %20. Joining the pieces with + keeps it away from arg(),
    // which reads %1 to %99 as place markers.
    const QString photoPath = QStringLiteral("/api/web-services/") + tiles +
                              QStringLiteral("/response-file/99aa88bb77cc66dd55/kitchen%20wall.pdf");
    o.setDocument(photoPath, textPdf({QStringLiteral("Kitchen wall\n\n2.4 m of wall tiles above the counter")},
                                     QStringLiteral("Kitchen wall")));
    // Lets one row mix text, numbers and null. The parentheses matter: they pass the list on as
    // the cells of the array, where braces could wrap it as a single element.
    const auto row = [](std::initializer_list<QJsonValue> cells) { return QJsonArray(cells); };
    // Cells match the headers by position and the status list matches the rows by position, so a
    // row put in the middle needs a status at the same index: the third row is "progress", the
    // fifth "done", the sixth "closed". The rows differ on purpose in their gaps: the second ends
    // in a JSON null, the fourth has an empty name and stops after three of the six cells, and the
    // last two have an empty string for the file.
    d.setResponses(tiles, QJsonObject{
        {QStringLiteral("headers"), QJsonArray{QStringLiteral("Timestamp"), QStringLiteral("Submitted by"), QStringLiteral("phone"),
                                               QStringLiteral("area (sq ft)"), QStringLiteral("floor plan"), QStringLiteral("notes")}},
        {QStringLiteral("rows"), QJsonArray{
            row({QStringLiteral("12/06/2025 10:14"), QStringLiteral("ravi iyer"), QStringLiteral("9876500002"), 420, file, QStringLiteral("Ground floor only")}),
            row({QStringLiteral("13/06/2025 18:40"), QStringLiteral("meera nair"), QStringLiteral("9876500003"), 180, photoPath, QJsonValue()}),
            row({QStringLiteral("14/06/2025 09:02"), QStringLiteral("kabir shah"), QStringLiteral("9876500004"), 95,
                 QStringLiteral("https://drive.example.com/plan.jpg"), QStringLiteral("Needs it before Diwali")}),
            row({QStringLiteral("15/06/2025 11:30"), QString(), QStringLiteral("9876500009")}),
            row({QStringLiteral("02/05/2025 16:05"), QStringLiteral("priya menon"), QStringLiteral("9876500005"), 300, QString(), QStringLiteral("Done, thank you")}),
            row({QStringLiteral("28/04/2025 12:00"), QStringLiteral("arjun rao"), QStringLiteral("9876500006"), 60, QString(), QStringLiteral("Changed my mind")}),
        }},
        {QStringLiteral("status"), QJsonArray{QStringLiteral("pending"), QStringLiteral("pending"), QStringLiteral("progress"),
                                              QStringLiteral("pending"), QStringLiteral("done"), QStringLiteral("closed")}}});
    // No status list is given here, so this is the case of a response that has no recorded state.
    d.setResponses(polish, QJsonObject{
        {QStringLiteral("headers"), QJsonArray{QStringLiteral("Timestamp"), QStringLiteral("Submitted by"), QStringLiteral("rooms")}},
        {QStringLiteral("rows"), QJsonArray{row({QStringLiteral("01/06/2025 08:00"), QStringLiteral("neha gupta"), 3})}}});

    // A received order's form answers: a response file (a document link), a blank
    // value ("—") and a blank label (not listed).
    o.setJob(demo.received.at(0), QJsonObject{{QStringLiteral("answers"), QJsonArray{
        QJsonObject{{QStringLiteral("label"), QStringLiteral("floor plan")}, {QStringLiteral("value"), file}},
        QJsonObject{{QStringLiteral("label"), QStringLiteral("rooms")}, {QStringLiteral("value"), 3}},
        QJsonObject{{QStringLiteral("label"), QStringLiteral("notes")}, {QStringLiteral("value"), QStringLiteral("  ")}},
        QJsonObject{{QStringLiteral("label"), QStringLiteral(" ")}, {QStringLiteral("value"), QStringLiteral("not shown")}},
    }}});

    // The catalogue of services offered to the user: providers' photos, activity
    // ages across the activity text's steps, done and total counts, and places
    // (with the user's posted place the service gives distances, nearest first).
    const auto photoOf = [&s, &who](int i) { return s.accounts().profilePhotoPathOf(who(i)); };
    // Takes the entry by value and returns the changed copy. A person without a picture gets no
    // "photo" key, rather than a key with an empty path.
    const auto withPhoto = [](QJsonObject e, const QString &photo) {
        if (!photo.isEmpty()) e.insert(QStringLiteral("photo"), photo);
        return e;
    };
    // Catalogue ages are in seconds, unlike the millisecond `hour` and `day` above. Mixing them up
    // makes an age a thousand times too long: 10 * dayS is 864,000, but 10 * day is 864,000,000.
    const qint64 minute = 60, hourS = 3600, dayS = 24 * hourS;
    // The entries differ in which keys they have, and one id is the number 17 instead of text. A
    // doneCount of 0 is given for the tailor, while other entries leave the count out. The three
    // entries of the desk share both the group and the provider name, so a new member of that
    // group needs the same two values.
    d.setCatalogue(me, QJsonArray{
        QJsonObject{{QStringLiteral("id"), QStringLiteral("passport-help")}, {QStringLiteral("name"), QStringLiteral("passport application help")},
                    {QStringLiteral("providedBy"), QStringLiteral("Seva Kendra")}, {QStringLiteral("category"), QStringLiteral("Documents")},
                    {QStringLiteral("location"), QStringLiteral("Jaipur")}, {QStringLiteral("price"), 299},
                    {QStringLiteral("activeAgo"), 30}, {QStringLiteral("doneCount"), 48}, {QStringLiteral("totalCount"), 51}},
        withPhoto(QJsonObject{{QStringLiteral("id"), QStringLiteral("tailor-stitch")}, {QStringLiteral("name"), QStringLiteral("stitching at home")},
                              {QStringLiteral("providedBy"), QStringLiteral("Zoya Tailors")}, {QStringLiteral("category"), QStringLiteral("Tailoring")},
                              {QStringLiteral("location"), QStringLiteral("Jaipur")}, {QStringLiteral("activeAgo"), 40 * minute},
                              {QStringLiteral("doneCount"), 0}},
                  photoOf(0)),
        withPhoto(QJsonObject{{QStringLiteral("id"), 17}, {QStringLiteral("name"), QStringLiteral("two-wheeler insurance")},
                              {QStringLiteral("providedBy"), QStringLiteral("Suraksha Insurance")}, {QStringLiteral("category"), QStringLiteral("Insurance")},
                              {QStringLiteral("rate"), QStringLiteral("b2b")}, {QStringLiteral("price"), QStringLiteral("1499.50")},
                              {QStringLiteral("activeAgo"), 5 * hourS}, {QStringLiteral("doneCount"), 1290}, {QStringLiteral("totalCount"), 1302}},
                  photoOf(1)),
        // One provider's desk of government services: a group.
        QJsonObject{{QStringLiteral("id"), QStringLiteral("income-cert")}, {QStringLiteral("name"), QStringLiteral("income certificate")},
                    {QStringLiteral("providedBy"), QStringLiteral("jan seva kendra")}, {QStringLiteral("category"), QStringLiteral("Government")},
                    {QStringLiteral("description"), QStringLiteral("Apply for an income certificate from the tehsil office.")},
                    {QStringLiteral("location"), QStringLiteral("Jaipur")}, {QStringLiteral("group"), QStringLiteral("emitra")},
                    {QStringLiteral("price"), 50}, {QStringLiteral("online"), true}, {QStringLiteral("doneCount"), 212},
                    {QStringLiteral("totalCount"), 240}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("ration-card")}, {QStringLiteral("name"), QStringLiteral("ration card update")},
                    {QStringLiteral("providedBy"), QStringLiteral("jan seva kendra")},
                    {QStringLiteral("description"), QStringLiteral("Add or remove family members on your ration card.")},
                    {QStringLiteral("group"), QStringLiteral("emitra")}, {QStringLiteral("price"), 30},
                    {QStringLiteral("activeAgo"), 30 * hourS}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("bill-pay")}, {QStringLiteral("name"), QStringLiteral("electricity bill payment")},
                    {QStringLiteral("providedBy"), QStringLiteral("jan seva kendra")},
                    {QStringLiteral("description"), QStringLiteral("Pay the electricity bill at the counter.")},
                    {QStringLiteral("group"), QStringLiteral("emitra")}, {QStringLiteral("activeAgo"), 10 * dayS}},
        withPhoto(QJsonObject{{QStringLiteral("id"), QStringLiteral("mehndi")}, {QStringLiteral("name"), QStringLiteral("bridal mehndi")},
                              {QStringLiteral("providedBy"), QStringLiteral("rani mehndi art")}, {QStringLiteral("category"), QStringLiteral("Beauty")},
                              {QStringLiteral("location"), QStringLiteral("Ajmer")}, {QStringLiteral("price"), 1100},
                              {QStringLiteral("activeAgo"), 70 * dayS}, {QStringLiteral("doneCount"), 9}},
                  photoOf(2)),
        QJsonObject{{QStringLiteral("id"), QStringLiteral("tuition")}, {QStringLiteral("name"), QStringLiteral("maths tuition")},
                    {QStringLiteral("providedBy"), QStringLiteral("Gupta classes")}, {QStringLiteral("category"), QStringLiteral("Education")},
                    {QStringLiteral("location"), QStringLiteral("Chomu")}, {QStringLiteral("activeAgo"), 400 * dayS}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("info-desk")}, {QStringLiteral("name"), QStringLiteral("help desk")},
                    {QStringLiteral("providedBy"), QStringLiteral("Brovenhal")}, {QStringLiteral("infoOnly"), true}},
    });
    // Latitude comes first, then longitude. The ids must be spelled as in the catalogue; the five
    // placed here are the entries that also have a "location" text.
    d.setPlace(QStringLiteral("passport-help"), 26.9150, 75.7900);
    d.setPlace(QStringLiteral("tailor-stitch"), 26.8530, 75.8050);
    d.setPlace(QStringLiteral("income-cert"), 26.9240, 75.8240);
    d.setPlace(QStringLiteral("mehndi"), 26.4499, 74.6399);
    d.setPlace(QStringLiteral("tuition"), 27.2410, 75.6730);
    return demo;
}

} // namespace quel::service
