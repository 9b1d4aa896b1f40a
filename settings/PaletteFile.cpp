/*
 * Fills the palette from a text file of numbers, one per entry. The entries gather in a local
 * table that reaches the settings only once all have parsed, so a bad line never leaves a
 * half-read palette.
 */
#include "settings/PaletteFile.h"

#include <filesystem>

#include "settings/ConfigFiles.h"
#include "settings/PaletteRules.h"
#include "settings/TextReader.h"

namespace plotwyn {

void LoadPaletteFile(Settings& s, const std::string& path, const MessageFn& show) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return;
    PaletteTable palette{};
    std::string data;
    bool ok = ReadFileBytes(path, data);
    if (ok) {
        TextReader in(std::move(data));
        for (uint32_t& colour : palette) {
            std::string l = in.ReadLine();
            // One empty line before an entry is tolerated; a second in a row, or the end of the
            // data, fails to parse.
            if (l.empty()) l = in.ReadLine();
            if (const size_t sp = l.find(' '); sp != std::string::npos) l.resize(sp);
            if (const size_t bs = l.find('\b'); bs != std::string::npos) l.resize(bs);
            int32_t v = 0;
            if (!ParseSettingInt(l, v)) {
                ok = false;
                break;
            }
            // The top byte is dropped, so -1 becomes 0xFFFFFF.
            colour = uint32_t(v) & 0xFFFFFFu;
        }
    }
    if (!ok) {
        s.Palette = DefaultPalette;
        if (show) show("\r      Error reading .PAL file, using default VT palette      \r");
        return;
    }
    if (s.SwapBlackWhite) InvertBlackWhite(palette);
    s.Palette = palette;
}

}  // namespace plotwyn
