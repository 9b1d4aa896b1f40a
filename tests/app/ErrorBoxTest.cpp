// The error report box.
#include "app/ErrorBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

using namespace plotwyn;

namespace {

// The box keeps its form and stays open without holding up its caller; the advice's command
// can be selected with the mouse and copied; Enter still presses OK, also after a click into
// the text.
TEST(ErrorBoxTest, TextsAreSelectableAndEnterStillCloses) {
    QWidget window;
    window.show();
    QPointer<QMessageBox> box =
        OpenErrorBox(&window, "\r      Communications Error      \r",
                     "sudo usermod -aG dialout alice\nthen log out and in again");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), "Plotwyn - Error");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_TRUE(box->isModal());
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
    // The advice starts where the report's words do, after their six spaces.
    auto* report = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(
        advice->mapTo(box, QPoint(advice->indent(), 0)).x(),
        report->mapTo(box, QPoint(QFontMetrics(report->font()).horizontalAdvance("      "), 0))
            .x());
    // A double click selects a word; the selection is the label's own.
    QTest::mouseDClick(advice, Qt::LeftButton, {},
                       QPoint(advice->indent() + 8, advice->height() / 2));
    EXPECT_TRUE(advice->hasSelectedText());
    QWidget* focus = box->focusWidget();
    QTest::keyClick(focus ? focus : box.data(), Qt::Key_Return);
    EXPECT_FALSE(box && box->isVisible());
    // Closed, it goes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, 1000));
}

}  // namespace
