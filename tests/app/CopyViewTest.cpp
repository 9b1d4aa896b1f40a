// The copy view on its own: opening and closing, and find going round the ends.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <string>

#include "app/CopyView.h"

using namespace plotwyn;

namespace {

class CopyViewTest : public ::testing::Test {
  protected:
    CopyViewTest() { panel.resize(400, 300); }
    int SelectedAt() const { return view.Memo1()->textCursor().selectionStart(); }
    std::string Selected() const { return view.Memo1()->textCursor().selectedText().toStdString(); }

    QWidget window;
    QWidget panel{&window};
    CopyView view{&panel, window};
};

TEST_F(CopyViewTest, OpensAtTheBottomInPlainStyleAndClosesEmpty) {
    EXPECT_FALSE(view.Visible());
    EXPECT_FALSE(view.Memo1()->isEnabled());
    EXPECT_TRUE(view.Memo1()->isReadOnly());
    std::string text;
    for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
    QFont font("DejaVu Sans Mono");
    font.setBold(true);
    font.setUnderline(true);
    view.Open(text, QSize(300, 200), font);
    ASSERT_TRUE(view.Visible());
    EXPECT_TRUE(view.Memo1()->isEnabled());
    EXPECT_EQ(view.Memo1()->geometry(), QRect(0, 0, 300, 200));
    EXPECT_FALSE(view.Memo1()->font().bold());
    EXPECT_FALSE(view.Memo1()->font().underline());
    EXPECT_EQ(view.Memo1()->toPlainText().toStdString(), text);
    EXPECT_EQ(view.Memo1()->verticalScrollBar()->value(),
              view.Memo1()->verticalScrollBar()->maximum());
    EXPECT_GT(view.Memo1()->verticalScrollBar()->maximum(), 0);

    view.OpenFind();
    EXPECT_FALSE(view.FindBar()->isHidden());
    // The top right corner, left of the scroll bar: its up arrow stays free.
    EXPECT_EQ(view.FindBar()->x() + view.FindBar()->width(),
              300 - view.Memo1()->verticalScrollBar()->sizeHint().width());
    EXPECT_EQ(view.FindBar()->y(), 0);
    view.Close();
    EXPECT_FALSE(view.Visible());
    EXPECT_TRUE(view.FindBar()->isHidden());
    EXPECT_FALSE(view.Memo1()->isEnabled());
    EXPECT_TRUE(view.Memo1()->toPlainText().isEmpty());
    EXPECT_EQ(view.Memo1()->size(), QSize(94, 90));
}

TEST_F(CopyViewTest, FindGoesRoundTheEndsIgnoringCaseAndSaysSo) {
    view.Open("ab x AB y ab", QSize(300, 200), QFont());
    // Nothing to find yet: the find bar opens instead.
    view.Find(true);
    EXPECT_FALSE(view.FindBar()->isHidden());
    EXPECT_EQ(view.FindBar()->x() + view.FindBar()->width(), 300);  // no scroll bar to leave
    view.FindBox()->setText("ab");
    const struct {
        bool forward;
        int at;
        const char* note;
    } steps[] = {
        {true, 0, "from the top"},  // opened at the end
        {true, 5, ""},
        {true, 10, ""},
        {true, 0, "from the top"},
        {false, 10, "from the bottom"},
        {false, 5, ""},
    };
    for (const auto& s : steps) {
        view.Find(s.forward);
        EXPECT_EQ(SelectedAt(), s.at) << s.forward << " " << s.at;
        EXPECT_EQ(Selected().size(), 2u);
        EXPECT_EQ(view.FindNote()->text().toStdString(), s.note) << s.at;
    }
    EXPECT_EQ(Selected(), "AB");
    view.FindBox()->setText("zz");
    view.Find(true);
    EXPECT_EQ(view.FindNote()->text(), "not found");
    EXPECT_EQ(SelectedAt(), 5);
    // Reopened, the note is gone and the text to find is selected for typing over.
    view.OpenFind();
    EXPECT_TRUE(view.FindNote()->text().isEmpty());
    EXPECT_EQ(view.FindBox()->selectedText(), "zz");
}

}  // namespace
