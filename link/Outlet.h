#pragma once
#include <cstdint>
#include <string_view>

namespace plotwyn {

class Link;

/// The interpreters' one way out to the rest of the program: replies for the board and
/// diagnostics lines. The defaults suit the headless tools and tests.
class Outlet {
  public:
    explicit Outlet(Link& link) : link_(link) {}
    virtual ~Outlet() = default;
    Outlet(const Outlet&) = delete;
    Outlet& operator=(const Outlet&) = delete;

    /// Queues a reply for the board (ACK, cursor report, graphics size). Nothing is sent while
    /// offline, nor while a paste runs, where the reply would mix with the pasted text. A reply
    /// that finds no room is held, never waited for (Link::QueueReply).
    void Reply(std::string_view bytes);
    /// The escape and graphics interpreters write a line for each sequence and command.
    bool Diagnosing() const;

    /// A paste is running.
    virtual bool PasteRunning() const { return false; }
    /// Writes one diagnostics line (without its line end) to standard output.
    virtual void DiagLine(std::string_view line);

    /// The link the replies travel on.
    Link& ReplyLink() const { return link_; }
    /// The reading of the link's clock.
    int64_t Now() const;

  private:
    Link& link_;
};

}  // namespace plotwyn
