#include "transfer/Xmodem.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "link/Link.h"
#include "settings/SafeSave.h"
#include "transfer/XmodemWatch.h"
#include "transfer/TextPrep.h"

namespace plotwyn {

namespace {

// A byte inside a block must follow the one before it within this time.
constexpr int64_t ByteTimeout = 300;
// The board's first answer, and the start of each block while receiving.
constexpr int64_t AnswerTimeout = 3000;
// A receiver may clear its input just after it answers (lrzsz's rx does). Over a fast line the
// next block would be there before that and be lost, so it waits this long after the answer.
constexpr int64_t TurnaroundMs = 5;
constexpr int64_t EndTurnaroundMs = 50;
// A plain peer may take its time over a block or the end (it may be writing flash).
constexpr int64_t PlainAnswerMs = 10000;
// The plain sender waits this long for the receiver to ask for the file.
constexpr int64_t PlainStartMs = 60000;
// The plain receiver asks again after this long without an answer: three times with 'C',
// then with NAK, StartTries times in all.
constexpr int64_t PlainAskMs = 3000;
constexpr int CrcTries = 3;
constexpr int StartTries = 20;
// The second CAN of a cancel follows the first within this time.
constexpr int64_t SecondCanMs = 1000;
// While the plain engine waits, a cancel of the user's is noticed within this time.
constexpr int64_t CancelPollMs = 50;
// A 1K block is sent while more than this is left; the rest goes in 128-byte blocks, so a short
// tail does not cost a whole 1K block of padding.
constexpr int64_t LongBlockFrom = 7 * XmodemBlockSize;

const std::string_view Blank16 = "                \r";

std::string TooLargeText(int64_t limit) {
    const std::string size = limit % (1 << 20) == 0 ? std::to_string(limit >> 20) + " MiB"
                                                    : std::to_string(limit) + " bytes";
    return "** too large: the file is over " + size + ", nothing saved **\r\n";
}

}  // namespace

int32_t TransferTimeoutFor(int32_t baudRate) {
    // 3930, not 3,930,000: above 3930 baud the second term is always 0.
    return baudRate <= 0 ? 3000 : 3000 + 3930 / baudRate;
}

uint16_t XmodemCrc16(std::string_view data) {
    uint16_t crc = 0;
    for (const char c : data) {
        crc = uint16_t(crc ^ (uint16_t(uint8_t(c)) << 8));
        for (int i = 0; i < 8; ++i) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

namespace {

uint8_t Checksum(std::string_view data) {
    uint8_t sum = 0;
    for (const char c : data) sum = uint8_t(sum + uint8_t(c));
    return sum;
}

// A block as it goes on the line: SOH (STX for 1024 bytes), number, complement, data, then the
// CRC-16 (high byte first) or the arithmetic checksum.
std::string BlockBytes(uint8_t number, std::string_view data, bool crc) {
    std::string block;
    block.reserve(data.size() + 5);
    block.push_back(char(data.size() == size_t(XmodemLongBlockSize) ? XStx : XSoh));
    block.push_back(char(number));
    block.push_back(char(255 - number));
    block += data;
    if (crc) {
        const uint16_t c = XmodemCrc16(data);
        block.push_back(char(c >> 8));
        block.push_back(char(c & 0xff));
    } else {
        block.push_back(char(Checksum(data)));
    }
    return block;
}

}  // namespace

XmodemBlockCheck CheckXmodemBlock(uint8_t number, uint8_t complement, std::string_view data,
                                  uint16_t check, bool crc, uint8_t expected, bool anyStored) {
    if (uint8_t(number + complement) != 255) return XmodemBlockCheck::Bad;
    if (crc) {
        if (XmodemCrc16(data) != check) return XmodemBlockCheck::Bad;
    } else if (Checksum(data) != check) {
        return XmodemBlockCheck::Bad;
    }
    if (number == expected) return XmodemBlockCheck::Good;
    // The sender missed our ACK and sent the last block again.
    if (anyStored && number == uint8_t(expected - 1)) return XmodemBlockCheck::Repeat;
    return XmodemBlockCheck::Bad;
}

std::string InPlaceText(const std::string& file) {
    return "\r      The folder cannot be written, so the file was      \r"
           "      overwritten in place:      \r      " +
           file + "      \r";
}

void StripXmodemPadding(std::string& data) {
    size_t n = data.size();
    while (n > 0 && (data[n - 1] == '\0' || data[n - 1] == '\x1a')) --n;
    data.resize(n);
}

XmodemEngine::XmodemEngine(Link& link, XmodemHost* host)
    : link_(link), host_(host ? host : &noHost_) {}

void XmodemEngine::BeginTransfer() {
    cancel_ = false;
    TransferTimeout = TransferTimeoutFor(link_.BaudRate());
}

void XmodemEngine::Purge() {
    pending_.reset();
    link_.RxFlush();
}

int64_t XmodemEngine::LineMs(int64_t bytes) const {
    // Ten bits a byte; nothing extra when the rate is unknown.
    const int32_t baud = link_.BaudRate();
    return baud > 0 ? bytes * 10000 / baud : 0;
}

bool XmodemEngine::Queue(std::string_view s) {
    // The link takes up to 255 bytes at a time, once what it holds has nearly gone: a 1K block
    // goes in pieces, each waiting as long as the one before takes on the line.
    constexpr size_t Piece = 255;
    for (size_t at = 0; at < s.size(); at += Piece)
        if (!link_.QueueWaiting(s.substr(at, Piece), Link::HeldReplyMs + LineMs(2 * Piece)))
            return false;
    return true;
}

bool XmodemEngine::Read(uint8_t& b, int64_t ms) {
    if (pending_) {
        b = *pending_;
        pending_.reset();
        return true;
    }
    // Time is up: not even a byte already there is taken, so a line that never goes quiet
    // cannot keep a wait going.
    if (ms < 0) return false;
    if (!settings_.Plain) return link_.ReadRxByte(b, ms);
    // In slices, so a cancel of the user's ends the wait at once.
    const int64_t t0 = link_.Now();
    for (;;) {
        if (cancel_) return false;
        const int64_t left = ms - (link_.Now() - t0);
        if (left < 0) return false;
        if (link_.ReadRxByte(b, std::min(left, CancelPollMs))) return true;
    }
}

XmodemEngine::Heard XmodemEngine::Hear(uint8_t& b, int64_t ms) {
    const int64_t t0 = link_.Now();
    if (!Read(b, ms)) return settings_.Plain && cancel_ ? Heard::UserCancel : Heard::Silence;
    if (b != XCan) return Heard::Byte;
    // Two CAN bytes in a row cancel; a lone one is just a byte, and what came after it is
    // read again.
    uint8_t next = 0;
    const int64_t left = std::max<int64_t>(0, ms - (link_.Now() - t0));
    if (!Read(next, std::min(left, SecondCanMs))) return Heard::Byte;
    if (next == XCan) return Heard::PeerCancel;
    pending_ = next;
    return Heard::Byte;
}

XmodemResult XmodemEngine::RunRequested(XmodemWatch& watch) {
    if (!watch.TakeRequest()) return XmodemResult::Done;
    BeginTransfer();
    XmodemResult result = XmodemResult::Done;
    if (watch.XmodemRecvReq()) result = SendFile();
    if (watch.XmodemSendReq()) result = ReceiveFile();
    watch.Clear();
    return result;
}

XmodemResult XmodemEngine::SendFile() {
    Failure = XmodemFailure::None;
    crc_ = false;
    endConfirmed_ = false;
    if (settings_.Plain) return SendPlain();
    const auto fail = [this](XmodemFailure why = XmodemFailure::NoAnswer) {
        Failure = why;
        host_->PutString(Blank16);
        host_->PutString(why == XmodemFailure::NotQueued
                             ? "** send error: the board is not reading **"
                         : why == XmodemFailure::PeerCancelled ? "** cancelled by the board **"
                                                               : "** timeout error **");
        return XmodemResult::TimedOut;
    };

    // Stop whatever the board's receiver was doing; it answers with ACK.
    Purge();
    link_.QueueWaiting(std::string_view("\x18", 1));
    if (!link_.WaitRxByte(XAck, AnswerTimeout)) return fail();

    const std::optional<std::string> file = host_->AskLoadFile();
    if (!file) return XmodemResult::DialogCancelled;

    std::string text;
    const bool readOk = ReadTextLines(*file, text) == TextReadResult::Ok;
    if (!readOk) host_->ShowMessage("\r      Exception reading from file " + *file + "      \r");
    PrepareText(text, false, true);
    if (text.empty()) return readOk ? XmodemResult::NothingToSend : XmodemResult::ReadFailed;

    Purge();
    link_.QueueWaiting("XMODEM RECEIVE\r");
    if (!link_.WaitRxByte(XNak, AnswerTimeout)) return fail();
    link_.IdleWait(TurnaroundMs);

    BlockNumber = 0;
    const int64_t total = int64_t(text.size());
    int64_t pos = 0;
    XmodemProgress progress;
    progress.Total = total;
    while (pos < total && !cancel_) {
        ++BlockNumber;
        host_->PutString("  " + std::to_string(total - pos) + " \r");

        const std::string block = BlockBytes(
            BlockNumber, std::string_view(text).substr(size_t(pos), XmodemBlockSize), false);
        pos += XmodemBlockSize;
        // Whatever came before the block cannot be its answer. A board that stops reading
        // leaves no room: the transfer fails rather than go on without the block.
        Purge();
        if (!link_.QueueWaiting(block)) return fail(XmodemFailure::NotQueued);

        if (const XmodemFailure why = AwaitBlockAck(); why != XmodemFailure::None) return fail(why);
        progress.Bytes = pos;
        ++progress.Blocks;
        host_->Progress(progress);
        link_.IdleWait(TurnaroundMs);
    }

    host_->PutString("  wait...\r");
    const bool cancelled = cancel_;
    link_.QueueWaiting(cancelled ? std::string_view("\x18", 1) : std::string_view("\x04", 1));
    return cancelled ? XmodemResult::Cancelled : XmodemResult::Done;
}

XmodemFailure XmodemEngine::AwaitBlockAck() {
    // The ring was purged before the block went, so the board's answer is the first byte after
    // it; a board sending noise would sooner or later show an ACK among it. Whatever else comes
    // is passed over until the timeout, so a block is never sent twice and a refused or garbled
    // answer ends the transfer as silence does, saying which it was. Two CAN bytes in a row
    // are the board's cancel, and end it at once.
    const int64_t t0 = link_.Now();
    XmodemFailure answer = XmodemFailure::NoAnswer;
    for (;;) {
        const int64_t left = TransferTimeout - (link_.Now() - t0);
        uint8_t b = 0;
        if (left < 0) return answer;
        const Heard heard = Hear(b, left);
        if (heard == Heard::PeerCancel) return XmodemFailure::PeerCancelled;
        if (heard != Heard::Byte) return answer;
        if (answer != XmodemFailure::NoAnswer) continue;
        if (b == XAck) return XmodemFailure::None;
        answer = b == XNak ? XmodemFailure::BlockRefused : XmodemFailure::BadAnswer;
    }
}

bool XmodemEngine::DrainUntilQuiet() {
    const int64_t t0 = link_.Now();
    uint8_t b = 0;
    while (Read(b, QuietBeforeNak))
        if (link_.Now() - t0 > TransferTimeout) return false;
    return true;
}

bool XmodemEngine::ReadBlockBody(uint8_t* block, int32_t size, int32_t checkBytes,
                                 int64_t limitMs) {
    // block[0] number, [1] complement, then `size` bytes of data and the check bytes.
    if (!Read(block[0], ByteTimeout)) return false;
    if (!Read(block[1], ByteTimeout)) return false;
    int64_t dataStart = 0;
    for (int32_t i = 0; i < size; ++i) {
        if (!Read(block[2 + i], ByteTimeout)) return false;
        if (i == 0) dataStart = link_.Now();
        if (link_.Now() - dataStart > limitMs) return false;
    }
    for (int32_t i = 0; i < checkBytes; ++i)
        if (!Read(block[2 + size + i], ByteTimeout)) return false;
    return true;
}

XmodemResult XmodemEngine::ReceiveFile() {
    Failure = XmodemFailure::None;
    crc_ = false;
    if (settings_.Plain) return ReceivePlain();
    std::string& data = received_;
    data.clear();
    Purge();
    link_.QueueWaiting(std::string_view("\x15", 1));

    // The block expected next is one after the last stored; the first is block 1.
    uint8_t expected = 1;
    bool anyStored = false;
    int badTries = 0;
    XmodemProgress progress;
    bool complete = false;
    bool failed = false;
    while (!complete && !failed) {
        uint8_t b = 0;
        const Heard heard = Hear(b, AnswerTimeout);
        if (heard != Heard::Byte) {
            Failure =
                heard == Heard::PeerCancel ? XmodemFailure::PeerCancelled : XmodemFailure::NoAnswer;
            failed = true;
            break;
        }
        if (b == XEot) {
            link_.QueueWaiting(std::string_view("\x06", 1));
            host_->PutString(Blank16);
            complete = true;
            break;
        }
        if (b != XSoh) continue;

        uint8_t block[XmodemBlockSize + 3] = {};
        const bool whole = ReadBlockBody(block, XmodemBlockSize, 1, TransferTimeout);
        if (cancel_) {
            link_.QueueWaiting(std::string_view("\x18", 1));
            host_->PutString(Blank16);
            return XmodemResult::Cancelled;
        }
        const XmodemBlockCheck check =
            whole ? CheckXmodemBlock(
                        block[0], block[1],
                        std::string_view(reinterpret_cast<const char*>(block + 2), XmodemBlockSize),
                        block[2 + XmodemBlockSize], false, expected, anyStored)
                  : XmodemBlockCheck::Bad;
        if (check == XmodemBlockCheck::Bad) {
            if (++badTries >= MaxBadTries) {
                link_.QueueWaiting(std::string_view("\x18", 1));
                Failure = XmodemFailure::BadBlocks;
                failed = true;
                break;
            }
            // The rest of a bad block may still be on its way; taken for a block start or
            // the end of the file, it would cut the file short. The NAK waits until the line
            // has been quiet; a line that never goes quiet ends the receive.
            if (!DrainUntilQuiet()) {
                link_.QueueWaiting(std::string_view("\x18", 1));
                Failure = XmodemFailure::LineNeverQuiet;
                failed = true;
                break;
            }
            link_.QueueWaiting(std::string_view("\x15", 1));
            continue;
        }
        badTries = 0;
        if (check == XmodemBlockCheck::Good &&
            int64_t(data.size()) + XmodemBlockSize > MaxReceiveBytes) {
            // A board that never stops would fill the memory; nothing of it is saved.
            link_.QueueWaiting(std::string_view("\x18", 1));
            Failure = XmodemFailure::TooLarge;
            host_->PutString(Blank16);
            host_->PutString(TooLargeText(MaxReceiveBytes));
            data.clear();
            return XmodemResult::TooLarge;
        }
        link_.QueueWaiting(std::string_view("\x06", 1));
        if (check == XmodemBlockCheck::Repeat) continue;
        data.append(reinterpret_cast<const char*>(block + 2), XmodemBlockSize);
        BlockNumber = expected;
        ++expected;
        anyStored = true;
        host_->PutString("  " + std::to_string(data.size()) + "\r");
        progress.Bytes = int64_t(data.size());
        ++progress.Blocks;
        host_->Progress(progress);
    }

    if (failed) {
        host_->PutString(Blank16);
        host_->PutString(Failure == XmodemFailure::PeerCancelled
                             ? "** cancelled by the board **\r\n"
                             : "** timeout error **\r\n");
        return XmodemResult::TimedOut;
    }
    if (!anyStored) {
        // Every board file is at least one block (an empty program comes as one of padding):
        // an EOT before any is a failed start, and saving it would replace a backup with
        // nothing.
        Failure = XmodemFailure::NoData;
        host_->PutString("** the board sent no data, nothing saved **\r\n");
        return XmodemResult::NoData;
    }
    std::string file = data;
    return SaveReceived(file);
}

XmodemResult XmodemEngine::SaveReceived(std::string& data) {
    StripXmodemPadding(data);
    if (data.size() < 2 || data.compare(data.size() - 2, 2, "\r\n") != 0) data += "\r\n";
    return Save(data);
}

XmodemResult XmodemEngine::Save(const std::string& data) {
    const std::optional<std::string> file = host_->AskSaveFile();
    if (!file) return XmodemResult::DialogCancelled;
    // Through a temporary file and a rename: a full disk or a size limit leaves the file that
    // was there as it was.
    const SafeSaveResult saved = SaveFileSafely(*file, data);
    if (saved == SafeSaveResult::Failed) {
        host_->ShowMessage("\r      Exception writing to file " + *file + "      \r");
        return XmodemResult::WriteFailed;
    }
    if (saved == SafeSaveResult::InPlace) host_->ShowMessage(InPlaceText(*file));
    return XmodemResult::Done;
}

// ---- any XMODEM peer ---------------------------------------------------------------------

XmodemResult XmodemEngine::CancelPlain() {
    link_.QueueWaiting(PlainCancel);
    host_->PutString(Blank16);
    return XmodemResult::Cancelled;
}

XmodemResult XmodemEngine::PlainFailed(XmodemFailure why) {
    Failure = why;
    host_->PutString(Blank16);
    host_->PutString(why == XmodemFailure::PeerCancelled ? "** cancelled by the other side **\r\n"
                                                         : "** transfer failed **\r\n");
    return XmodemResult::TimedOut;
}

XmodemResult XmodemEngine::SendPlain() {
    const std::optional<std::string> file = host_->AskLoadFile();
    if (!file) return XmodemResult::DialogCancelled;
    std::string bytes;
    if (ReadRawFile(*file, bytes) != TextReadResult::Ok) {
        host_->ShowMessage("\r      Exception reading from file " + *file + "      \r");
        return XmodemResult::ReadFailed;
    }
    if (bytes.empty()) return XmodemResult::NothingToSend;

    // The receiver starts: 'C' asks for CRC-16, NAK for the checksum. Other bytes are passed
    // over (a terminal's leftovers, the echo of the command that started the receiver).
    Purge();
    const int64_t t0 = link_.Now();
    for (;;) {
        uint8_t b = 0;
        const Heard heard = Hear(b, PlainStartMs - (link_.Now() - t0));
        if (heard == Heard::UserCancel) return CancelPlain();
        if (heard == Heard::PeerCancel) return PlainFailed(XmodemFailure::PeerCancelled);
        if (heard == Heard::Silence) return PlainFailed(XmodemFailure::NoAnswer);
        if (b == XCrcAsk || b == XNak) {
            crc_ = b == XCrcAsk;
            break;
        }
    }
    link_.IdleWait(TurnaroundMs);

    BlockNumber = 0;
    const int64_t total = int64_t(bytes.size());
    int64_t pos = 0;
    XmodemProgress progress;
    progress.Total = total;
    while (pos < total) {
        if (cancel_) return CancelPlain();
        const int32_t size = crc_ && settings_.OneK && total - pos > LongBlockFrom
                                 ? XmodemLongBlockSize
                                 : XmodemBlockSize;
        ++BlockNumber;
        host_->PutString("  " + std::to_string(total - pos) + " \r");
        std::string data = bytes.substr(size_t(pos), size_t(size));
        data.resize(size_t(size), char(XSub));
        const std::string block = BlockBytes(BlockNumber, data, crc_);

        // Sent again while the receiver refuses it or stays silent, MaxBadTries in all. Before
        // the first block is taken, a receiver still asking for the start counts as a refusal.
        bool refused = false;
        for (int tries = 1;; ++tries) {
            Purge();
            if (!Queue(block)) return PlainFailed(XmodemFailure::NotQueued);
            const int64_t t1 = link_.Now();
            const int64_t wait = PlainAnswerMs + LineMs(int64_t(block.size()));
            Heard heard = Heard::Silence;
            uint8_t b = 0;
            while ((heard = Hear(b, wait - (link_.Now() - t1))) == Heard::Byte)
                if (b == XAck || b == XNak || (b == XCrcAsk && BlockNumber == 1 && pos == 0)) break;
            if (heard == Heard::UserCancel) return CancelPlain();
            if (heard == Heard::PeerCancel) return PlainFailed(XmodemFailure::PeerCancelled);
            if (heard == Heard::Byte && b == XAck) break;
            refused = refused || heard == Heard::Byte;
            if (tries >= MaxBadTries)
                return PlainFailed(refused ? XmodemFailure::BlockRefused : XmodemFailure::NoAnswer);
        }
        pos += size;
        progress.Bytes = std::min(pos, total);
        ++progress.Blocks;
        host_->Progress(progress);
        link_.IdleWait(TurnaroundMs);
    }

    host_->PutString("  wait...\r");
    // A receiver may clear its input just after its last ACK; an EOT lost to that would leave
    // it waiting for a block while we take its silence for the end.
    link_.IdleWait(EndTurnaroundMs);
    link_.QueueWaiting(std::string_view("\x04", 1));
    return AwaitEndAnswer();
}

XmodemResult XmodemEngine::AwaitEndAnswer() {
    endConfirmed_ = false;
    bool refused = false;
    for (int tries = 1;; ++tries) {
        const int64_t t0 = link_.Now();
        Heard heard = Heard::Silence;
        uint8_t b = 0;
        while ((heard = Hear(b, AnswerTimeout - (link_.Now() - t0))) == Heard::Byte)
            if (b == XAck || b == XNak) break;
        if (heard == Heard::UserCancel) return CancelPlain();
        if (heard == Heard::PeerCancel) {
            Failure = XmodemFailure::PeerCancelled;
            return XmodemResult::TimedOut;
        }
        if (heard == Heard::Byte && b == XAck) {
            endConfirmed_ = true;
            return XmodemResult::Done;
        }
        if (heard == Heard::Silence) {
            // Every block was taken. A receiver that says nothing may have ended already (its
            // ACK lost as it closed the line), and another EOT could reach whatever reads the
            // line after it (a shell, to which it is Ctrl+D). The board, though, refuses the
            // end only to say so: silence after its NAK is no confirmation.
            if (settings_.Plain || !refused) return XmodemResult::Done;
            Failure = XmodemFailure::EndRefused;
            return XmodemResult::TimedOut;
        }
        // Many receivers confirm the end by refusing the first EOT: it goes again.
        refused = true;
        if (tries >= MaxEndTries) {
            Failure = XmodemFailure::EndRefused;
            return XmodemResult::TimedOut;
        }
        link_.QueueWaiting(std::string_view("\x04", 1));
    }
}

XmodemResult XmodemEngine::ReceivePlain() {
    std::string& data = received_;
    data.clear();
    Purge();
    // Asks for the first block with 'C' (CRC-16), and after CrcTries unanswered asks with NAK
    // (the checksum), as senders that know only the checksum never answer 'C'.
    int asks = 0;
    const auto ask = [&] {
        crc_ = asks < CrcTries;
        ++asks;
        link_.QueueWaiting(std::string_view(crc_ ? "C" : "\x15", 1));
    };
    ask();

    uint8_t expected = 1;
    bool started = false;
    bool anyStored = false;
    int badTries = 0;
    int64_t lastSize = 0;
    XmodemProgress progress;
    std::vector<uint8_t> block(XmodemLongBlockSize + 4);
    for (;;) {
        uint8_t b = 0;
        const Heard heard = Hear(b, started ? PlainAnswerMs : PlainAskMs);
        if (heard == Heard::UserCancel) return CancelPlain();
        if (heard == Heard::PeerCancel) return PlainFailed(XmodemFailure::PeerCancelled);
        if (heard == Heard::Silence) {
            if (!started) {
                if (asks >= StartTries) return PlainFailed(XmodemFailure::NoAnswer);
                ask();
            } else {
                if (++badTries >= MaxBadTries) {
                    link_.QueueWaiting(PlainCancel);
                    return PlainFailed(XmodemFailure::NoAnswer);
                }
                link_.QueueWaiting(std::string_view("\x15", 1));
            }
            continue;
        }
        if (b == XEot) {
            link_.QueueWaiting(std::string_view("\x06", 1));
            host_->PutString(Blank16);
            break;
        }
        if (b != XSoh && b != XStx) continue;
        started = true;

        const int32_t size = b == XStx ? XmodemLongBlockSize : XmodemBlockSize;
        const int32_t checkBytes = crc_ ? 2 : 1;
        const bool whole =
            ReadBlockBody(block.data(), size, checkBytes, TransferTimeout + LineMs(size));
        if (cancel_) return CancelPlain();
        const uint16_t check =
            crc_ ? uint16_t(block[2 + size] << 8 | block[3 + size]) : block[2 + size];
        const std::string_view body(reinterpret_cast<const char*>(block.data() + 2), size_t(size));
        const XmodemBlockCheck verdict =
            whole ? CheckXmodemBlock(block[0], block[1], body, check, crc_, expected, anyStored)
                  : XmodemBlockCheck::Bad;
        if (verdict == XmodemBlockCheck::Bad) {
            if (++badTries >= MaxBadTries) {
                link_.QueueWaiting(PlainCancel);
                return PlainFailed(XmodemFailure::BadBlocks);
            }
            if (!DrainUntilQuiet()) {
                if (cancel_) return CancelPlain();
                link_.QueueWaiting(PlainCancel);
                return PlainFailed(XmodemFailure::LineNeverQuiet);
            }
            link_.QueueWaiting(std::string_view("\x15", 1));
            continue;
        }
        badTries = 0;
        if (verdict == XmodemBlockCheck::Good && int64_t(data.size()) + size > MaxReceiveBytes) {
            link_.QueueWaiting(PlainCancel);
            data.clear();
            return PlainFailed(XmodemFailure::TooLarge);
        }
        link_.QueueWaiting(std::string_view("\x06", 1));
        if (verdict == XmodemBlockCheck::Repeat) continue;
        data.append(body);
        lastSize = size;
        BlockNumber = expected;
        ++expected;
        anyStored = true;
        host_->PutString("  " + std::to_string(data.size()) + "\r");
        progress.Bytes = int64_t(data.size());
        ++progress.Blocks;
        host_->Progress(progress);
    }

    if (!anyStored) {
        Failure = XmodemFailure::NoData;
        return XmodemResult::NoData;
    }
    // The sender pads the last block with SUB; nothing else tells where the file ends.
    std::string file = data;
    int64_t n = int64_t(file.size());
    while (n > int64_t(file.size()) - lastSize && uint8_t(file[size_t(n - 1)]) == XSub) --n;
    file.resize(size_t(n));
    return Save(file);
}

}  // namespace plotwyn
