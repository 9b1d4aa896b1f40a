#pragma once
#include <string>

class QMessageBox;
class QWidget;

namespace plotwyn {

/// Opens a report in the warning box "Plotwyn - Error", modal for `parent`, and returns at once
/// with the box (deleted when closed), so the window's timers run on and the box can be closed
/// from outside when it no longer applies. `advice` (why, and what to do) goes beneath the
/// report as the box's informative text, in line with the report's own lines.
QMessageBox* OpenErrorBox(QWidget* parent, const std::string& text, const std::string& advice = {});

}  // namespace plotwyn
