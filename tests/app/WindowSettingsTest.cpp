/*
 * Checks that settings survive the trip from file to window and back, using real files in the
 * config home and whole TForm1 windows. A test either saves a Settings and opens a window on it,
 * or changes a window, closes it and reads the files again. The configuration is written on
 * closing, while an option is written as soon as its menu item is triggered. Complaints from
 * saving and from the windows end up in one list, so an empty list means that nothing was
 * reported.
 */
#include <QAction>
#include <QByteArray>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/TerminalPanel.h"
#include "tests/app/TestDialogs.h"
#include "link/Link.h"
#include "settings/Config.h"
#include "settings/Options.h"

using namespace plotwyn;
namespace fs = std::filesystem;

namespace {

class WindowSettingsTest : public ::testing::Test {
  protected:
    // Each test starts and ends without a configuration in the (test-only) config home.
    WindowSettingsTest() {
        // Removing a file that does not exist is no error, so this also works on a first run.
        fs::remove(ConfigFile());
        fs::remove(OptionsFileFor(ConfigFile()));
    }
    ~WindowSettingsTest() override {
        fs::remove(ConfigFile());
        fs::remove(OptionsFileFor(ConfigFile()));
    }

    // Expected colours go through the same conversion as the screen's, so the tests check which
    // palette entry is used, not how it is converted.
    static QRgb Rgb(uint32_t paletteValue) { return PaletteToRgb(paletteValue); }
    // Works out the window size from its parts: the grid plus 8 pixels each way, and above that
    // the status row's font height plus 4. With an 8 by 16 cell, a 15 pixel status font and 100 by
    // 30 characters, that is 808 wide and 15 + 4 + 480 + 8 = 507 high.
    static QSize WindowFor(const TForm1& form, int columns, int rows) {
        const Screen& scr = form.Station().Sess().Term().TextScreen();
        return {
            scr.CellWidth() * columns + 8,
            QFontMetrics(form.Status()->Label1->font()).height() + 4 + scr.CellHeight() * rows + 8};
    }

