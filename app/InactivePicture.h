#pragma once
#include <QPixmap>

namespace plotwyn {

/// The picture shown over the terminal while keys cannot reach it: a keyboard crossed out, on
/// black, which is see-through.
QPixmap InactivePicture();

}  // namespace plotwyn
