#pragma once
#include <string>

class QWidget;

namespace plotwyn {

/// Shows a report in the modal warning box "Plotwyn - Error" and returns when it is closed.
/// `advice` (why, and what to do) goes beneath the report as the box's informative text.
void ShowErrorBox(QWidget* parent, const std::string& text, const std::string& advice = {});

}  // namespace plotwyn
