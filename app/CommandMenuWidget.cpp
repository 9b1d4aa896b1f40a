// The command menu widget: its items and groups, and the rules applied before it opens.
#include "app/CommandMenuWidget.h"

#include <QAction>
#include <QActionGroup>
#include <algorithm>
#include <iterator>

namespace plotwyn {

namespace {

// The object name is the item's key: Item() finds it by that name, so changing a caption is
// harmless while changing a name breaks the lookups.
QAction* AddItem(QMenu* menu, const char* name, const char* caption) {
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// Both the submenu and its action get the name. Item() searches for a QAction only, so without the
// name on menuAction() ApplyRules would get null for "MenuItem4A".
QMenu* AddSubmenu(QMenu* menu, const char* name, const char* caption) {
    QMenu* sub = menu->addMenu(QString::fromLatin1(caption));
    sub->setObjectName(QString::fromLatin1(name));
    sub->menuAction()->setObjectName(QString::fromLatin1(name));
    return sub;
}

// The items of a group, named prefix + "A", "B", ...; a radio group is exclusive and a click
// checks the item.
template <size_t N>
void AddGroup(QMenu* menu, QAction* (&items)[N], const char* prefix,
              const char* const (&captions)[N], bool radio) {
    QActionGroup* group = nullptr;
    if (radio) {
        group = new QActionGroup(menu);
        group->setExclusive(true);
    }
    for (size_t i = 0; i < N; ++i) {
        // The letter follows the array position: prefix "MenuItem6" with i = 2 gives "MenuItem6C".
        const QString name = QString::fromLatin1(prefix) + QChar(char16_t(u'A' + i));
        items[i] = menu->addAction(QString::fromLatin1(captions[i]));
        items[i]->setObjectName(name);
        // Items outside a radio group stay uncheckable, which GroupItemClicked tests before it
        // checks one.
        if (!group) continue;
        items[i]->setCheckable(true);
        group->addAction(items[i]);
    }
}

// The order counts in each of these tables: the position of a caption becomes the index that
// GroupItemChosen reports. For the font colours the settings number is that index plus 1.
constexpr const char* FontColourCaptions[8] = {"Red",     "Green", "Yellow", "Blue",
                                               "Magenta", "Cyan",  "WHITE",  "swap B/W"};
constexpr const char* DimCaptions[3] = {"enabled", "bright #1", "bright #2"};
constexpr const char* ClearCaptions[4] = {"graphics layer", "text layer", "ring buffer",
                                          "RESET terminal"};
constexpr const char* DiagCaptions[3] = {"off", "Rx Data -> console", "VT and GFX codes"};

}  // namespace

CommandMenuWidget::CommandMenuWidget(const Checks& checks, QWidget* parent) : QMenu(parent) {
    setObjectName("PopupMenu1");
    AddItem(this, "MenuItem1A", "CONNECT");
    AddItem(this, "MenuItem1B", "DISCONNECT");
    QAction* reconnect = AddItem(this, "MenuReconnect", "reconnect automatically");
    reconnect->setCheckable(true);
    reconnect->setChecked(checks.Reconnect);
    AddItem(this, "MenuItem2A", "LOG to file");
    AddItem(this, "MenuItem2B", "STOP logging");
    QAction* stamps = AddItem(this, "MenuLogTimeStamps", "time stamps in log");
    stamps->setCheckable(true);
    stamps->setChecked(checks.LogTimeStamps);
    AddItem(this, "MenuCapture", "capture received bytes")->setCheckable(true);
    AddItem(this, "MenuItem3", "select/copy text");
    QMenu* paste = AddSubmenu(this, "MenuItem4A", "paste");
    AddItem(paste, "MenuItem4A1", "from clipboard");
    AddItem(paste, "MenuItem4A2", "from text file");
    AddItem(this, "MenuItem4B", "CANCEL paste");
    addSeparator()->setObjectName("MenuDivider1");
    AddItem(this, "MenuItem5A", "screen font");
    AddItem(this, "MenuItem5B", "screen size");
    AddGroup(AddSubmenu(this, "MenuItem6", "font colour"), fontColour_, "MenuItem6",
             FontColourCaptions, true);
    AddGroup(AddSubmenu(this, "MenuItem7", "dimmable text"), dimMode_, "MenuItem7", DimCaptions,
             true);
    AddItem(this, "MenuItem8", "palette editor");
    addSeparator()->setObjectName("MenuDivider2");
    AddGroup(AddSubmenu(this, "MenuItem9", "clear/reset"), clear_, "MenuItem9", ClearCaptions,
             false);
    AddGroup(AddSubmenu(this, "MenuItem10", "diagnostics"), diagnostics_, "MenuItem10",
             DiagCaptions, true);
    AddItem(this, "MenuItem11", "exit");

    // Checks as the settings left them.
    fontColour_[std::clamp(checks.FontColour, 1, 8) - 1]->setChecked(true);
    // The dim mode counts from 0 and indexes directly, while the font colour counts from 1, so 7
    // selects fontColour_[6], "WHITE". Values out of range go to the nearest end: a dim mode of 5
    // checks "bright #2".
    dimMode_[std::clamp(checks.DimMode, 0, 2)]->setChecked(true);
    diagnostics_[0]->setChecked(true);

    // Listens to triggered, not toggled: setChecked, as used above and in ApplyRules, does not
    // emit triggered, so checking an item from code is not reported as a choice.
    const auto route = [this](QAction* a) {
        connect(a, &QAction::triggered, this, [this, a] { GroupItemClicked(a); });
    };
    std::for_each(std::begin(fontColour_), std::end(fontColour_), route);
    std::for_each(std::begin(dimMode_), std::end(dimMode_), route);
    std::for_each(std::begin(clear_), std::end(clear_), route);
    std::for_each(std::begin(diagnostics_), std::end(diagnostics_), route);
}

// findChild searches the whole tree of children, so items inside submenus, such as "MenuItem4A1",
// are found from here as well.
QAction* CommandMenuWidget::Item(const QString& name) const {
    return findChild<QAction*>(name);
}

// Asks PopupMenuRules for the outcome and copies it onto the items. The results of Item() are used
// without a null check, so each name here must match one given in the constructor.
void CommandMenuWidget::ApplyRules(const MenuState& state, bool reconnect) {
    const MenuRules r = PopupMenuRules(state);
    Item("MenuItem1A")->setVisible(r.ConnectVisible);
    Item("MenuItem1B")->setVisible(r.DisconnectVisible);
    CheckReconnect(reconnect);
    Item("MenuItem2A")->setVisible(r.LogVisible);
    Item("MenuItem2B")->setVisible(r.StopLogVisible);
    Item("MenuItem4A")->setVisible(r.PasteVisible);
    Item("MenuItem4B")->setVisible(r.CancelPasteVisible);
    Item("MenuItem4A1")->setEnabled(r.PasteItemsEnabled);
    Item("MenuItem4A2")->setEnabled(r.PasteItemsEnabled);
    // The group is exclusive, so checking one mode unchecks the one before it.
    diagnostics_[std::clamp(r.DiagChecked, 0, 2)]->setChecked(true);
    Item("MenuCapture")->setChecked(r.CaptureChecked);
}

void CommandMenuWidget::CheckReconnect(bool on) {
    Item("MenuReconnect")->setChecked(on);
}

// Finds the sender by comparing pointers across the four groups, then reports its group and its
// position there. The index counts from 0: the third font colour arrives as FontColour with 2,
// where Checks::FontColour would hold 3.
void CommandMenuWidget::GroupItemClicked(const QObject* sender) {
    const struct {
        MenuGroup group;
        QAction* const* items;
        size_t count;
    } groups[] = {
        {MenuGroup::FontColour, fontColour_, std::size(fontColour_)},
        {MenuGroup::DimMode, dimMode_, std::size(dimMode_)},
        {MenuGroup::Clear, clear_, std::size(clear_)},
        {MenuGroup::Diagnostics, diagnostics_, std::size(diagnostics_)},
    };
    for (const auto& g : groups)
        for (size_t i = 0; i < g.count; ++i) {
            if (g.items[i] != sender) continue;
            // A click by the user has already checked a radio item; this also covers a direct call
            // with an item as sender. The clear/reset items are not checkable and are only
            // reported.
            if (g.items[i]->isCheckable()) g.items[i]->setChecked(true);
            emit GroupItemChosen(g.group, int(i));
            return;
        }
}

}  // namespace plotwyn
