/*
 * Checks chooser placement in layers against fixed layouts: the size taken from a visible frame,
 * the frame centred on it, the monitor picked from the front window, the work area clipped to that
 * monitor, and the choice of front window itself.
 */
#include "picker/chooser_placement.hpp"

#include <gtest/gtest.h>

namespace modaro::picker {
namespace {

TEST(ChooserSize, IsCappedAndKeepsAMargin) {
    struct Case {
        Rect visible;
        Size expected;
    };
    // The size is capped at 924x578. Below 956x610 it is the visible frame less 16 px on each
    // side, so 900x560 gives 868x528. It never drops below 1x1, as the 20x10 case shows.
    const Case cases[] = {
        {{0, 0, 1280, 800}, {924, 578}}, {{0, 0, 900, 560}, {868, 528}},
        {{0, 0, 956, 610}, {924, 578}},  {{0, 0, 955, 609}, {923, 577}},
        {{0, 0, 20, 10}, {1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooserSize(c.visible), c.expected) << c.visible.width << "x" << c.visible.height;
    }
}

TEST(ChooserFrame, IsCentredOnTheVisibleFrame) {
    // Centring 924x578 in 1280x800 gives (1280-924)/2 = 178 and (800-578)/2 = 111.
    EXPECT_EQ(chooserFrame({0, 0, 1280, 800}), (Rect{178, 111, 924, 578}));
    EXPECT_EQ(chooserFrame({1920, 0, 900, 560}), (Rect{1920 + 16, 16, 868, 528}));
}

// A 1920x1080 primary monitor with a 1280x800 one to its right, and no work area.
const MonitorLayout twoMonitors{
    {{{0, 0, 1920, 1080}, true}, {{1920, 0, 1280, 800}, false}},
    std::nullopt,
};

TEST(TargetMonitor, FollowsTheFrontWindowsCentre) {
    struct Case {
        const char* name;
        std::optional<Rect> window;
        Rect expectedMonitor;
    };
    // The monitor follows the window's centre. A window at x 1500 and 600 wide centres at 1800, on
    // the first monitor, while one at x 1800 centres at 2100, on the second. A centre at (2600,
    // 1000) lies below the second monitor's 800 px, so the main monitor is used.
    const Case cases[] = {
        {"on the second monitor", Rect{2400, 300, 400, 200}, {1920, 0, 1280, 800}},
        {"straddling, centre on the first", Rect{1500, 300, 600, 200}, {0, 0, 1920, 1080}},
        {"straddling, centre on the second", Rect{1800, 300, 600, 200}, {1920, 0, 1280, 800}},
        {"centre outside every monitor: main", Rect{2400, 900, 400, 200}, {0, 0, 1920, 1080}},
        {"far off-screen: main", Rect{-5000, -5000, 10, 10}, {0, 0, 1920, 1080}},
        {"no front window: main", std::nullopt, {0, 0, 1920, 1080}},
    };
    for (const auto& c : cases) {
        auto monitor = targetMonitor(c.window, twoMonitors);
        ASSERT_TRUE(monitor) << c.name;
        EXPECT_EQ(monitor->frame, c.expectedMonitor) << c.name;
    }
}

TEST(TargetMonitor, MainIsThePrimaryElseTheFirst) {
    MonitorLayout primarySecond{{{{0, 0, 100, 100}, false}, {{100, 0, 100, 100}, true}}, {}};
    EXPECT_EQ(targetMonitor(std::nullopt, primarySecond)->frame, (Rect{100, 0, 100, 100}));
    MonitorLayout noPrimary{{{{0, 0, 100, 100}, false}, {{100, 0, 100, 100}, false}}, {}};
    EXPECT_EQ(targetMonitor(std::nullopt, noPrimary)->frame, (Rect{0, 0, 100, 100}));
    // With no monitors at all there is no target, whatever the window.
    EXPECT_FALSE(targetMonitor(Rect{0, 0, 10, 10}, MonitorLayout{}));
    EXPECT_FALSE(chooserTargetFrame(Rect{0, 0, 10, 10}, MonitorLayout{}));
}

TEST(ChooserTargetFrame, UsesTheWorkAreaPartOfTheMonitor) {
    MonitorLayout withPanel = twoMonitors;
    withPanel.workArea = Rect{0, 32, 3200, 1048}; // a 32 px top panel across the desktop
    // The visible frame is the monitor cut by the work area: it starts at y 32 and is 800-32 = 768
    // high.
    EXPECT_EQ(visibleFrame(withPanel.monitors[1], withPanel.workArea), (Rect{1920, 32, 1280, 768}));
    // Centred in 1280x768 at x 1920 and y 32: half of each side less half of 924x578.
    EXPECT_EQ(chooserTargetFrame(Rect{2400, 300, 400, 200}, withPanel),
              (Rect{1920 + 640 - 462, 32 + 384 - 289, 924, 578}));
    // A work area that misses the monitor altogether is ignored.
    EXPECT_EQ(visibleFrame(withPanel.monitors[1], Rect{0, 0, 100, 100}),
              withPanel.monitors[1].frame);
}

TEST(FrontWindow, PrefersTheActiveClientThenTheTopOrdinaryOne) {
    struct Case {
        const char* name;
        WindowStack stack;
        std::optional<std::uint64_t> expected;
    };
    const std::vector<ClientWindow> stacking{{1, true}, {2, true}, {3, false}};
    // The active window counts only if it is an ordinary client in the stack; otherwise the later
    // ordinary entry, 2, wins. The focus window 9 is used only when the stack is empty, and a
    // stack of non-ordinary windows gives nothing.
    const Case cases[] = {
        {"active client", {2, stacking, 9}, 2},
        {"no active window: top ordinary", {std::nullopt, stacking, 9}, 2},
        {"active is the desktop: top ordinary", {3, stacking, 9}, 2},
        {"active is not a client", {42, stacking, 9}, 2},
        {"active is zero", {0, {{1, true}}, std::nullopt}, 1},
        {"no window manager: focus", {std::nullopt, {}, 9}, 9},
        {"nothing at all", {std::nullopt, {}, std::nullopt}, std::nullopt},
        {"only a dock", {std::nullopt, {{3, false}}, 9}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frontWindow(c.stack), c.expected) << c.name;
    }
}

} // namespace
} // namespace modaro::picker
