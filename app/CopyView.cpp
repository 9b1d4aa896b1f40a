// The copy view and its find bar.
#include "app/CopyView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <algorithm>

#include "terminal/TextFind.h"

namespace plotwyn {

CopyView::CopyView(QWidget* panel, QWidget& window) : window_(window) {
    memo_ = new QPlainTextEdit(panel);
    memo_->setObjectName("Memo1");
    memo_->setReadOnly(true);
    memo_->setFrameStyle(QFrame::NoFrame);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setToolTip(
        QStringLiteral(" Select the text you want to copy using the mouse, \n"
                       " then press control-C to copy it to the clipboard. \n"
                       " When finished, press ENTER to exit this view. "));
    memo_->setGeometry(0, 0, 94, 90);

    auto* bar = new QFrame(panel);
    findBar_ = bar;
    bar->setObjectName("FindBar");
    bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("find:"), bar));
    findBox_ = new QLineEdit(bar);
    findBox_->setObjectName("FindBox");
    findBox_->setMinimumWidth(160);
    // No match is longer than the largest screen: a long paste stops there.
    findBox_->setMaxLength(MaxFindLength);
    findBox_->setToolTip(
        QStringLiteral(" Enter or F3: next,  Shift+F3: previous,  Escape: close "));
    row->addWidget(findBox_);
    findNote_ = new QLabel(bar);
    findNote_->setObjectName("FindNote");
    row->addWidget(findNote_);
    bar->hide();
    // Typing finds as it goes, from where the last match began.
    QObject::connect(findBox_, &QLineEdit::textEdited, memo_, [this] {
        QTextCursor c = memo_->textCursor();
        c.setPosition(c.selectionStart());
        memo_->setTextCursor(c);
        Find(true);
    });

    memo_->hide();
    memo_->setEnabled(false);
}

bool CopyView::Visible() const {
    return !memo_->isHidden();
}

void CopyView::Open(const std::string& text, QSize size, QFont font) {
    memo_->setGeometry(QRect(QPoint(0, 0), size));
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    memo_->setFont(font);
    QPalette pal = memo_->palette();
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    memo_->setPalette(pal);
    memo_->setPlainText(QString::fromLatin1(text));
    memo_->setEnabled(true);
    memo_->show();
    memo_->raise();
    // Opens on the screen text, with what scrolled away above it.
    memo_->moveCursor(QTextCursor::End);
    memo_->verticalScrollBar()->setValue(memo_->verticalScrollBar()->maximum());
    memo_->setFocus(Qt::OtherFocusReason);
}

void CopyView::Close() {
    findBar_->hide();
    // The view holds the focus; it comes back to the window before the view goes.
    window_.setFocus(Qt::OtherFocusReason);
    memo_->clear();
    memo_->setEnabled(false);
    memo_->hide();
    memo_->resize(94, 90);
}

void CopyView::PlaceFindBar() {
    findBar_->adjustSize();
    // Beside the scroll bar, not over its up arrow.
    const QScrollBar* bar = memo_->verticalScrollBar();
    const int right = memo_->width() - (bar->maximum() > 0 ? bar->sizeHint().width() : 0);
    findBar_->move(std::max(0, right - findBar_->width()), 0);
}

void CopyView::OpenFind() {
    findNote_->clear();
    PlaceFindBar();
    findBar_->show();
    findBar_->raise();
    findBox_->selectAll();
    findBox_->setFocus(Qt::OtherFocusReason);
}

void CopyView::CloseFind() {
    findBar_->hide();
    memo_->setFocus(Qt::OtherFocusReason);
}

void CopyView::Find(bool forward) {
    const QByteArray needle = findBox_->text().toLatin1();
    if (needle.isEmpty()) {
        OpenFind();
        return;
    }
    const QByteArray text = memo_->toPlainText().toLatin1();
    QTextCursor c = memo_->textCursor();
    // Forwards from just after the selected match, backwards from its start.
    const size_t from =
        size_t(c.hasSelection() ? c.selectionStart() + (forward ? 1 : 0) : c.position());
    const FindResult r = FindInText({text.constData(), size_t(text.size())},
                                    {needle.constData(), size_t(needle.size())}, from, forward);
    if (!r.Found()) {
        findNote_->setText(QStringLiteral("not found"));
    } else {
        c.setPosition(int(r.Pos));
        c.setPosition(int(r.Pos) + int(needle.size()), QTextCursor::KeepAnchor);
        memo_->setTextCursor(c);
        memo_->ensureCursorVisible();
        findNote_->setText(r.Wrapped ? (forward ? QStringLiteral("from the top")
                                                : QStringLiteral("from the bottom"))
                                     : QString());
    }
    if (!findBar_->isHidden()) PlaceFindBar();
}

bool CopyView::FindKey(QWidget* target, QKeyEvent* key) {
    if (target != findBox_ && target != memo_) return false;
    // While the find bar is open, Enter and Escape are its keys, wherever the focus is.
    const bool inFind = !findBar_->isHidden();
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const int k = key->key();
    const bool press = key->type() == QEvent::KeyPress;
    if (k == Qt::Key_F && mods == Qt::ControlModifier) {
        if (press) OpenFind();
        return true;
    }
    if (k == Qt::Key_F3 && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        if (press) Find(mods == Qt::NoModifier);
        return true;
    }
    if (!inFind) return false;
    // Enter and Escape act on their release, so that release cannot reach the view and close it.
    if ((k == Qt::Key_Return || k == Qt::Key_Enter) &&
        (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        if (!press && !key->isAutoRepeat()) Find(mods == Qt::NoModifier);
        return true;
    }
    if (k == Qt::Key_Escape && mods == Qt::NoModifier) {
        if (!press && !key->isAutoRepeat()) CloseFind();
        return true;
    }
    return false;
}

}  // namespace plotwyn
