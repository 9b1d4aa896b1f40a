// Loads arbitrary bytes as the palette file, with black and white swapped and not. Every
// colour must stay a 24-bit value, and a failed file must leave exactly the default palette.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "settings/Config.h"

using namespace plotwyn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        char tmpl[] = "/tmp/fuzz-palette-XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        if (!d) std::abort();
        return std::string(d) + "/plotwyn64.pal";
    }();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    for (bool swap : {false, true}) {
        Settings s;
        s.SwapBlackWhite = swap;
        s.Palette.fill(0x123456);
        int messages = 0;
        LoadPaletteFile(s, path, [&](const std::string&) { ++messages; });
        for (uint32_t c : s.Palette)
            if (c > 0xFFFFFFu) std::abort();
        if (messages > 1 || (messages == 1 && s.Palette != DefaultPalette)) std::abort();
    }
    return 0;
}
