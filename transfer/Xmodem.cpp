#include "transfer/Xmodem.h"

#include <mutex>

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

XmodemBlockCheck CheckXmodemBlock(uint8_t number, uint8_t complement, const uint8_t* data,
                                  uint8_t checksum, uint8_t expected, bool anyStored) {
    if (uint8_t(number + complement) != 255) return XmodemBlockCheck::Bad;
    uint8_t sum = 0;
    for (int32_t i = 0; i < XmodemBlockSize; ++i) sum = uint8_t(sum + data[i]);
    if (sum != checksum) return XmodemBlockCheck::Bad;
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
    const auto fail = [this](XmodemFailure why = XmodemFailure::NoAnswer) {
        Failure = why;
        host_->PutString(Blank16);
        host_->PutString(why == XmodemFailure::NotQueued
                             ? "** send error: the board is not reading **"
                             : "** timeout error **");
        return XmodemResult::TimedOut;
    };

    // Stop whatever the board's receiver was doing; it answers with ACK.
    link_.RxFlush();
    link_.QueueWaiting(std::string_view("\x18", 1));
    if (!link_.WaitRxByte(XAck, AnswerTimeout)) return fail();

    const std::optional<std::string> file = host_->AskLoadFile();
    if (!file) return XmodemResult::DialogCancelled;

    std::string text;
    const bool readOk = ReadTextLines(*file, text) == TextReadResult::Ok;
    if (!readOk) host_->ShowMessage("\r      Exception reading from file " + *file + "      \r");
    PrepareText(text, false, true);
    if (text.empty()) return readOk ? XmodemResult::NothingToSend : XmodemResult::ReadFailed;

    link_.RxFlush();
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

        std::string block;
        block.reserve(XmodemBlockSize + 4);
        block.push_back(char(XSoh));
        block.push_back(char(BlockNumber));
        block.push_back(char(255 - BlockNumber));
        uint8_t sum = 0;
        for (int32_t i = 0; i < XmodemBlockSize; ++i) {
            const char c = text[size_t(pos + i)];
            sum = uint8_t(sum + uint8_t(c));
            block.push_back(c);
        }
        block.push_back(char(sum));
        pos += XmodemBlockSize;
        // Whatever came before the block cannot be its answer. A board that stops reading
        // leaves no room: the transfer fails rather than go on without the block.
        link_.RxFlush();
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
    // answer ends the transfer as silence does, saying which it was.
    const int64_t t0 = link_.Now();
    XmodemFailure answer = XmodemFailure::NoAnswer;
    for (;;) {
        const int64_t left = TransferTimeout - (link_.Now() - t0);
        uint8_t b = 0;
        if (left < 0 || !link_.ReadRxByte(b, left)) return answer;
        if (answer != XmodemFailure::NoAnswer) continue;
        if (b == XAck) return XmodemFailure::None;
        answer = b == XNak ? XmodemFailure::BlockRefused : XmodemFailure::BadAnswer;
    }
}

bool XmodemEngine::DrainUntilQuiet() {
    const int64_t t0 = link_.Now();
    uint8_t b = 0;
    while (link_.ReadRxByte(b, QuietBeforeNak))
        if (link_.Now() - t0 > TransferTimeout) return false;
    return true;
}

bool XmodemEngine::ReadBlockBody(uint8_t* block, int64_t& dataStart) {
    // block[0] number, [1] complement, [2..129] data, [130] checksum.
    if (!link_.ReadRxByte(block[0], ByteTimeout)) return false;
    if (!link_.ReadRxByte(block[1], ByteTimeout)) return false;
    for (int32_t i = 0; i < XmodemBlockSize; ++i) {
        if (!link_.ReadRxByte(block[2 + i], ByteTimeout)) return false;
        if (i == 0) dataStart = link_.Now();
        if (link_.Now() - dataStart > TransferTimeout) return false;
    }
    return link_.ReadRxByte(block[2 + XmodemBlockSize], ByteTimeout);
}

XmodemResult XmodemEngine::ReceiveFile() {
    Failure = XmodemFailure::None;
    std::string& data = received_;
    data.clear();
    link_.RxFlush();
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
        if (!link_.ReadRxByte(b, AnswerTimeout)) {
            Failure = XmodemFailure::NoAnswer;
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
        int64_t dataStart = 0;
        const bool whole = ReadBlockBody(block, dataStart);
        if (cancel_) {
            link_.QueueWaiting(std::string_view("\x18", 1));
            host_->PutString(Blank16);
            return XmodemResult::Cancelled;
        }
        const XmodemBlockCheck check =
            whole ? CheckXmodemBlock(block[0], block[1], block + 2, block[2 + XmodemBlockSize],
                                     expected, anyStored)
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
        host_->PutString("** timeout error **\r\n");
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

}  // namespace plotwyn
