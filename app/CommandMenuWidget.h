#pragma once
#include <QMenu>
#include <QString>
#include <cstdint>

#include "input/CommandMenu.h"

class QAction;

namespace plotwyn {

/// The command menu's groups of items, each handled by one command of the window: the font
/// colours ("MenuItem6A".."H"), the dimmable text modes ("MenuItem7A".."C"), clear/reset
/// ("MenuItem9A".."D") and the diagnostics modes ("MenuItem10A".."C").
enum class MenuGroup { FontColour, DimMode, Clear, Diagnostics };

/// The command menu (PopupMenu1): its items under their names, the radio groups, and the rules
/// that show, enable and check items before it opens. The window connects the single items to
/// its commands; a click on a group's item arrives as GroupItemChosen.
class CommandMenuWidget : public QMenu {
    Q_OBJECT
  public:
    /// The checks the menu starts with, as the loaded settings have them.
    struct Checks {
        /// 1 "Red" ... 7 "WHITE", 8 "swap B/W".
        int32_t FontColour = 7;
        /// 0 "enabled", 1 "bright #1", 2 "bright #2".
        int32_t DimMode = 0;
        bool Reconnect = false;
        bool LogTimeStamps = false;
    };
    CommandMenuWidget(const Checks& checks, QWidget* parent);

    /// The item named `name` ("MenuItem1A", "MenuReconnect", "MenuItem6C", a submenu's
    /// "MenuItem4A" ...); null when there is none.
    QAction* Item(const QString& name) const;
    /// Shows, enables and checks the items as the rules have them for `state`; "reconnect
    /// automatically" shows `reconnect`.
    void ApplyRules(const MenuState& state, bool reconnect);
    /// Checks "reconnect automatically" as `on`.
    void CheckReconnect(bool on);
    /// A click on a group's item: a radio item is checked, and GroupItemChosen names it. A
    /// sender that is no group's item does nothing.
    void GroupItemClicked(const QObject* sender);

  signals:
    /// The item `index` (in item order) of `group` was chosen.
    void GroupItemChosen(plotwyn::MenuGroup group, int index);

  private:
    QAction* fontColour_[8] = {};
    QAction* dimMode_[3] = {};
    QAction* clear_[4] = {};
    QAction* diagnostics_[3] = {};
};

}  // namespace plotwyn