    std::vector<std::string> messages;
    // Must be declared before dialogs, which is built from it.
    MessageFn show = [this](const std::string& m) { messages.push_back(m); };
    test::TestDialogs dialogs{show};
};

TEST_F(WindowSettingsTest, SavedConfigurationShapesAFreshWindow) {
    Settings saved;
    saved.Font = {"DejaVu Sans Mono", 14, -11};  // Height 14 px over Size -11 pt: set in pixels
    saved.Columns = 100;
    saved.Rows = 30;
    saved.CellWidthAdjust = 2;
    saved.CellHeightAdjust = 1;
    saved.CellOffsetX = 1;
    saved.AutoCentreX = true;
    saved.SlashedZero = true;
    saved.DefaultFg = 2;
    saved.DimMode = 1;
    saved.BellVolume = 35;
    saved.Palette[0] = 0x402010;
    ASSERT_TRUE(SaveConfig(saved, ConfigFile(), show));

    TForm1 form(&dialogs);
    const Screen& scr = form.Station().Sess().Term().TextScreen();
    // The cell depends on the fonts installed, so the expected size is measured from the same
    // settings instead of being written as a number.
    const QSize cell = MeasureCell(MakeScreenFont(saved));
    EXPECT_EQ(scr.Columns(), 100);
    EXPECT_EQ(scr.Rows(), 30);
    EXPECT_EQ(QSize(scr.CellWidth(), scr.CellHeight()), cell);
    EXPECT_EQ(form.size(), WindowFor(form, 100, 30));
    EXPECT_EQ(form.Panel1()->Image1->size(), QSize(cell.width() * 100, cell.height() * 30));
    EXPECT_EQ(form.Station().Sess().CurrentFont().Font.family(), QString("DejaVu Sans Mono"));
    EXPECT_EQ(form.Station().Sess().CurrentFont().Font.pixelSize(), 14);
    EXPECT_EQ(scr.Layer().Placement().CellOffsetX, 1);

    // Cleared cells and the frame take the loaded background colour.
    EXPECT_EQ(scr.Layer().PixelAt(0, 0), Rgb(0x402010));
    // The opposite corner shows that the whole layer was cleared in the loaded colour, not just
    // its start.
    EXPECT_EQ(scr.Layer().PixelAt(scr.Layer().Width() - 1, scr.Layer().Height() - 1),
              Rgb(0x402010));
    EXPECT_EQ(form.Shape1()->palette().color(QPalette::Window), QColor(Rgb(0x402010)));

    EXPECT_EQ(scr.DefaultFg(), 2);
    EXPECT_EQ(scr.TextFg(), 2);
    EXPECT_EQ(scr.DimMode(), 1);
    EXPECT_EQ(form.Station().Sess().BellVolume(), 35);
    EXPECT_TRUE(form.Station().Sess().SlashedZero());
    // The slashed zero comes from the character map: code 0x30, the digit 0, is drawn as U+00D8,
    // the O with a stroke.
    EXPECT_EQ(scr.Layer().CharMap()[0x30], char16_t(0x00D8));
    EXPECT_TRUE(messages.empty());
}

// Values each in range but too large together: a window far larger than the monitor. The
// window starts with the largest grid that fits, or the default font, and says so once.
TEST_F(WindowSettingsTest, SavedValuesThatWouldNotFitTheMonitorAreBroughtDown) {
    struct Case {
        const char* name;
        int32_t height, adjust;
        // Whether the saved font is expected to be given up, rather than only the grid being made
        // smaller.
        bool defaultFont;
    };
    const Case cases[] = {
        {"large font", 30, 0, false},
        {"huge font and cell", 99, 39, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is shared by both cases; without this the second would also count the first
        // one's message.
        messages.clear();
        Settings saved;
        saved.Font = {"DejaVu Sans Mono", c.height, -1};  // set in pixels
        saved.Columns = 160;
        saved.Rows = 60;
        saved.CellWidthAdjust = c.adjust;
        saved.CellHeightAdjust = c.adjust;
        ASSERT_TRUE(SaveConfig(saved, ConfigFile(), show));
        TForm1 form(&dialogs);
        // The available area leaves out panels and docks, so it can be smaller than the monitor
        // itself.
        const QSize work = form.screen()->availableGeometry().size();
        EXPECT_LE(form.width(), work.width());
        EXPECT_LE(form.height(), work.height());
        const Screen& scr = form.Station().Sess().Term().TextScreen();
        // Fitting must have cost cells: fewer than the 9600 that were saved.
        EXPECT_LT(scr.Columns() * scr.Rows(), 160 * 60);
        EXPECT_EQ(form.Station().Sess().CurrentFont().Font.family() != QString("DejaVu Sans Mono"),
                  c.defaultFont);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("fit the monitor"), std::string::npos) << messages[0];
    }
}

TEST_F(WindowSettingsTest, ClosingSavesWhatTheNextStartShows) {
    QSize firstSize;
    {
        TForm1 first(&dialogs);
        EXPECT_EQ(first.Station().Sess().Term().TextScreen().Columns(),
                  80);  // nothing saved yet: the defaults
        first.FillLayoutChoices();
        first.SizeChoice() = {100, 30};
        first.RelayoutScreen();
        first.Station().Sess().Term().SetPaletteEntry(0, 0x102030);
        first.Station().Sess().Term().SetFontColour(6);
        first.Station().Sess().SetBellVolume(80);
        // The last port belongs to the serial side, which hands it to the settings on close.
        first.Station().Sess().SerialLink().SetLastPortName("/dev/ttyUSB0");
        first.Station().Sess().SerialLink().SetLastBaudRate(921600);
        first.Station().Sess().SerialLink().SetLastPortLine("7-E-2");
        // Taken after the relayout, so the next window is held to the 100 by 30 size, not to the
        // default it opened with.
        firstSize = first.size();
        // None of the changes above writes the file; it appears only through close().
        ASSERT_FALSE(fs::exists(ConfigFile()));
        first.close();
        ASSERT_TRUE(fs::exists(ConfigFile()));
    }

    // Reading the file directly first tells a value that was saved wrongly from one that the
    // second window applies wrongly.
    Settings back;
    ASSERT_TRUE(LoadConfig(back, ConfigFile()));
    EXPECT_EQ(back.Columns, 100);
    EXPECT_EQ(back.Rows, 30);
    EXPECT_EQ(back.Palette[0], 0x102030u);
    EXPECT_EQ(back.DefaultFg, 6);
    EXPECT_EQ(back.BellVolume, 80);
    EXPECT_EQ(back.LastPortName, "/dev/ttyUSB0");
    EXPECT_EQ(back.LastBaudRate, 921600);
    EXPECT_EQ(back.LastPortLine, "7-E-2");

    TForm1 second(&dialogs);
    const Screen& scr = second.Station().Sess().Term().TextScreen();
    EXPECT_EQ(scr.Columns(), 100);
    EXPECT_EQ(scr.Rows(), 30);
    EXPECT_EQ(second.size(), firstSize);
    EXPECT_EQ(second.size(), WindowFor(second, 100, 30));
    EXPECT_EQ(scr.Layer().PixelAt(0, 0), Rgb(0x102030));
    EXPECT_EQ(scr.TextFg(), 6);
    EXPECT_EQ(second.Station().Sess().BellVolume(), 80);
    EXPECT_TRUE(messages.empty());
}

// The added choices live in a file of their own: the configuration file keeps its layout,
// and a run that changes none of them leaves no options file behind.
TEST_F(WindowSettingsTest, OptionsAreKeptBesideTheConfiguration) {
    const std::string optionsFile = OptionsFileFor(ConfigFile());
    {
        TForm1 untouched(&dialogs);
        EXPECT_FALSE(untouched.PopupMenu1().Item("MenuLogTimeStamps")->isChecked());
        EXPECT_FALSE(untouched.Station().Sess().Log().TimeStamps);
        untouched.close();
    }
    EXPECT_TRUE(fs::exists(ConfigFile()));
    EXPECT_FALSE(fs::exists(optionsFile));
    {
        TForm1 first(&dialogs);
        // Triggering toggles the item, so the same call turns the stamps on here and off again in
        // the second window.
        first.PopupMenu1().Item("MenuLogTimeStamps")->trigger();
        EXPECT_TRUE(first.Station().Sess().Log().TimeStamps);
        EXPECT_TRUE(fs::exists(optionsFile)) << "kept at once";
        first.close();
    }
    Settings back;
    EXPECT_TRUE(LoadConfig(back, ConfigFile())) << "the configuration file is as before";
    {
        TForm1 second(&dialogs);
        EXPECT_TRUE(second.PopupMenu1().Item("MenuLogTimeStamps")->isChecked());
        EXPECT_TRUE(second.Station().Sess().Log().TimeStamps);
        second.PopupMenu1().Item("MenuLogTimeStamps")->trigger();
        EXPECT_FALSE(second.Station().Sess().Log().TimeStamps);
    }
    // Switching back to the default does not have to remove the file, but the file must hold the
    // new value.
    Options o;
    ASSERT_TRUE(LoadOptions(o, optionsFile));
    EXPECT_FALSE(o.LogTimeStamps);
    EXPECT_TRUE(messages.empty());
}

TEST_F(WindowSettingsTest, UnwritableConfigurationIsReportedWithoutBlocking) {
    // A regular file where the configuration directory should be: it cannot be created.
    const fs::path blocker =
        fs::temp_directory_path() / ("plotwyn-blocker-" + std::to_string(::getpid()));
    // The temporary stream is closed at the end of this statement, so the file is in place before
    // the window starts. A file in the path stops even root, which directory permissions would
    // not.
    std::ofstream(blocker) << "x";
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((blocker / "sub").string()));
    {
        TForm1 form(&dialogs);
        form.close();
    }
    // Put back before the first ASSERT, which leaves the function when it fails, and before the
    // fixture's destructor asks for ConfigFile() again.
    qputenv("XDG_CONFIG_HOME", home);
    fs::remove(blocker);
    // One message for the whole run: starting without a configuration is not reported, only the
    // failed save.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Failed to create config directory"), std::string::npos);
}

}  // namespace
