// The error report box.
#include "app/ErrorBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace plotwyn;

namespace {

// The advice's command can be selected with the mouse and copied; Enter still presses OK, also
// after a click into the text.
TEST(ErrorBoxTest, TextsAreSelectableAndEnterStillCloses) {
    bool closedByEnter = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QLabel* advice = nullptr;
        int selectable = 0;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;  // the icon
            EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse)
                << label->text().toStdString();
            ++selectable;
            if (label->text().contains("usermod")) advice = label;
        }
        EXPECT_EQ(selectable, 2);
        ASSERT_NE(advice, nullptr);
        // A double click selects a word; the selection is the label's own.
        QTest::mouseDClick(advice, Qt::LeftButton, {}, QPoint(8, advice->height() / 2));
        EXPECT_TRUE(advice->hasSelectedText());
        QWidget* focus = box->focusWidget();
        QTest::keyClick(focus ? focus : box, Qt::Key_Return);
        closedByEnter = !box->isVisible();
        if (!closedByEnter) box->done(0);
    });
    ShowErrorBox(nullptr, "\r      Communications Error      \r",
                 "sudo usermod -aG dialout alice\nthen log out and in again");
    EXPECT_TRUE(closedByEnter);
}

}  // namespace
