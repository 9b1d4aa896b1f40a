#pragma once
#include <QFont>
#include <QSize>
#include <string>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace plotwyn {

/// The copy view (Memo1) over the terminal panel: the terminal's text with the lines scrolled
/// away above it, to select and copy from, and its find bar (FindBar: "find:", the text to
/// find FindBox, and FindNote: not found, wrapped).
class CopyView {
  public:
    /// Builds the view and its find bar on `panel`, hidden. `window` takes the focus back when
    /// the view closes.
    CopyView(QWidget* panel, QWidget& window);
    CopyView(const CopyView&) = delete;
    CopyView& operator=(const CopyView&) = delete;

    QPlainTextEdit* Memo1() const { return memo_; }
    QWidget* FindBar() const { return findBar_; }
    QLineEdit* FindBox() const { return findBox_; }
    QLabel* FindNote() const { return findNote_; }

    /// The view is shown.
    bool Visible() const;
    /// Shows `text` (Latin-1) at `size` in `font` (without its styles), at its bottom, with the
    /// focus.
    void Open(const std::string& text, QSize size, QFont font);
    /// Closes the view and its find bar; the focus goes back to the window first.
    void Close();
    /// Ctrl+F: opens the find bar with its text selected.
    void OpenFind();
    /// Escape in the find bar: closes it; the view keeps the match selected.
    void CloseFind();
    /// Selects the next (`forward`) or previous match of the find bar's text, ignoring case and
    /// going round the ends; F3, Shift+F3 and Enter in the find bar.
    void Find(bool forward);
    /// The find keys while the view is up (`target` has the focus); true when used up.
    bool FindKey(QWidget* target, QKeyEvent* key);

  private:
    /// Puts the find bar at the view's top right corner, left of the scroll bar.
    void PlaceFindBar();

    QWidget& window_;
    QPlainTextEdit* memo_;
    QWidget* findBar_;
    QLineEdit* findBox_;
    QLabel* findNote_;
};

}  // namespace plotwyn
