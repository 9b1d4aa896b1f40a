/*
 * Turns the program's arguments into one CommandLine in a single pass from left to right. An
 * argument is tried as one of our options, then as one of Qt's, which is stepped over and not
 * stored, and otherwise as the port. The first error ends the pass; fields set before it keep
 * their values, so a caller has to look at Error first.
 */
#include "session/CommandLine.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "link/Codes.h"

namespace plotwyn {

namespace {

// Qt's options that take a value; Qt reads them (with one dash or two) from the arguments.
constexpr const char* kQtValueOptions[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qmljsdebugger",
    "style",
    "stylesheet",
    "session",
    "display",
    "qwindowgeometry",
    "qwindowicon",
    "qwindowtitle",
    "geometry",
    "title",
    "icon",
    "name",
    "visual",
    "graphicssystem",
    "fn",
    "font",
    "bg",
    "background",
    "fg",
    "foreground",
    "btn",
    "button",
    "im",
    "inputstyle",
    "ncols",
    "cmap",
};

// Qt's options that stand alone.
constexpr const char* kQtFlags[] = {"reverse", "nograb",      "dograb",
                                    "sync",    "widgetcount", "testability"};

bool IsQtFlag(const std::string& name) {
    for (const char* q : kQtFlags)
        if (name == q) return true;
    return false;
}

bool IsQtValueOption(const std::string& name) {
    for (const char* q : kQtValueOptions)
        if (name == q) return true;
    return false;
}

}  // namespace

std::string NormalLineSettings(const std::string& text) {
    std::string t;
    // Both spellings shrink to three characters, data bits, parity and stop bits: "8-n-1" and
    // "8n1" both give "8n1" here and "8-N-1" at the end.
    if (text.size() == 5 && text[1] == '-' && text[3] == '-')
        t = {text[0], text[2], text[4]};
    else if (text.size() == 3)
        t = text;
    else
        return {};
    // The cast matters because toupper is undefined for a negative char, which a byte above 127
    // can be.
    const char parity = char(std::toupper(static_cast<unsigned char>(t[1])));
    // strchr also finds the terminating zero of its list, so a zero byte as parity has to be
    // refused separately.
    if (t[0] < '5' || t[0] > '8' || !std::strchr("NEOMS", parity) || parity == '\0' ||
        (t[2] != '1' && t[2] != '2'))
        return {};
    return std::string{t[0], '-', parity, '-', t[2]};
}

// The loop starts at index 0, so `args` must not include the program's own name.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine c;
    auto fail = [&](const std::string& why) {
        if (c.Error.empty()) c.Error = why;
    };
    // "--name VALUE" or "--name=VALUE"; args[i] is one of the two.
    auto isOption = [](const std::string& a, const std::string& name) {
        // The "=" is part of the prefix, so "--baudrate" does not pass for "--baud".
        return a == name || a.rfind(name + "=", 0) == 0;
    };
    // Moves the caller's `i` onto a separate value, so the loop does not read it again as an
    // argument. For "--baud=9600" it cuts 7 characters and leaves "9600".
    auto optionValue = [&](size_t& i, const std::string& name,
                           const char* missing) -> std::optional<std::string> {
        if (args[i] != name) return args[i].substr(name.size() + 1);
        if (i + 1 >= args.size()) {
            fail(missing);
            return std::nullopt;
        }
        return args[++i];
    };
    for (size_t i = 0; i < args.size() && c.Error.empty(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            c.Help = true;
        } else if (a == "--version") {
            c.Version = true;
        } else if (a == "--reconnect") {
            c.Reconnect = true;
        } else if (isOption(a, "--baud")) {
            const auto value =
                optionValue(i, "--baud", "--baud needs a speed, such as --baud 115200");
            // No value means fail has already set Error.
            if (!value) break;
            if (!ParseRate(*value, c.Baud))
                fail("--baud " + *value + ": not a speed (a whole number of " +
                     std::to_string(MinRate) + " to " + std::to_string(MaxRate) +
                     " bits per second, such as 9600, 115200, 250000)");
        } else if (isOption(a, "--line")) {
            const auto value =
                optionValue(i, "--line", "--line needs line settings, such as --line 8-N-1");
            if (!value) break;
            c.Line = NormalLineSettings(*value);
            if (c.Line.empty())
                fail("--line " + *value +
                     ": not line settings (data bits 5-8, parity N, E, O, M or S, stop bits 1 "
                     "or 2, as 8-N-1 or 8N1)");
        } else if (isOption(a, "--capture")) {
            const auto value =
                optionValue(i, "--capture", "--capture needs a file, such as --capture board.bin");
            if (!value) break;
            // "--capture=" gets here with an empty value, which counts as missing.
            if (value->empty())
                fail("--capture needs a file, such as --capture board.bin");
            else
                c.Capture = *value;
        } else if (a.size() > 1 && a[0] == '-') {
            // One of Qt's options, for Qt; ours all have two dashes and are above.
            const std::string name = a.substr(a[1] == '-' ? 2 : 1);
            const std::string bare = name.substr(0, name.find('='));
            if (IsQtValueOption(bare)) {
                // Unskipped, the "fusion" of "-style fusion" would become the port;
                // "-style=fusion" carries its value along. If nothing follows, `i` passes the end
                // and the loop stops.
                if (bare == name) ++i;  // its value follows
            } else if (!IsQtFlag(name)) {
                fail(a + ": no such option (see --help)");
            }
        } else if (c.Port.empty()) {
            // A bare "ttyUSB0" becomes "/dev/ttyUSB0"; anything with a slash stays as given.
            c.Port = a.find('/') == std::string::npos ? "/dev/" + a : a;
        } else {
            fail(a + ": only one port can be given (the first was " + c.Port + ")");
        }
    }
    return c;
}

}  // namespace plotwyn
