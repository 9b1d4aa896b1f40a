// Loads arbitrary bytes as the configuration file. Whatever the file holds, no setting may
// leave the limits the window and screen model rely on, the grid and font checked together
// must give a layer that fits the monitor, and a file that loads must save and load back to
// the same settings.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "settings/Config.h"
#include "settings/ScreenFit.h"

using namespace plotwyn;

namespace {

const std::string& TempDir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/fuzz-config-XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        if (!d) std::abort();
        return std::string(d);
    }();
    return dir;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckInRange(const Settings& s) {
    using namespace SettingLimits;
    Check(s.Columns >= MinColumns && s.Columns <= MaxColumns);
    Check(s.Rows >= MinRows && s.Rows <= MaxRows);
    for (int32_t v : {s.CellWidthAdjust, s.CellHeightAdjust, s.CellOffsetX, s.CellOffsetY})
        Check(v >= -MaxAdjust && v <= MaxAdjust);
    Check(!s.Font.Name.empty());
    if (s.Font.Size > s.Font.Height) {
        Check(s.Font.Size >= 1 && s.Font.Size <= MaxFontUnits);
    } else {
        const int64_t px = s.Font.Height < 0 ? -int64_t(s.Font.Height) : s.Font.Height;
        Check(px >= 1 && px <= MaxFontUnits);
    }
    Check(s.DefaultFg >= 1 && s.DefaultFg <= 7);
    Check(!s.SwapBlackWhite || s.DefaultFg == 7);
    Check(s.DimMode >= 0 && s.DimMode <= 2);
    Check(s.BellVolume <= 100);
    for (uint32_t c : s.Palette) Check(c <= 0xFFFFFFu);
}

// The cell a font setting gives, modelled without a font system: its pixel height (a size in
// points counts 4/3 pixels), half as wide, plus the adjustments, at least 1 pixel.
QSize ModelCell(const Settings& s) {
    const int64_t px = s.Font.Size > s.Font.Height ? int64_t(s.Font.Size) * 4 / 3
                                                   : std::abs(int64_t(s.Font.Height));
    return {int(std::max<int64_t>(1, px / 2 + s.CellWidthAdjust)),
            int(std::max<int64_t>(1, px + s.CellHeightAdjust))};
}

// The text layer fits a 1920 x 1080 work area less the window's margins, or, where nothing
// fits, holds the smallest grid of the default font and cell.
void CheckLayerFits(Settings s) {
    constexpr GridMax kMax{1920 - 8, 1080 - 26};
    const GridFit fit = FitGridToArea(s, kMax, ModelCell);
    CheckInRange(s);
    const QSize cell = ModelCell(s);
    // Only the smallest grid of the default font may be wider or taller than the limit.
    if (int64_t(s.Columns) * cell.width() > kMax.Width)
        Check(fit == GridFit::DefaultFont && s.Columns == SettingLimits::MinColumns);
    if (int64_t(s.Rows) * cell.height() > kMax.Height)
        Check(fit == GridFit::DefaultFont && s.Rows == SettingLimits::MinRows);
}

bool Same(const Settings& a, const Settings& b) {
    return a.LastPortName == b.LastPortName && a.LastBaudRate == b.LastBaudRate &&
           a.LastPortLine == b.LastPortLine && a.Font.Name == b.Font.Name &&
           a.Font.Height == b.Font.Height && a.Font.Size == b.Font.Size && a.Columns == b.Columns &&
           a.Rows == b.Rows && a.CellWidthAdjust == b.CellWidthAdjust &&
           a.CellHeightAdjust == b.CellHeightAdjust && a.CellOffsetX == b.CellOffsetX &&
           a.CellOffsetY == b.CellOffsetY && a.AutoCentreX == b.AutoCentreX &&
           a.AutoCentreY == b.AutoCentreY && a.SlashedZero == b.SlashedZero &&
           a.DefaultFg == b.DefaultFg && a.SwapBlackWhite == b.SwapBlackWhite &&
           a.DimMode == b.DimMode && a.BellVolume == b.BellVolume && a.Palette == b.Palette;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = TempDir() + "/Plotwyn64.cfg";
    const std::string again = TempDir() + "/again/Plotwyn64.cfg";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    Settings s;
    const bool loaded = LoadConfig(s, path);
    CheckInRange(s);
    CheckLayerFits(s);
    if (loaded) {
        Check(SaveConfig(s, again, nullptr));
        Settings t;
        Check(LoadConfig(t, again));
        Check(Same(s, t));
    }
    return 0;
}
