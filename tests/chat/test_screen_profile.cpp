// The profile tab, the settings page, the font-size sheet, the backup PIN and the
// starred messages on screen, signed in to the demo world of the local service;
// a second client of the service sees what the profile tab changed.
#include "chat/home_rig.h"
#include "ui/file_dialog_driver.h"

#include "chat/profile_screen.h"
#include "chat/settings_screen.h"
#include "core/keys.h"
#include "core/road_rig.h"
#include "service/chats.h"
#include "service/keys_state.h"

#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace quel;

// Generous waits everywhere: CI runs these beside many other programs.
#undef QTRY_VERIFY
// Replaces Qt's five-second limit with twenty seconds. The wait ends as soon as the condition
// holds, so a passing test is not slowed. Calls that name their own timeout keep it.
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)
using namespace quel::screens;

namespace {

const QString kPin = QStringLiteral("482916");

// The result is the key's DER form, built by joining fixed bytes with the private number and the
// decoded public point. Those fixed bytes state lengths, so both values must keep their fixed
// width.
QByteArray pkcs8Of(const KeyPair &pair) {
    return QByteArray::fromHex("308187020100301306072a8648ce3d020106082a8648ce3d030107046d306b0201010420") +
           fromBig(pair.d) + QByteArray::fromHex("a144034200") + unb64(pair.pub);
}

// The backup that another device of the account made under `pin`.
service::BackupSeed backupUnder(const QString &user, const QString &pin) {
    const KeyPair pair = KeyPair::generate();
    const QByteArray salt = randomBytes(16);
    // The PIN never enters the seed itself. It is joined with the user, stretched with the salt
    // and split into two keys: `auth` goes to the service as it is, while `lock` stays here and
    // seals the private key.
    const BackupKeys keys(pbkdf2Sha256(backupPassword(user, pin), salt, 1000));
    const QByteArray iv = randomBytes(12);
    service::BackupSeed seed;
    seed.id = pair.id;
    seed.pub = pair.pub;
    seed.salt = b64(salt);
    // The salt and the round count must be those used in the derivation above. Whoever opens the
    // backup derives the keys again from these fields, and another count would give other keys
    // even for the right PIN.
    seed.iters = 1000;
    seed.auth = keys.auth;
    seed.iv = b64(iv);
    // The seal also takes a string made from the user and the key's id, so whoever opens the
    // backup needs the same user and id as well as the PIN.
    seed.ct = b64(gcmSeal(keys.lock, iv, backupPassword(user, pair.id), pkcs8Of(pair)));
    return seed;
}

} // namespace

// The tests share one running app and one account, and Qt Test runs them in the order they are
// declared. Several rely on what an earlier one left: the settings page stays open across three of
// them, and the backup still needs its PIN until backupPinFromAnotherDevice. Signing out comes
// last because it ends the session the others need.
class TestScreenProfile : public QObject {
    Q_OBJECT
    HomeRig rig_;

