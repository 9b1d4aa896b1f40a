// The command menu widget on its own: items, checks, groups and the rules before it opens.
#include <QAction>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/CommandMenuWidget.h"
#include "link/Link.h"

using namespace plotwyn;

namespace {

// The items in menu order, submenus opened, with their captions.
std::vector<std::string> Listed(const QMenu& menu) {
    std::vector<std::string> out;
    // actions() returns the entries in the order they were added, so the vector can be compared
    // with a literal list to check order, names and captions at once.
    for (const QAction* a : menu.actions()) {
        // A separator becomes a bare "-" and skips the rest, so the expected list needs no name or
        // caption for it.
        if (a->isSeparator()) {
            out.push_back("-");
            continue;
        }
        // The object name comes first, then a space and the caption, as in "MenuItem3 select/copy
        // text". text() is taken as it stands, so a mnemonic "&" in a caption would show up here
        // too.
        out.push_back(a->objectName().toStdString() + " " + a->text().toStdString());
        // An entry that opens a submenu is listed itself, then its children through recursion.
        // Each level puts two spaces in front, so a child of a child would start with four.
        if (a->menu())
            for (const std::string& sub : Listed(*a->menu())) out.push_back("  " + sub);
    }
    return out;
}

TEST(CommandMenuWidgetTest, ItemsInOrderUnderTheirNamesWithTheChecksGiven) {
    CommandMenuWidget::Checks checks;
    // Font colours count from one here: 8 selects the eighth entry, MenuItem6H. The index reported
    // by GroupItemChosen counts from zero instead, where MenuItem6B is 1.
    checks.FontColour = 8;
    // The dim mode counts from zero, so 2 means the third entry, MenuItem7C.
    checks.DimMode = 2;
    checks.Reconnect = true;
    CommandMenuWidget menu(checks, nullptr);
    EXPECT_EQ(menu.objectName(), "PopupMenu1");
    const std::vector<std::string> want = {"MenuItem1A CONNECT",
                                           "MenuItem1B DISCONNECT",
                                           "MenuReconnect reconnect automatically",
                                           "MenuItem2A LOG to file",
                                           "MenuItem2B STOP logging",
                                           "MenuLogTimeStamps time stamps in log",
                                           "MenuCapture capture received bytes",
                                           "MenuItem3 select/copy text",
                                           "MenuItem4A paste",
                                           "  MenuItem4A1 from clipboard",
                                           "  MenuItem4A2 from text file",
                                           "MenuItem4B CANCEL paste",
                                           "-",
                                           "MenuItem5A screen font",
                                           "MenuItem5B screen size",
                                           "MenuItem6 font colour",
                                           "  MenuItem6A Red",
                                           "  MenuItem6B Green",
                                           "  MenuItem6C Yellow",
                                           "  MenuItem6D Blue",
                                           "  MenuItem6E Magenta",
                                           "  MenuItem6F Cyan",
                                           "  MenuItem6G WHITE",
                                           "  MenuItem6H swap B/W",
                                           "MenuItem7 dimmable text",
                                           "  MenuItem7A enabled",
                                           "  MenuItem7B bright #1",
                                           "  MenuItem7C bright #2",
                                           "MenuItem8 palette editor",
                                           "-",
                                           "MenuItem9 clear/reset",
                                           "  MenuItem9A graphics layer",
                                           "  MenuItem9B text layer",
                                           "  MenuItem9C ring buffer",
                                           "  MenuItem9D RESET terminal",
                                           "MenuItem10 diagnostics",
                                           "  MenuItem10A off",
                                           "  MenuItem10B Rx Data -> console",
                                           "  MenuItem10C VT and GFX codes",
                                           "MenuItem11 exit"};
    // The whole list is compared, so adding, renaming or moving an item means changing the list
    // above as well.
    EXPECT_EQ(Listed(menu), want);
    EXPECT_TRUE(menu.Item("MenuItem6H")->isChecked());
    EXPECT_TRUE(menu.Item("MenuItem7C")->isChecked());
    // No diagnostics mode was set in the checks, so this pins the default to the "off" entry.
    EXPECT_TRUE(menu.Item("MenuItem10A")->isChecked());
    EXPECT_TRUE(menu.Item("MenuReconnect")->isChecked());
    EXPECT_FALSE(menu.Item("MenuLogTimeStamps")->isChecked());
    // The clear/reset entries are actions to run, not states to show, so they carry no check mark.
    EXPECT_FALSE(menu.Item("MenuItem9A")->isCheckable());
    // An unknown name gives null. The other lookups are dereferenced directly, so their names must
    // match an existing item exactly.
    EXPECT_EQ(menu.Item("MenuItem12"), nullptr);
}

TEST(CommandMenuWidgetTest, AGroupItemIsCheckedAndNamedByItsIndex) {
    CommandMenuWidget menu({}, nullptr);
    std::vector<std::pair<MenuGroup, int>> chosen;
    // The connection is direct within one thread, so the choice is already recorded when trigger()
    // returns.
    QObject::connect(&menu, &CommandMenuWidget::GroupItemChosen,
                     [&](MenuGroup group, int index) { chosen.emplace_back(group, index); });
    menu.Item("MenuItem6B")->trigger();
    // An item without a check mark still reports its group and index: MenuItem9D is fourth under
    // clear/reset, hence 3.
    menu.Item("MenuItem9D")->trigger();
    // trigger() would toggle a checkable action before signalling; this call bypasses that, so the
    // slot has to set the check itself.
    menu.GroupItemClicked(menu.Item("MenuItem10C"));  // as a direct call, it checks the item
    const std::vector<std::pair<MenuGroup, int>> want = {
        {MenuGroup::FontColour, 1}, {MenuGroup::Clear, 3}, {MenuGroup::Diagnostics, 2}};
    EXPECT_EQ(chosen, want);
    EXPECT_TRUE(menu.Item("MenuItem6B")->isChecked());
    // Choosing one colour must leave the others in its group unchecked.
    EXPECT_FALSE(menu.Item("MenuItem6G")->isChecked());
    EXPECT_TRUE(menu.Item("MenuItem10C")->isChecked());

    // Neither a stranger nor a single item is a group's.
    QAction stranger;
    menu.GroupItemClicked(&stranger);
    menu.GroupItemClicked(menu.Item("MenuItem3"));
    // Comparing with the same list again shows that neither call emitted anything, as one more
    // signal would make the vector longer.
    EXPECT_EQ(chosen, want);
}

TEST(CommandMenuWidgetTest, RulesShowTheItemsThatFitAndCheckReconnect) {
    CommandMenuWidget menu({}, nullptr);
    MenuState state;
    state.LinkState = LinkOnline;
    state.PasteRunning = true;
    state.DiagMode = 1;
    state.CaptureRunning = true;
    // The second argument drives the reconnect check, which is not part of MenuState.
    menu.ApplyRules(state, true);
    const MenuRules r = PopupMenuRules(state);
    // The expected values come from PopupMenuRules itself, so this checks that the widget follows
    // the rules, not what the rules decide. isVisible() here is the action's own flag, so the menu
    // need not be open.
    EXPECT_EQ(menu.Item("MenuItem1A")->isVisible(), r.ConnectVisible);
    EXPECT_EQ(menu.Item("MenuItem1B")->isVisible(), r.DisconnectVisible);
    EXPECT_EQ(menu.Item("MenuItem4A")->isVisible(), r.PasteVisible);
    EXPECT_EQ(menu.Item("MenuItem4B")->isVisible(), r.CancelPasteVisible);
    // DiagMode counts from zero: 1 is the second entry, MenuItem10B.
    EXPECT_TRUE(menu.Item("MenuItem10B")->isChecked());
    EXPECT_TRUE(menu.Item("MenuReconnect")->isChecked());
    EXPECT_TRUE(menu.Item("MenuCapture")->isChecked());
    // A default state on the same widget must also take away the checks left by the first call,
    // moving diagnostics back to MenuItem10A.
    menu.ApplyRules({}, false);
    EXPECT_FALSE(menu.Item("MenuReconnect")->isChecked());
    EXPECT_FALSE(menu.Item("MenuCapture")->isChecked());
    EXPECT_TRUE(menu.Item("MenuItem10A")->isChecked());
}

}  // namespace
