// The tray icon: its menu (the main window's menus copied, Restore as the default item,
// Exit), the tip, the Restore and Exit hooks fired from the menu and by the activations
// both kinds of tray host report, and a station without a tray host (the offscreen
// platform has none): no icon, hooks still working, and the icon shown once a host
// appears.

#include "ostrevo/windows/system_tray.h"
#include "support/wait_until.h"

#include <QMenuBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Counts the calls of the two hooks. The tray's lambdas refer to it, so a test declares it before
// the tray and it outlives it.
struct Hooks {
    int restores = 0;
    int exits = 0;
};

// Builds a tray whose hooks do nothing but count. A test that wants to decide whether a tray host
// exists passes its own hostCheck; the others leave it empty.
std::unique_ptr<CSystemTray> TrayWithHooks(Hooks& hooks, CSystemTray::HostCheck hostCheck = {})
{
    auto tray = std::make_unique<CSystemTray>("Ostrevo 3", std::move(hostCheck));
    tray->SetRestoreHook([&hooks] { ++hooks.restores; });
    tray->SetExitHook([&hooks] { ++hooks.exits; });
    return tray;
}

TEST(SystemTray, WithoutWindowMenusTheMenuHoldsRestoreAndExitWithTheirCommandIds)
{
    Hooks hooks;
    auto tray = TrayWithHooks(hooks);
    const auto actions = tray->Menu().actions();
    // The separator is there even with no menus above it, which makes three entries and puts
    // Restore at index 1.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[0]->isSeparator());
    EXPECT_EQ(actions[1]->text(), "&Restore");
    EXPECT_EQ(actions[1]->data().toInt(), 32785);
    EXPECT_EQ(actions[2]->text(), "&Exit");
    EXPECT_EQ(actions[2]->data().toInt(), 32784);
    EXPECT_EQ(tray->Menu().defaultAction(), actions[1]);
    EXPECT_EQ(&tray->RestoreAction(), actions[1]);
    EXPECT_EQ(&tray->ExitAction(), actions[2]);
    EXPECT_EQ(CSystemTray::kMenuId, 134);
}

// A menu bar as the main window's: File, Device, Options, View, Help, with a greyed
// item, a separator and a checked item among them.
struct WindowMenus {
    // Fills the bar and keeps pointers to the three items whose state or triggering the tests
    // follow. The bar owns the menus, and those own their actions.
    WindowMenus()
    {
        const auto add = [](QMenu& menu, const char* text, int id) {
            // Each item carries its command id as data, which is how the tests recognise it in a
            // copy.
            QAction* action = menu.addAction(QString::fromUtf8(text));
            action->setData(id);
            return action;
        };
        add(*bar.addMenu(QStringLiteral("&File")), "&Exit", 32772);
        add(*bar.addMenu(QStringLiteral("&Device")), "&Select Device\tF2", 32774);
        multiplexing = add(*bar.addMenu(QStringLiteral("&Options")), "&Multiplexing", 32775);
        multiplexing->setEnabled(false);
        QMenu& view = *bar.addMenu(QStringLiteral("&View"));
        add(view, "&1 Camera", 32776);
        view.addSeparator();
        fourCameras = add(view, "&4 Cameras", 32777);
        fourCameras->setCheckable(true);
        fourCameras->setChecked(true);
        QMenu& help = *bar.addMenu(QStringLiteral("&Help"));
        add(help, "&About...", 32773);
        manual = add(help, "&Manual", 32787);
    }

    QMenuBar bar;
    QAction* multiplexing = nullptr;
    QAction* fourCameras = nullptr;
    QAction* manual = nullptr;
};

// "Help > &Manual 32787" for each item of a menu, with its state.
QStringList Items(const QMenu& menu)
{
    QStringList items;
    for (const QAction* action : menu.actions()) {
        // Shown as "-" alone, since a separator has no text or id of its own to compare.
        if (action->isSeparator()) {
            items << QStringLiteral("-");
            continue;
        }
        QString item = menu.title() + QStringLiteral(" > ") + action->text() + QLatin1Char(' ')
                       + action->data().toString();
        if (!action->isEnabled())
            item += QStringLiteral(" greyed");
        if (action->isChecked())
            item += QStringLiteral(" checked");
        items << item;
    }
    return items;
}