    QList<QQuickItem *> all(const QString &name) const { return rig_.all(name); }
    // The tests read a null result as "not on screen", so `!item(...)` is how they check that a
    // dialog or page has gone.
    QQuickItem *item(const QString &name) const { return rig_.item(name); }
    // Tells apart items that share an object name, such as the rows of a sheet. The property is
    // compared as text and the first match wins; null means that no item matches.
    QQuickItem *named(const QString &objectName, const char *property, const QString &value) const {
        for (QQuickItem *t : all(objectName))
            if (t->property(property).toString() == value) return t;
        return nullptr;
    }
    // Pages take no input while the stack moves them.
    void stackStill() {
        QQuickItem *stack = rig_.view()->contentItem()->findChild<QQuickItem *>(QStringLiteral("rootStack"));
        QVERIFY(stack);
        // `busy` is true while a StackView transition runs. A click sent before it ends could miss
        // its target.
        QTRY_VERIFY(!stack->property("busy").toBool());
    }
    // This is the text of the latest toast, so a wait on it proves something only when the
    // expected text differs from the one before. backupPinFromAnotherDevice also uses it the other
    // way round, to show that no new toast came.
    QString toastShown() const { return textOf(item(QStringLiteral("toastText"))); }
    QQuickItem *profile() const { return item(QStringLiteral("profileScreen")); }
    // The profile's item of that name, scrolled into view as a user would.
    QQuickItem *onProfile(const QString &name) const {
        // An item that is not found gives null and the list is not scrolled, so tests can also use
        // this to ask whether a row exists.
        QQuickItem *it = shown(profile(), name);
        QQuickItem *list = shown(profile(), QStringLiteral("profileList"));
        if (it && list) {
            // The position is taken in the list's content, the same coordinates as `contentY`, so
            // it does not change with scrolling and can be compared with the visible stretch
            // directly.
            const qreal y = it->mapToItem(list->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y();
            const qreal top = list->property("contentY").toReal();
            // The last 90 pixels of the list count as hidden. With a list 700 high at `contentY`
            // 0, a row at y 400 and 60 high ends at 460, within 610, and nothing moves. A row at y
            // 900 ends at 960, so the list scrolls.
            if (y < top || y + it->height() > top + list->height() - 90) {
                // The furthest the list may scroll. For content 1500 high in a list of 700 it is
                // 800, so a row at y 900 asks for 820 and gets 800. The lower bound of 0 keeps the
                // clamp's limits in order when the content is shorter than the list.
                const qreal most = std::max<qreal>(0, list->property("contentHeight").toReal() - list->height());
                list->setProperty("contentY", std::clamp<qreal>(y - 80, 0, most));
            }
            // Callers click the returned item straight away, so the view has to finish laying out
            // the new scroll position first.
            settle(rig_.view());
        }
        return it;
    }
    // The profile tab made current, its fade-in finished.
    void openProfile() {
        // The tab is changed through the `home` object of the home screen and not by a click, so
        // this works from whichever tab is current.
        QObject *home = item(QStringLiteral("homeScreen"))->property("home").value<QObject *>();
        QVERIFY(home);
        QMetaObject::invokeMethod(home, "go", Q_ARG(int, 3));
        QTRY_VERIFY_WITH_TIMEOUT(profile(), 10000);
        QQuickItem *tab = item(QStringLiteral("tabProfile"));
        QVERIFY(tab);
        // Both tabs can be on screen during the fade. Waiting for full opacity, and then for the
        // chats tab to go, keeps later lookups and clicks from meeting the old tab.
        QTRY_COMPARE(tab->property("fade").toReal(), 1.0);
        QTRY_VERIFY(!item(QStringLiteral("tabChats")));
    }
    // Closes whatever pages lie above the first one, however many there are. The stack must come
    // to rest before the tab is opened, since the pages take no input until then.
    void backToProfile() {
        rig_.nav()->popToFirst();
        QTRY_COMPARE(rig_.nav()->depth(), 1);
        stackStill();
        openProfile();
    }

private slots:
    void initTestCase() {
        // Another device of the account has made a backup under a PIN.
        rig_.beforeApp = [this] {
            // The hook is set before the rig starts, so the service already holds the backup when
            // the app signs in and the app finds a backup that needs a PIN. The seed and the later
            // test share `kPin`, and user 0 is the account on screen.
            rig_.service->keys().setBackup(rig_.demo.users.at(0), backupUnder(rig_.demo.users.at(0), kPin));
        };
        QVERIFY(rig_.start(QSize(1000, 860)));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("homeScreen")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(rig_.store()->chatsLoaded, 20000);
        openProfile();
        // The title shows the name once the account's data has arrived. Waiting here lets the
        // first test read the profile without racing the load.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(shown(profile(), QStringLiteral("profileTitle"))), QStringLiteral("Asha Verma"), 20000);
    }
    void cleanupTestCase() { rig_.stop(); }

    void profileShowsTheAccount() {
        QQuickItem *username = onProfile(QStringLiteral("usernameRow"));
        QVERIFY(username);
        // This row is waited for; the phone and email rows after it are compared at once.
        QTRY_COMPARE(textOf(shown(username, QStringLiteral("rowSubtitle"))), QStringLiteral("@asha"));
        QCOMPARE(textOf(shown(onProfile(QStringLiteral("phoneRow")), QStringLiteral("rowSubtitle"))),
                 QStringLiteral("+91 9876500001"));
        QCOMPARE(textOf(shown(onProfile(QStringLiteral("emailRow")), QStringLiteral("rowSubtitle"))),
                 QStringLiteral("asha@demo.quelmo.test"));
        QCOMPARE(textOf(shown(profile(), QStringLiteral("categoryText"))), QStringLiteral("Add your category"));
        // The backup of the other device waits for its PIN.
        QTRY_VERIFY(onProfile(QStringLiteral("backupPinRow")));
        // Looking up the backup row may have scrolled the list down. It goes back to the top so
        // that the avatar is in view for the check and the picture.
        shown(profile(), QStringLiteral("profileList"))->setProperty("contentY", 0);
        QTRY_VERIFY(shown(profile(), QStringLiteral("profileAvatar"))->property("showsPicture").toBool());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("profile_tab")));
    }

    // A new name typed in the editor reaches another client of the service.
    void nameEditedIsSeenByAnotherClient() {
        // A click lands where the row is only once the list has stopped moving.
        QQuickItem *list = shown(profile(), QStringLiteral("profileList"));
        QVERIFY(list);
        // onProfile works out a scroll position from where the list is now, so a list still moving
        // from an earlier flick would carry the row away from the click.
        QTRY_VERIFY(!list->property("moving").toBool() && !list->property("flicking").toBool());
        stackStill();
        click(rig_.view(), onProfile(QStringLiteral("nameEdit")));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("askField")), 10000);
        QCOMPARE(textOf(item(QStringLiteral("askTitle"))), QStringLiteral("Your name in Quelmo"));
        // The editor opens with the current name in it. The saved name must be exactly "Asha
        // Sharma", so the typed text has to replace the old one and not follow it.
        QCOMPARE(textOf(item(QStringLiteral("askField"))), QStringLiteral("Asha Verma"));
        QVERIFY(item(QStringLiteral("askRemove")));
        typeInto(rig_.view(), item(QStringLiteral("askField")), QStringLiteral("Asha Sharma"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("profile_name_editor")));
        click(rig_.view(), item(QStringLiteral("askSave")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Name saved."));
        QTRY_COMPARE(textOf(shown(profile(), QStringLiteral("profileTitle"))), QStringLiteral("Asha Sharma"));

        // Ravi's own client, on its own connection, finds the new name on his chat with her.
        road::Gadget ravi(*rig_.service, rig_.data.filePath(QStringLiteral("ca.pem")), rig_.demo.users.at(1));
        QVERIFY(ravi.start());
        QTRY_VERIFY_WITH_TIMEOUT(ravi.store->chatsLoaded, 20000);
        const Chat *withAsha = nullptr;
        // The pointer goes into the store's own list of chats. It is read right below, before the
        // event loop can run again and change that list.
        for (const Chat &c : ravi.store->chats)
            if (c.other == rig_.demo.users.at(0)) withAsha = &c;
        QVERIFY(withAsha);
        // No wait is needed for the name itself: it was saved before Ravi's client started, so his
        // first load of the chats already carries it.
        QCOMPARE(withAsha->title, QStringLiteral("Asha Sharma"));
        ravi.store->closing = true;
    }

    void categoryFromASuggestionAndCancelSendsNothing() {
        // Cancel: nothing is sent and nothing changes.
        click(rig_.view(), onProfile(QStringLiteral("categoryChip")));
        QTRY_VERIFY(item(QStringLiteral("askField")));
        // With no category set the dialog has no remove button, whereas the name editor, opened on
        // an existing name, has one.
        QVERIFY(!item(QStringLiteral("askRemove")));
        // Something is typed before cancelling, so that there is a change for Cancel to throw
        // away.
        typeInto(rig_.view(), item(QStringLiteral("askField")), QStringLiteral("Tiler"));
        click(rig_.view(), item(QStringLiteral("askCancel")));
        QTRY_VERIFY(!item(QStringLiteral("askField")));
        // The category is an optional value, and it must still be unset, which is not the same as
        // being set to an empty text.
        QCOMPARE(rig_.store()->category, std::nullopt);

        click(rig_.view(), onProfile(QStringLiteral("categoryChip")));
        QTRY_VERIFY(item(QStringLiteral("askField")));
        typeInto(rig_.view(), item(QStringLiteral("askField")), QStringLiteral("Electrician"));
        // Enter saves here, while the name test clicked the save button, so both ways of
        // confirming the dialog are covered.
        pressEnter(rig_.view());
        QTRY_COMPARE(toastShown(), QStringLiteral("Category saved."));
        QTRY_COMPARE(textOf(shown(profile(), QStringLiteral("categoryText"))), QStringLiteral("Electrician"));
    }

    void usernameRemovedShowsTheNumber() {
        click(rig_.view(), onProfile(QStringLiteral("usernameRow")));
        QTRY_VERIFY(item(QStringLiteral("askField")));
        QCOMPARE(textOf(item(QStringLiteral("askHelp"))),
                 QStringLiteral("People find you by it. 3-30 letters: a-z, 0-9, . and _ (no spaces). Without a "
                                "username, people see your mobile number."));
        // Removing takes effect with this one click; the dialog asks for no text and no second
        // confirmation.
        click(rig_.view(), item(QStringLiteral("askRemove")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Username removed. Your mobile number is shown."));
        // The row stays in the list without a username and its second line turns into an
        // invitation to add one, so the same lookup works before and after.
        QTRY_COMPARE(textOf(shown(onProfile(QStringLiteral("usernameRow")), QStringLiteral("rowSubtitle"))),
                     QStringLiteral("Add one -- without it people see your mobile number"));
        // And back, so the other pages read as before.
        click(rig_.view(), onProfile(QStringLiteral("usernameRow")));
        QTRY_VERIFY(item(QStringLiteral("askField")));
        typeInto(rig_.view(), item(QStringLiteral("askField")), QStringLiteral("asha"));
        click(rig_.view(), item(QStringLiteral("askSave")));
        // This text differs from the removal toast above, so the wait cannot be met by the old
        // message.
        QTRY_COMPARE(toastShown(), QStringLiteral("Username saved."));
    }

    void photoChosenAndRemoved() {
        // The picture waits in the user's Pictures folder, its ending in capitals.
        QTemporaryDir home;
        // The folder must exist first: QImage::save creates the file but not its parent folders.
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Pictures"))));
        QImage image(900, 600, QImage::Format_RGB32);
        image.fill(QColor(0xF5, 0x9E, 0x0B));
        // The format is named outright, so the saving does not depend on the file's ending. The
        // ending matters later, when the file dialog has to list the picture.
        QVERIFY(image.save(home.filePath(QStringLiteral("Pictures/Profile Shot.PNG")), "PNG"));
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        // The app runs in this same process, so the changed environment reaches its file dialog.
        // The configuration folder moves too because QStandardPaths reads user-dirs.dirs there,
        // and the user's own copy could name another Pictures folder.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
        // A failed check returns from the test early, and the guard puts the environment back on
        // that path as well. It is declared after the temporary folder, so it runs before that
        // folder is deleted.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("XDG_CONFIG_HOME", oldConfig);
        });

        // A copy of the photo the demo account starts with. The check below needs it to tell a
        // replaced photo from one that is merely present.
        const std::optional<QString> oldPhoto = rig_.store()->photo;
        QVERIFY(oldPhoto);
        click(rig_.view(), onProfile(QStringLiteral("photoButton")));
        QTRY_VERIFY(named(QStringLiteral("sheetItem"), "text", QStringLiteral("Remove photo")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("profile_photo_sheet")));
        click(rig_.view(), named(QStringLiteral("sheetItem"), "text", QStringLiteral("Choose a photo")));
        QVERIFY(waitFileDialog(rig_.view()));
        QCOMPARE(fileDialogTitle(rig_.view()), QStringLiteral("Choose a photo"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("profile_photo_dialog")));
        QVERIFY(pickInFileDialog(rig_.view(), QStringLiteral("Profile Shot.PNG")));
        QTRY_COMPARE_WITH_TIMEOUT(toastShown(), QStringLiteral("Photo changed."), 20000);
        QTRY_VERIFY(rig_.store()->photo && rig_.store()->photo != oldPhoto);
        // The spinner has to be gone before the photo button is clicked again, so that the second
        // round starts from a finished upload.
        QTRY_VERIFY(!shown(profile(), QStringLiteral("photoSpinner")));

        click(rig_.view(), onProfile(QStringLiteral("photoButton")));
        QTRY_VERIFY(named(QStringLiteral("sheetItem"), "text", QStringLiteral("Remove photo")));
        click(rig_.view(), named(QStringLiteral("sheetItem"), "text", QStringLiteral("Remove photo")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Photo removed."));
        // Removal must leave the optional empty. The sheet opened next depends on it, as its
        // "Remove photo" entry is expected to be missing.
        QTRY_COMPARE(rig_.store()->photo, std::nullopt);
        // Without a photo the sheet has no "Remove photo".
        click(rig_.view(), onProfile(QStringLiteral("photoButton")));
        QTRY_VERIFY(named(QStringLiteral("sheetItem"), "text", QStringLiteral("Choose a photo")));
        QVERIFY(!named(QStringLiteral("sheetItem"), "text", QStringLiteral("Remove photo")));
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("sheetItem")));
    }

    void fontSizeSheetHighlightsTheExactScale() {
        click(rig_.view(), onProfile(QStringLiteral("fontSizeRow")));
        QTRY_VERIFY(item(QStringLiteral("fontChoice")));
        QTRY_COMPARE(all(QStringLiteral("fontChoice")).size(), 4);
        // Gathers the labels of the highlighted choices as a list, so that no highlight and two
        // highlights both show up as a difference from the one label expected.
        auto chosen = [this] {
            QStringList out;
            for (QQuickItem *c : all(QStringLiteral("fontChoice")))
                if (c->property("chosen").toBool()) out << c->property("label").toString();
            return out;
        };
        QCOMPARE(chosen(), QStringList{QStringLiteral("Medium")});
        click(rig_.view(), named(QStringLiteral("fontChoice"), "label", QStringLiteral("Large")));
        // The click changes the scale in the store, and the highlight then follows. The sheet has
        // no separate save step.
        QTRY_COMPARE(rig_.store()->fontScale->value(), 1.15);
        QTRY_COMPARE(chosen(), QStringList{QStringLiteral("Large")});
        // The sheet stays, the preview grows with the scale.
        QVERIFY(item(QStringLiteral("fontChoice")));
        // The preview's base size is 15 pixels. At a scale of 1.15 that is 17.25, which rounds to
        // 17.
        QCOMPARE(item(QStringLiteral("previewLeft"))->property("font").value<QFont>().pixelSize(), qRound(15 * 1.15));
        QTest::qWait(200); // the highlight's 160 ms move, for the picture only
        QVERIFY(screenshot(rig_.view(), QStringLiteral("font_size_sheet")));
        // A scale that is none of the four highlights nothing.
        rig_.store()->setFontScale(1.2);
        QTRY_COMPARE(chosen(), QStringList());
        // The scale belongs to the shared app, so it goes back to 1.0 before the next test runs.
        rig_.store()->setFontScale(1.0);
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("fontChoice")));
    }

    // The rows fix the rule for the confirming word: it must be complete, but case and surrounding
    // blanks do not count. "  delete " is accepted and "DELE" is not.
    void deleteNeedsTheWord_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("part of it") << QStringLiteral("DELE") << false;
        QTest::newRow("another word") << QStringLiteral("REMOVE") << false;
        QTest::newRow("the word") << QStringLiteral("DELETE") << true;
        QTest::newRow("lower case with blanks") << QStringLiteral("  delete ") << true;
    }
    // Runs once for each data row. It opens the dialog anew and cancels it at the end, so no row
    // depends on the one before.
    void deleteNeedsTheWord() {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        click(rig_.view(), onProfile(QStringLiteral("deleteAccountRow")));
        QTRY_VERIFY(item(QStringLiteral("deleteConfirm")));
        // The button must start out disabled; otherwise the accepted words below would prove
        // nothing.
        QVERIFY(!item(QStringLiteral("deleteAccountButton"))->isEnabled());
        typeInto(rig_.view(), item(QStringLiteral("deleteConfirm")), typed);
        QTRY_COMPARE(item(QStringLiteral("deleteAccountButton"))->isEnabled(), enabled);
        if (enabled) QVERIFY(screenshot(rig_.view(), QStringLiteral("delete_account_dialog")));
        // Even the rows that enable the button end with Cancel, because the later tests need the
        // account. The phase `ready` then shows that the session is still there.
        click(rig_.view(), item(QStringLiteral("deleteCancel")));
        QTRY_VERIFY(!item(QStringLiteral("deleteConfirm")));
        QCOMPARE(rig_.store()->phase, Phase::ready);
    }

    // Leaves the settings page open and the read receipts off. blockedContactsListedAndUnblocked
    // starts from that page and turns the receipts on again.
    void settingsPage() {
        click(rig_.view(), onProfile(QStringLiteral("settingsRow")));
        QTRY_VERIFY(item(QStringLiteral("settingsScreen")));
        stackStill();
        QCOMPARE(textOf(item(QStringLiteral("privacyText"))),
                 QStringLiteral("Messages, photos and voice messages are end-to-end encrypted: they are locked on your "
                                "phone and opened only on the phones of the people in the chat. Photos, voice messages "
                                "and files are checked for viruses by the service before they are locked."));
        // The heading belongs to the list of blocked people and is absent while nobody is blocked.
        // The next test sees it come and go.
        QVERIFY(!item(QStringLiteral("blockedHeading")));
        QVERIFY(item(QStringLiteral("backupHeading")));
        // The maker-account section comes first; this account has the platform off.
        QTRY_COMPARE(textOf(item(QStringLiteral("brovenhalTitle"))), QStringLiteral("Allow Brovenhal"));
        // The two items may have different parents, so their own y values cannot be compared.
        // Mapping both to the scene puts them on one scale.
        QVERIFY(item(QStringLiteral("brovenhalSettings"))->mapToScene(QPointF(0, 0)).y() <
                item(QStringLiteral("receiptsRow"))->mapToScene(QPointF(0, 0)).y());
        QVERIFY(item(QStringLiteral("receiptsSwitch"))->property("checked").toBool());
        click(rig_.view(), item(QStringLiteral("receiptsSwitch")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Saved."));
        QTRY_VERIFY(!rig_.store()->receipts);
        // The switch follows the store's notice, which comes a turn later.
        QTRY_VERIFY(!item(QStringLiteral("receiptsSwitch"))->property("checked").toBool());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("settings_page")));
    }

    void blockedContactsListedAndUnblocked() {
        QVERIFY(item(QStringLiteral("settingsScreen")));
        const QString stranger = rig_.demo.users.at(7); // Vikram: no chat with Asha
        const QString kabir = rig_.demo.users.at(3);
        // The result holds an optional error, so an empty one means that the block went through.
        // Blocking by way of the store stands in for another page, and the open settings page must
        // pick up the change by itself.
        QVERIFY(!test::run(rig_.store()->block(kabir, true)).value->has_value());
        QVERIFY(!test::run(rig_.store()->block(stranger, true)).value->has_value());
        QTRY_VERIFY(item(QStringLiteral("blockedHeading")));
        QTRY_COMPARE(all(QStringLiteral("blockedRow")).size(), 2);
        QVERIFY(named(QStringLiteral("blockedRow"), "label", QStringLiteral("Kabir Shah")));
        // There is no chat to take a name from, so this row is labelled with the person's id,
        // while Kabir's shows his name.
        QVERIFY(named(QStringLiteral("blockedRow"), "label", QStringLiteral("ID ") + stranger));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("settings_blocked")));
        QQuickItem *row = named(QStringLiteral("blockedRow"), "label", QStringLiteral("Kabir Shah"));
        click(rig_.view(), shown(row, QStringLiteral("unblockButton")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Unblocked."));
        QTRY_COMPARE(all(QStringLiteral("blockedRow")).size(), 1);
        // The row is looked up again after the first unblock, since the list has changed and the
        // old pointer may no longer belong to a row.
        row = named(QStringLiteral("blockedRow"), "label", QStringLiteral("ID ") + stranger);
        click(rig_.view(), shown(row, QStringLiteral("unblockButton")));
        // The second unblock gives the same toast as the first, so the toast cannot tell when it
        // is done. The heading goes with the last blocked person, and that can.
        QTRY_VERIFY(!item(QStringLiteral("blockedHeading")));
        // Receipts back on for the pages after this one.
        click(rig_.view(), item(QStringLiteral("receiptsSwitch")));
        QTRY_VERIFY(rig_.store()->receipts);
    }

    // Another device of the account made a backup under a PIN; this one opens it.
    void backupPinFromAnotherDevice() {
        const QString pin = kPin;
        // Holds because of the backup placed in initTestCase and because no earlier test has
        // opened it.
        QVERIFY(rig_.store()->ring->needsPin());
        QTRY_VERIFY(item(QStringLiteral("backupHeading")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("settings_backup_needed")));

        // Five digits are refused before the store is asked.
        click(rig_.view(), item(QStringLiteral("backupPinRow")));
        QTRY_VERIFY(item(QStringLiteral("pinField")));
        // typeText names no field, so the digits go to whatever has the focus. This also requires
        // the PIN field to take the focus when the dialog opens.
        typeText(rig_.view(), QStringLiteral("48291"));
        click(rig_.view(), item(QStringLiteral("pinOpen")));
        QTRY_COMPARE(toastShown(), QStringLiteral("The PIN must be 6 digits."));
        // The service counts the tries at opening a backup. A count of 0 shows that the short PIN
        // was refused on the device and used up no try.
        QCOMPARE(rig_.service->keys().backupOpenAttempts(rig_.demo.users.at(0)), 0);

        // A wrong PIN: the service's answer, and the PIN is still needed.
        click(rig_.view(), item(QStringLiteral("backupPinRow")));
        QTRY_VERIFY(item(QStringLiteral("pinField")));
        typeText(rig_.view(), QStringLiteral("111111"));
        click(rig_.view(), item(QStringLiteral("pinOpen")));
        // The toast passes through two known texts first: the refusal left from the five digits,
        // then the notice that asks to wait. Whatever differs from both is the answer, whose
        // wording this test leaves open.
        QTRY_VERIFY_WITH_TIMEOUT(toastShown() != QStringLiteral("Opening the backup. Please wait.")
                                     && toastShown() != QStringLiteral("The PIN must be 6 digits."), 20000);
        QVERIFY(rig_.store()->ring->needsPin());
        const QString wrong = toastShown();
        QVERIFY2(wrong != QStringLiteral("Backup opened."), qPrintable(wrong));

        // "Later" says nothing.
        click(rig_.view(), item(QStringLiteral("backupPinRow")));
        QTRY_VERIFY(item(QStringLiteral("pinField")));
        // The right PIN is typed this time, so that if "Later" opened the backup after all, the
        // toast would change.
        typeText(rig_.view(), QStringLiteral("482916"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("backup_pin_dialog")));
        click(rig_.view(), item(QStringLiteral("pinLater")));
        QTRY_VERIFY(!item(QStringLiteral("pinField")));

        click(rig_.view(), item(QStringLiteral("backupPinRow")));
        QTRY_VERIFY(item(QStringLiteral("pinField")));
        // The toast still reads as it did after the wrong PIN, so "Later" brought up no message of
        // its own.
        QCOMPARE(toastShown(), wrong);
        typeText(rig_.view(), pin);
        click(rig_.view(), item(QStringLiteral("pinOpen")));
        QTRY_COMPARE_WITH_TIMEOUT(toastShown(), QStringLiteral("Backup opened."), 30000);
        QVERIFY(!rig_.store()->ring->needsPin());
        QTRY_VERIFY(!item(QStringLiteral("backupHeading")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("settings_backup_opened")));
        backToProfile();
        // The lookup is limited to the profile because the settings page has a row of the same
        // name. With the backup open, the profile no longer offers it.
        QVERIFY(!shown(profile(), QStringLiteral("backupPinRow")));
    }

    void starredMessageOpensItsChat() {
        backToProfile();
        // A message of Asha's own in her chat with Meera, starred on this device.
        const QString meera = rig_.demo.chats.at(4);
        test::run(rig_.store()->openChat(meera));
        // The chat's view appears first and its messages load afterwards. The test sends once both
        // are done.
        QTRY_VERIFY_WITH_TIMEOUT(rig_.store()->view && !rig_.store()->view->loading, 20000);
        QVERIFY(!rig_.store()->sendText(QStringLiteral("Tiles arrive on Monday")));
        // The message shows up in the view before the service has stored it. The copy below is
        // taken after that, because its id is compared with the jump target later on.
        QTRY_VERIFY_WITH_TIMEOUT(!rig_.store()->view->msgs.isEmpty() && rig_.store()->view->msgs.last().stored(), 20000);
        const Msg sent = rig_.store()->view->msgs.last();
        // The call gives the new state of the star, so true means that the message is now starred.
        // It would be false if the star had been taken away.
        QVERIFY(*test::run(rig_.store()->toggleStar(sent)).value);

        click(rig_.view(), onProfile(QStringLiteral("starredRow")));
        QTRY_VERIFY(item(QStringLiteral("starredScreen")));
        stackStill();
        QTRY_COMPARE(all(QStringLiteral("starredRow")).size(), 1);
        QQuickItem *row = all(QStringLiteral("starredRow")).at(0);
        QCOMPARE(row->property("title").toString(), QStringLiteral("Meera Nair"));
        QCOMPARE(row->property("line").toString(), QStringLiteral("You: Tiles arrive on Monday"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("starred_messages")));
        click(rig_.view(), row);
        // In the desk layout the chat opens in the pane at that message.
        QTRY_COMPARE(rig_.nav()->deskChat().value(QStringLiteral("chatId")).toString(), meera);
        // The message's id travels with the chat's, so the chat opens at the starred message and
        // not merely at its end.
        QCOMPARE(rig_.nav()->deskChat().value(QStringLiteral("jumpTarget")).toString(), sent.id);
        QTRY_VERIFY(!item(QStringLiteral("starredScreen")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("starred_opened")));
        // Closes the chat in the pane so that the last test starts with the home screen alone.
        rig_.nav()->closeDeskChat();
    }

    void signOutAsksFirst() {
        openProfile();
        click(rig_.view(), onProfile(QStringLiteral("signOutRow")));
        QTRY_VERIFY(item(QStringLiteral("confirmTitle")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("sign_out_confirm")));
        // Escape has to count as a refusal: the dialog goes and the session stays.
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("confirmTitle")));
        QCOMPARE(rig_.store()->phase, Phase::ready);
        click(rig_.view(), onProfile(QStringLiteral("signOutRow")));
        QTRY_VERIFY(item(QStringLiteral("confirmTitle")));
        click(rig_.view(), named(QStringLiteral("confirmAction"), "text", QStringLiteral("Sign out")));
        // Signing out shows in two steps, first in the store's phase and then in the login page
        // taking the place of the home screen.
        QTRY_VERIFY_WITH_TIMEOUT(rig_.store()->phase != Phase::ready, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("loginScreen")), 20000);
    }
};

QTEST_MAIN(TestScreenProfile)
#include "test_screen_profile.moc"
