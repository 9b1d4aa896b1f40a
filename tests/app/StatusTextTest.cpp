/*
 * Pins down the wording of the status row, the window caption and the application title, by
 * comparing pure formatting functions with literal texts. No window or link is needed: each test
 * passes numbers in and reads a string, a colour or a change number back. The inputs sit mostly on
 * the edges between forms, where a changed comparison would show first.
 */
#include <gtest/gtest.h>

#include "app/StatusText.h"

using namespace plotwyn;

// QString is a global type, so gtest finds this global function by argument lookup and prints
// readable texts on a failure.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

TEST(StatusText, AgeTextAcrossItsThreeForms) {
    // Digits are cut, not rounded: 7345 ms gives 07.3 and 59999 gives 59.9. Negative ages show as
    // zero.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00.0s"},      {7345, "07.3s"},    {59999, "59.9s"},   {60000, "01:00"},
        {125000, "02:05"}, {3599999, "59:59"}, {3600000, " >1h "}, {-40, "00.0s"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(AgeText(ms), QString(text)) << ms;
}

TEST(StatusText, AgeShownChangesExactlyWhenTheTextDoes) {
    // The status row formats an age only when this number moves, so the two must agree at
    // every step, across each form's boundaries included.
    int64_t previous = -50;
    // Steps of 1 ms cover the tenths and both form changes. Between them the text turns once a
    // second, so steps of 7 ms still meet each change.
    for (int64_t ms = -49; ms < 3700000;
         ms += ms < 61000 || (ms > 3590000 && ms < 3610000) ? 1 : 7) {
        const bool sameText = AgeText(ms) == AgeText(previous);
        ASSERT_EQ(AgeShown(ms) == AgeShown(previous), sameText) << previous << " -> " << ms;
        previous = ms;
    }
}

TEST(StatusText, Label1ShowsHexBytesAndAltEnterKey) {
    EXPECT_EQ(Label1Text(0x1B, 3, 12, 255), QString("1B row=03 col=12 key=\\n"));
    EXPECT_EQ(Label1Text(0, 1, 1, 0), QString("00 row=01 col=01 key=00"));
    EXPECT_EQ(Label1Text(0xFF, 24, 81, 0x0d), QString("FF row=24 col=81 key=0D"));
}

TEST(StatusText, RxUsageTextAndColourBands) {
    // Each band includes its lower edge: 39 is still aqua, 40 is already yellow.
    const struct {
        int percent;
        const char* text;
        QColor colour;
    } cases[] = {{0, "00%", ClGray},  {7, "07%", ClGray},    {10, "10%", ClAqua},
                 {39, "39%", ClAqua}, {40, "40%", ClYellow}, {69, "69%", ClYellow},
                 {70, "70%", ClRed},  {99, "99%", ClRed}};
    for (const auto& c : cases) {
        EXPECT_EQ(RxUsageText(c.percent), QString(c.text));
        EXPECT_EQ(RxUsageColour(c.percent), c.colour) << c.percent;
    }
}

TEST(StatusText, PasteCounterIsClampedAndPlainWhenIdle) {
    // The position counts from 1 and 0 means idle, so 1 of 100 leaves 100 and 101 of 100 leaves 0.
    // Position 200 would give -99 and is held at 0.
    EXPECT_EQ(PasteCountText(0, 500), QString("000000"));
    EXPECT_EQ(PasteCountText(1, 100), QString("[000100]"));
    EXPECT_EQ(PasteCountText(101, 100), QString("[000000]"));
    EXPECT_EQ(PasteCountText(200, 100), QString("[000000]"));
    EXPECT_EQ(PasteCountText(1, 2000000), QString("[999999]"));
}

TEST(StatusText, ModemLinesUpperCaseWhenActive) {
    EXPECT_EQ(ModemLinesText(0), QString("dtr rts cts dsr"));
    EXPECT_EQ(ModemLinesText(0x006), QString("DTR RTS cts dsr"));
    EXPECT_EQ(ModemLinesText(0x120), QString("dtr rts CTS DSR"));
}

TEST(StatusText, CaptionsForBothLinkStates) {
    EXPECT_EQ(WindowCaption(0, "", 0),
              QString("Graphical VT Terminal (LINUX)   build: 29-apr-2023"));
    EXPECT_EQ(WindowCaption(2, "/dev/ttyUSB0", 921600),
              QString("/dev/ttyUSB0:921600   Graphical VT Terminal (LINUX)   build: 29-apr-2023"));
    // The port is passed here as well, so it is the link state that decides, not an empty name.
    EXPECT_EQ(ApplicationTitleFor(0, "/dev/ttyUSB0", 921600), QString("offline"));
    EXPECT_EQ(ApplicationTitleFor(2, "/dev/ttyUSB0", 921600), QString("/dev/ttyUSB0:921600"));
}
