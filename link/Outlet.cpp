/*
 * Passes interpreter replies to the link's queue and writes diagnostics lines to standard output.
 */
#include "link/Outlet.h"

#include <cstdio>

#include "link/Link.h"

namespace plotwyn {

void Outlet::Reply(std::string_view bytes) {
    // Acquire pairs with OpenPort's release store, so a reply never meets a half-made connection.
    if (!PasteRunning() && link_.LinkState(std::memory_order_acquire) == LinkOnline)
        link_.QueueReply(bytes);
}

bool Outlet::Diagnosing() const {
    return link_.DiagMode(std::memory_order_relaxed) == Diagnostics::Sequences;
}

void Outlet::DiagLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int64_t Outlet::Now() const {
    return link_.Now();
}

}  // namespace plotwyn