TEST(SystemTray, MenuHoldsTheWindowsMenusLastFirstThenRestoreAsDefaultAndExit)
{
    Hooks hooks;
    auto tray = TrayWithHooks(hooks);
    WindowMenus window;
    // The window's menus go in above the separator in reverse order, so File, the first in the
    // bar, ends up nearest to Restore.
    tray->CopyMenus(window.bar);

    const auto actions = tray->Menu().actions();
    QStringList entries;
    for (const QAction* action : actions)
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, QStringList({"&Help", "&View", "&Options", "&Device", "&File", "-", "&Restore", "&Exit"}));
    EXPECT_EQ(tray->Menu().defaultAction(), &tray->RestoreAction());
    EXPECT_EQ(tray->RestoreAction().data().toInt(), 32785);
    EXPECT_EQ(tray->ExitAction().data().toInt(), 32784);

    QStringList items;
    // The five menus come first; the separator, Restore and Exit after them have no submenu to
    // list.
    for (int entry = 0; entry < 5; ++entry) {
        // Stops the test before the next line would dereference a missing submenu.
        ASSERT_NE(actions[entry]->menu(), nullptr) << entry;
        items << Items(*actions[entry]->menu());
    }
    EXPECT_EQ(items, QStringList({"&Help > &About... 32773", "&Help > &Manual 32787", "&View > &1 Camera 32776", "-",
                                  "&View > &4 Cameras 32777 checked", "&Options > &Multiplexing 32775 greyed",
                                  "&Device > &Select Device\tF2 32774", "&File > &Exit 32772"}));
}

TEST(SystemTray, CopiedItemsFollowTheWindowsStatesAndChooseTheWindowsCommands)
{
    Hooks hooks;
    auto tray = TrayWithHooks(hooks);
    WindowMenus window;
    tray->CopyMenus(window.bar);
    // Indexes follow the reversed order: 0 is Help, 1 is View, 2 is Options.
    QMenu& help = *tray->Menu().actions()[0]->menu();
    QMenu& view = *tray->Menu().actions()[1]->menu();
    QMenu& options = *tray->Menu().actions()[2]->menu();

    // Both states are changed after CopyMenus, so a copy that merely took the state once would
    // fail the two checks below.
    window.multiplexing->setEnabled(true);
    window.fourCameras->setChecked(false);
    EXPECT_TRUE(options.actions()[0]->isEnabled());
    // Index 2 is "&4 Cameras", because the separator takes index 1.
    EXPECT_FALSE(view.actions()[2]->isChecked());

    // The spies watch the window's own actions while the copies are triggered, so a count of 1
    // shows that a choice in the tray is passed on exactly once.
    QSignalSpy manualChosen(window.manual, &QAction::triggered);
    QSignalSpy fourChosen(window.fourCameras, &QAction::triggered);
    help.actions()[1]->trigger();
    // Triggering a checkable item flips it. It was unchecked above, so one flip leaves it checked,
    // and a second one would undo that.
    view.actions()[2]->trigger();
    EXPECT_EQ(manualChosen.size(), 1);
    EXPECT_EQ(fourChosen.size(), 1);
    // Chosen once, the original is checked again and its copy with it.
    EXPECT_TRUE(window.fourCameras->isChecked());
    EXPECT_TRUE(view.actions()[2]->isChecked());
    EXPECT_EQ(hooks.restores + hooks.exits, 0);
}

TEST(SystemTray, TipIsTheStationsTrayTip)
{
    Hooks hooks;
    auto tray = TrayWithHooks(hooks);
    EXPECT_EQ(tray->Tip(), "Ostrevo 3");
}

TEST(SystemTray, StationIconLoadsFromTheResources)
{
    const QIcon icon = CSystemTray::StationIcon();
    ASSERT_FALSE(icon.isNull());
    // An icon does not scale a bitmap up, so artwork smaller than 64x64 would give a smaller
    // pixmap here.
    EXPECT_EQ(icon.pixmap(64, 64).size(), QSize(64, 64));
}

// How the icon is used, and which hook that reaches.
struct Activation {
    // Also used as the test's name, so it must be unique and hold no spaces.
    const char* name;
    std::function<void(CSystemTray&)> use;
    int restores;
    int exits;
};

// Lets a failure print the case's name; the function held in the struct has no readable form.
void PrintTo(const Activation& activation, std::ostream* out)
{
    *out << activation.name;
}

