// The tray icon: its menu (texts, command ids, default item), the tip, the Restore and
// Exit hooks fired from the menu and by a double-click, and a station without a tray
// host (the offscreen platform has none): no icon, hooks still working, and the icon
// shown once a host appears.

#include "ostrevo/windows/system_tray.h"
#include "support/wait_until.h"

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

struct Hooks {
    int restores = 0;
    int exits = 0;
};

std::unique_ptr<CSystemTray> TrayWithHooks(Hooks& hooks, CSystemTray::HostCheck hostCheck = {})
{
    auto tray = std::make_unique<CSystemTray>("Ostrevo 3", std::move(hostCheck));
    tray->SetRestoreHook([&hooks] { ++hooks.restores; });
    tray->SetExitHook([&hooks] { ++hooks.exits; });
    return tray;
}

TEST(SystemTray, MenuHoldsRestoreSeparatorAndExitWithTheirCommandIds)
{
    Hooks hooks;
    auto tray = TrayWithHooks(hooks);
    const auto actions = tray->Menu().actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "&Restore");
    EXPECT_EQ(actions[0]->data().toInt(), 32785);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "&Exit");
    EXPECT_EQ(actions[2]->data().toInt(), 32784);
    EXPECT_EQ(tray->Menu().defaultAction(), actions[0]);
    EXPECT_EQ(&tray->RestoreAction(), actions[0]);
    EXPECT_EQ(&tray->ExitAction(), actions[2]);
    EXPECT_EQ(CSystemTray::kMenuId, 134);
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
    EXPECT_EQ(icon.pixmap(64, 64).size(), QSize(64, 64));
}

// How the icon is used, and which hook that reaches.
struct Activation {
    const char* name;
    std::function<void(CSystemTray&)> use;
    int restores;
    int exits;
};

void PrintTo(const Activation& activation, std::ostream* out)
{
    *out << activation.name;
}

class SystemTrayActivation : public ::testing::TestWithParam<Activation> {};

TEST_P(SystemTrayActivation, ReachesItsHookOnly)
{
    Hooks hooks;
    auto tray = TrayWithHooks(hooks);
    GetParam().use(*tray);
    EXPECT_EQ(hooks.restores, GetParam().restores);
    EXPECT_EQ(hooks.exits, GetParam().exits);
}

QSystemTrayIcon& IconOf(CSystemTray& tray)
{
    auto* icon = tray.findChild<QSystemTrayIcon*>();
    if (!icon)
        throw std::runtime_error("the tray holds no QSystemTrayIcon");
    return *icon;
}

INSTANTIATE_TEST_SUITE_P(
    Uses, SystemTrayActivation,
    ::testing::Values(
        Activation{"RestoreItem", [](CSystemTray& tray) { tray.RestoreAction().trigger(); }, 1, 0},
        Activation{"ExitItem", [](CSystemTray& tray) { tray.ExitAction().trigger(); }, 0, 1},
        Activation{"DoubleClick",
                   [](CSystemTray& tray) { Q_EMIT IconOf(tray).activated(QSystemTrayIcon::DoubleClick); }, 1, 0},
        Activation{"SingleClick",
                   [](CSystemTray& tray) { Q_EMIT IconOf(tray).activated(QSystemTrayIcon::Trigger); }, 0, 0},
        Activation{"ContextMenuRequest",
                   [](CSystemTray& tray) { Q_EMIT IconOf(tray).activated(QSystemTrayIcon::Context); }, 0, 0}),
    [](const ::testing::TestParamInfo<Activation>& info) { return std::string(info.param.name); });

TEST(SystemTray, WithoutTrayHostNoIconIsShownAndTheHooksStillWork)
{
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
    CSystemTray tray("Ostrevo 1");
    tray.RestoreAction().trigger();
    tray.ExitAction().trigger();
    Q_EMIT IconOf(tray).activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(tray.Available());
}

TEST(SystemTray, HostThatAppearsLaterGetsTheIconAndOneThatGoesTakesIt)
{
    auto hostThere = std::make_shared<std::atomic<bool>>(false);
    Hooks hooks;
    auto tray = TrayWithHooks(hooks, [hostThere] { return hostThere->load(); });
    EXPECT_FALSE(tray->Available());

    hostThere->store(true);
    EXPECT_TRUE(WaitUntil([&] { return tray->Available(); }, 20000));
    EXPECT_TRUE(IconOf(*tray).isVisible());

    hostThere->store(false);
    EXPECT_TRUE(WaitUntil([&] { return !tray->Available(); }, 20000));
    EXPECT_FALSE(IconOf(*tray).isVisible());
}

} // namespace
