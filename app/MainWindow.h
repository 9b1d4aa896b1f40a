#pragma once
#include <QWidget>
#include <memory>

namespace plotwyn {

class Link;
class Terminal;
class TerminalHooks;
class TerminalPanel;

/// The main window.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

private:
    std::unique_ptr<Link> link_;
    std::unique_ptr<TerminalHooks> hooks_;
    std::unique_ptr<Terminal> term_;
    TerminalPanel* panel_ = nullptr;
};

}  // namespace plotwyn
