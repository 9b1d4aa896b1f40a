#include "terminal/EscInterpreter.h"

#include "serial/Link.h"
#include "terminal/Screen.h"

namespace plotwyn {

bool ParseParam(std::string_view p, int32_t& value) {
    value = 0;
    return p.empty();
}

int32_t CountParams(std::string_view p) { return p.empty() ? 0 : -1; }

int32_t NthParam(std::string_view, int32_t) { return 0; }

EscInterpreter::EscInterpreter(Screen& screen, Link& link, TerminalHooks& hooks)
    : screen_(screen), link_(link), hooks_(hooks) {}

std::string_view EscInterpreter::EscFeed(uint8_t b) {
    // Placeholder until the interpreter lands: everything passes through.
    single_ = b;
    return {reinterpret_cast<const char*>(&single_), 1};
}

}  // namespace plotwyn
