#pragma once
#include <string>

#include "settings/Settings.h"

namespace plotwyn {

/// Reads the palette file, if there is one, into settings.Palette; on any error the palette
/// becomes DefaultPalette and `show` gets the message.
void LoadPaletteFile(Settings& settings, const std::string& path, const MessageFn& show);

}  // namespace plotwyn
