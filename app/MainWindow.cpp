#include "app/MainWindow.h"

#include "app/TerminalPanel.h"
#include "serial/Link.h"
#include "terminal/Terminal.h"

namespace plotwyn {

TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      link_(std::make_unique<Link>()),
      hooks_(std::make_unique<TerminalHooks>()),
      term_(std::make_unique<Terminal>(*link_, *hooks_)) {
    setWindowTitle("Plotwyn64");
    term_->ApplyLayout(ScreenFont(), 80, 24);
    panel_ = new TerminalPanel(*term_, this);
    panel_->setGeometry(4, 4, term_->screen.Layer.Width(), term_->screen.Layer.Height());
    setFixedSize(term_->screen.Layer.Width() + 8, term_->screen.Layer.Height() + 8);
}

TForm1::~TForm1() = default;

}  // namespace plotwyn