class SystemTrayActivation : public ::testing::TestWithParam<Activation> {};

TEST_P(SystemTrayActivation, ReachesItsHookOnly)
{
    Hooks hooks;
    auto tray = TrayWithHooks(hooks);
    // Both counters are compared, so reaching the wrong hook fails as surely as reaching none.
    GetParam().use(*tray);
    EXPECT_EQ(hooks.restores, GetParam().restores);
    EXPECT_EQ(hooks.exits, GetParam().exits);
}

QSystemTrayIcon& IconOf(CSystemTray& tray)
{
    // Works because the icon is a child object of the tray. Throwing turns a missing icon into a
    // test failure instead of a null dereference.
    auto* icon = tray.findChild<QSystemTrayIcon*>();
    if (!icon)
        throw std::runtime_error("the tray holds no QSystemTrayIcon");
    return *icon;
}

// No host is needed: emitting activated() by hand stands for what one would report. Middle click
// and context menu request expect 0 and 0, as they must not restore or exit.
INSTANTIATE_TEST_SUITE_P(
    Uses, SystemTrayActivation,
    ::testing::Values(
        Activation{"RestoreItem", [](CSystemTray& tray) { tray.RestoreAction().trigger(); }, 1, 0},
        Activation{"ExitItem", [](CSystemTray& tray) { tray.ExitAction().trigger(); }, 0, 1},
        Activation{"DoubleClick",
                   [](CSystemTray& tray) { Q_EMIT IconOf(tray).activated(QSystemTrayIcon::DoubleClick); }, 1, 0},
        // What a StatusNotifierItem host reports for a click or a double-click alike.
        Activation{"Trigger", [](CSystemTray& tray) { Q_EMIT IconOf(tray).activated(QSystemTrayIcon::Trigger); }, 1, 0},
        Activation{"MiddleClick",
                   [](CSystemTray& tray) { Q_EMIT IconOf(tray).activated(QSystemTrayIcon::MiddleClick); }, 0, 0},
        Activation{"ContextMenuRequest",
                   [](CSystemTray& tray) { Q_EMIT IconOf(tray).activated(QSystemTrayIcon::Context); }, 0, 0}),
    [](const ::testing::TestParamInfo<Activation>& info) { return std::string(info.param.name); });

TEST(SystemTray, WithoutTrayHostNoIconIsShownAndTheHooksStillWork)
{
    // A precondition of the test: with a real tray host the checks below would not show the case
    // they are meant for.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen platform has no tray host";
    Hooks hooks;
    auto tray = TrayWithHooks(hooks);
    EXPECT_FALSE(tray->Available());
    EXPECT_FALSE(IconOf(*tray).isVisible());
    tray->RestoreAction().trigger();
    tray->ExitAction().trigger();
    EXPECT_EQ(hooks.restores, 1);
    EXPECT_EQ(hooks.exits, 1);
}

TEST(SystemTray, WithoutHooksTheActionsDoNothing)
{
    // Made directly and not by TrayWithHooks, so neither hook is set and each use has to pass
    // without effect.
    CSystemTray tray("Ostrevo 1");
    tray.RestoreAction().trigger();
    tray.ExitAction().trigger();
    Q_EMIT IconOf(tray).activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(tray.Available());
}

TEST(SystemTray, HostThatAppearsLaterGetsTheIconAndOneThatGoesTakesIt)
{
    // The check shares ownership of the flag, so it stays valid for as long as the tray keeps the
    // check. Being atomic, it may be read from any thread.
    auto hostThere = std::make_shared<std::atomic<bool>>(false);
    Hooks hooks;
    auto tray = TrayWithHooks(hooks, [hostThere] { return hostThere->load(); });
    EXPECT_FALSE(tray->Available());

    hostThere->store(true);
    // Nobody tells the tray that the answer changed; it has to ask again by itself, so the wait
    // has a longer limit of its own.
    EXPECT_TRUE(WaitUntil([&] { return tray->Available(); }, 20000));
    EXPECT_TRUE(IconOf(*tray).isVisible());

    hostThere->store(false);
    EXPECT_TRUE(WaitUntil([&] { return !tray->Available(); }, 20000));
    // The icon has to be hidden again when the host goes, not just reported as unavailable.
    EXPECT_FALSE(IconOf(*tray).isVisible());
}

} // namespace
