// Where the window opens: where it was, unless that place is gone.
#include "window/WindowPlacement.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(WindowPlacement, TheStoredFormRoundTripsAndNonsenseIsIgnored)
{
    // A negative x must survive the round trip, because a window on a screen left of the primary
    // one sits there.
    EXPECT_EQ(WindowPlacement::parse(WindowPlacement::format(QRect(-10, 20, 800, 600))), QRect(-10, 20, 800, 600));
    // Each of these is rejected: empty, too few or too many numbers, non-numbers, a zero width, a
    // negative height and an absurd width.
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "a,b,c,d", "0,0,0,600", "0,0,800,-1", "0,0,900000,600"})
        EXPECT_FALSE(WindowPlacement::parse(QString::fromUtf8(bad))) << bad;
}

TEST(WindowPlacement, AWindowOpensWhereItWasUnlessThatScreenIsGone)
{
    // Available areas of two screens side by side, the second starting where the primary ends at x
    // = 1920.
    const QRect primary(0, 0, 1920, 1050);
    const QRect right(1920, 0, 1280, 1000);
    const struct {
        const char* name;
        QRect saved;
        QList<QRect> screens;
        QRect expected;
    } cases[] = {
        {"on the primary screen", {100, 80, 900, 700}, {primary}, {100, 80, 900, 700}},
        {"on the second screen, still there", {2000, 50, 900, 700}, {primary, right}, {2000, 50, 900, 700}},
        {"on the second screen, now gone", {2000, 50, 900, 700}, {primary}, {510, 175, 900, 700}},
        {"half off the edge, top still reachable", {1700, 100, 900, 700}, {primary}, {1700, 100, 900, 700}},
        {"title bar above every screen", {100, -900, 900, 700}, {primary}, {510, 175, 900, 700}},
        {"larger than the screen left", {3500, 0, 2500, 1400}, {primary}, {0, 0, 1920, 1050}},
        {"larger than the screen it is on", {100, 40, 2500, 1400}, {primary}, {8, 40, 1904, 1002}},
        {"left at 1000x700, now 700x500 of scaled pixels", {100, 60, 1000, 700}, {{0, 0, 700, 500}},
         {8, 40, 684, 452}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowPlacement::place(c.saved, c.screens), c.expected) << c.name;
}

// The first start: the window's own size where the screen has room for it
// and its frame, less where it has not (a laptop's 1366x768, or 1400x1000 at
// a scale factor of 2, which leaves 700x500 of logical pixels), centred.
TEST(WindowPlacement, TheFirstWindowFitsTheScreenWithItsFrame)
{
    const QSize wanted(390, 844);
    const struct {
        const char* name;
        QRect available;
        QRect expected;
    } cases[] = {
        {"tall screen", {0, 0, 1920, 1050}, {765, 119, 390, 844}},
        {"1366x768", {0, 0, 1366, 768}, {488, 40, 390, 720}},
        {"1400x1000 at scale 2", {0, 0, 700, 500}, {155, 40, 390, 452}},
        {"below a panel", {0, 30, 1366, 738}, {488, 70, 390, 690}},
        {"no screen known", {}, {0, 0, 390, 844}},
    };
    for (const auto& c : cases) {
        const QRect placed = WindowPlacement::firstPlace(wanted, c.available);
        EXPECT_EQ(placed, c.expected) << c.name;
        if (!c.available.isEmpty()) {
            // The 40 pixels above the placed window must also lie inside the available area, so
            // the title bar can be reached.
            EXPECT_TRUE(c.available.contains(placed.adjusted(0, -40, 0, 0))) << c.name << ": room for a title bar";
        }
    }
    // The width of 360 fits within 700 and is kept; the height is cut to 500 − 48 = 452.
    EXPECT_EQ(WindowPlacement::fitted({360, 560}, {0, 0, 700, 500}), QSize(360, 452));
}
