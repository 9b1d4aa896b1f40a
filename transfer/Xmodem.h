#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transfer/TextPrep.h"

namespace plotwyn {

class Link;
class XmodemWatch;

/// Control bytes of the transfer protocol; a receiver asks for CRC-16 with 'C', and SUB pads
/// the last block of a plain transfer.
enum : uint8_t { XSoh = 1, XStx = 2, XEot = 4, XAck = 6, XNak = 21, XCan = 24, XSub = 26 };
constexpr uint8_t XCrcAsk = 'C';

/// Bytes of data in one block, and in a 1K block (STX).
constexpr int32_t XmodemBlockSize = 128;
constexpr int32_t XmodemLongBlockSize = 1024;

/// How the engine talks, fixed before a transfer starts.
struct XmodemSettings {
    /// Off: our board's BASIC, which speaks checksum XMODEM only and starts with NAK; its
    /// command line and its CAN handshake are part of the steps, and no 'C' is ever taken for
    /// a CRC request (the board's echo of "XMODEM RECEIVE" holds one). On: any XMODEM peer,
    /// the protocol alone: the file goes and comes byte for byte, CRC-16 when the receiver asks
    /// with 'C' (the receiver asks so three times, then falls back to NAK and the checksum),
    /// 1K blocks taken when they come, a refused block or end sent again, and a cancel of
    /// the user's goes at once as a run of CAN bytes.
    bool Plain = false;
    /// Plain send: 1K blocks (STX) when the receiver asked for CRC-16.
    bool OneK = false;
};

/// How a transfer ended.
enum class XmodemResult {
    /// Every block went and EOT was sent, or the file came complete and was saved.
    Done,
    /// The user asked to stop (Ctrl-C): CAN was sent, nothing saved.
    Cancelled,
    /// The board did not answer in time, a block kept failing its checks, or the other side
    /// cancelled: Failure says which.
    TimedOut,
    /// A file dialog was cancelled: the transfer ended quietly.
    DialogCancelled,
    /// The text to send came out empty: nothing was sent after the first CAN.
    NothingToSend,
    /// The file to send could not be read (after the message box).
    ReadFailed,
    /// The received file could not be written (after the message box).
    WriteFailed,
    /// The board sent more than the receiver takes: CAN was sent, nothing saved.
    TooLarge,
    /// The board ended the file (EOT) before a single block came: nothing saved.
    NoData,
};

/// Why a transfer failed, for callers that say more than the screen line.
enum class XmodemFailure {
    None,
    /// The board did not answer in time (or stopped in the middle of the file).
    NoAnswer,
    /// Sending: the board answered a block with NAK.
    BlockRefused,
    /// Sending: the first byte after a block was neither ACK nor NAK (a noisy line).
    BadAnswer,
    /// Receiving: the same block failed its checks too many times in a row.
    BadBlocks,
    /// Receiving: after a bad block the line never went quiet within the transfer timeout.
    LineNeverQuiet,
    /// Receiving: the board sent more than MaxReceiveBytes.
    TooLarge,
    /// Sending: a block found no room to be queued (the board stopped reading).
    NotQueued,
    /// Receiving: the board ended the file before sending a block.
    NoData,
    /// The other side cancelled the transfer (two CAN bytes in a row).
    PeerCancelled,
    /// Sending: the receiver kept refusing the end of the file (EOT).
    EndRefused,
};

/// Progress of a running transfer, for callers that show more than the screen line.
struct XmodemProgress {
    /// Bytes of file sent or received so far.
    int64_t Bytes = 0;
    /// Bytes to send in all; 0 while receiving.
    int64_t Total = 0;
    /// Blocks sent or stored so far.
    int64_t Blocks = 0;
};

/// Milliseconds allowed for a block's answer (sending) or for the data of one block
/// (receiving) at `baudRate`; 3000 when the rate is unknown.
int32_t TransferTimeoutFor(int32_t baudRate);

/// The receiver's verdict on one block.
enum class XmodemBlockCheck { Good, Repeat, Bad };

/// CRC-16 of XMODEM (polynomial 0x1021, starting from 0) over `data`.
uint16_t XmodemCrc16(std::string_view data);

/// Checks a block: number against complement, number against the one expected (or a repeat
/// of the last one stored, when one was), and `check`: the CRC-16 when `crc`, else the
/// arithmetic checksum (one byte).
XmodemBlockCheck CheckXmodemBlock(uint8_t number, uint8_t complement, std::string_view data,
                                  uint16_t check, bool crc, uint8_t expected, bool anyStored);

/// The message shown after a save that had to overwrite the file in place, because no
/// temporary file could be made in its folder.
std::string InPlaceText(const std::string& file);

/// Removes the padding a sender puts after the file: the trailing run of NUL and SUB bytes.
void StripXmodemPadding(std::string& data);

/// What a transfer needs from the rest of the program. The defaults suit a caller with no
/// screen and no dialogs: lines and progress go nowhere, a file question is cancelled (the
/// transfer ends quietly) and messages are dropped.
class XmodemHost {
  public:
    virtual ~XmodemHost() = default;
    /// Writes progress and failure lines into the terminal screen.
    virtual void PutString(std::string_view s) { (void)s; }
    /// The "XModem LOAD" dialog: the file to send, or nothing when cancelled.
    virtual std::optional<std::string> AskLoadFile() { return std::nullopt; }
    /// The "XModem SAVE" dialog: where to save, or nothing when cancelled.
    virtual std::optional<std::string> AskSaveFile() { return std::nullopt; }
    /// A simple message box (file exceptions).
    virtual void ShowMessage(const std::string& text) { (void)text; }
    /// Called after every block.
    virtual void Progress(const XmodemProgress& p) { (void)p; }
};

/// XMODEM with 128-byte blocks and an arithmetic checksum, the board starting it: sends a file
/// the board loads, and receives and saves a file the board sends. Runs on the user-interface
/// thread inside one Timer3 event, reading RxRing and queueing into TxRing through the link;
/// the link's waits keep handling window events. Progress and failures go to the screen.
/// With the plain setting it talks to any XMODEM peer instead (see XmodemSettings).
class XmodemEngine {
  public:
    /// Until a host is set, the defaults of XmodemHost apply.
    explicit XmodemEngine(Link& link, XmodemHost* host = nullptr);
    /// The screen, dialogs and message box of the transfers; null: the defaults. The host
    /// must outlive the engine.
    void SetHost(XmodemHost* host) { host_ = host ? host : &noHost_; }

    /// Set from the link's rate when a transfer starts.
    int32_t TransferTimeout = 3000;
    /// Number of the last block sent or stored.
    uint8_t BlockNumber = 0;
    /// Bad tries of one block, in a row, after which the receiver gives up.
    static constexpr int MaxBadTries = 10;
    /// Before answering a bad or short block with NAK, the receiver waits until the line has
    /// been quiet this long, so what is left of the block is not taken for the next one.
    static constexpr int64_t QuietBeforeNak = 300;
    /// The most a receive stores (the largest file a send takes); past it the receive is
    /// cancelled and nothing is saved.
    int64_t MaxReceiveBytes = MaxTextFileSize;
    /// Why the last transfer failed; None after one that did not fail.
    XmodemFailure Failure = XmodemFailure::None;
    /// Tries of the end of the file (EOT) before the sender gives up.
    static constexpr int MaxEndTries = 5;
    /// The bytes that cancel a plain transfer: a receiver stops on two CAN bytes in a row, and
    /// a few more get through a noisy line.
    static constexpr std::string_view PlainCancel = "\x18\x18\x18\x18\x18\x18\x18\x18";

    /// Board or plain, and 1K blocks; set before a transfer.
    void SetSettings(const XmodemSettings& settings) { settings_ = settings; }
    const XmodemSettings& Settings() const { return settings_; }
    /// The last transfer used CRC-16 (only ever in plain mode).
    bool UsedCrc() const { return crc_; }

    /// A typed Ctrl-C: the running transfer ends at its next block. One typed before a
    /// transfer starts does not count (BeginTransfer clears it).
    void Cancel() { cancel_ = true; }
    /// Ctrl-C was typed since the transfer started.
    bool XmodemCancel() const { return cancel_; }

    /// Timer3's transfer branch, when the watch has a request: clears the request and the
    /// cancel flag, runs the send or the receive, then clears its request flag. Returns how
    /// the transfer ended (Done when there was nothing to do).
    XmodemResult RunRequested(XmodemWatch& watch);

    /// Starts a transfer: clears the cancel flag and works out TransferTimeout.
    void BeginTransfer();
    /// The board receives: purge, CAN and its ACK, the file, "XMODEM RECEIVE\r", the NAK,
    /// the blocks, then EOT (or CAN when cancelled). Each block goes after a purge, and only
    /// the first byte after it counts as its answer. The answer to the EOT is not awaited
    /// (AwaitEndAnswer does that for a caller who wants it). Plain: the file, the receiver's
    /// 'C' or NAK, the blocks (each sent again when refused, MaxBadTries in all), and the
    /// EOT until it is taken.
    XmodemResult SendFile();
    /// After an EOT: ACK, done; NAK, EOT again (MaxEndTries in all, then EndRefused). Silence
    /// counts as taken (every block was), except after the board's NAK. The window does not
    /// wait for the answer at all.
    XmodemResult AwaitEndAnswer();
    /// The receiver answered the last EOT with ACK.
    bool EndConfirmed() const { return endConfirmed_; }
    /// The board sends: purge, NAK, the blocks, EOT, then the save. An EOT before any block
    /// stored is a failure (NoData), not an empty file: nothing is asked and nothing saved.
    /// Plain: 'C' (NAK after three tries), blocks of 128 or 1024 bytes, EOT, then the save of
    /// the bytes as they came, less the SUB bytes that pad the last block.
    XmodemResult ReceiveFile();
    /// The blocks the last receive stored, padding and all.
    const std::string& ReceivedData() const { return received_; }

  private:
    /// What a wait for the other side brought.
    enum class Heard { Byte, Silence, PeerCancel, UserCancel };

    bool Queue(std::string_view s);
    bool Read(uint8_t& b, int64_t ms);
    Heard Hear(uint8_t& b, int64_t ms);
    void Purge();
    int64_t LineMs(int64_t bytes) const;
    bool ReadBlockBody(uint8_t* block, int32_t size, int32_t checkBytes, int64_t limitMs);
    XmodemFailure AwaitBlockAck();
    bool DrainUntilQuiet();
    XmodemResult SaveReceived(std::string& data);
    XmodemResult Save(const std::string& data);
    XmodemResult SendPlain();
    XmodemResult ReceivePlain();
    XmodemResult CancelPlain();
    XmodemResult PlainFailed(XmodemFailure why);

    Link& link_;
    XmodemSettings settings_;
    bool cancel_ = false;
    bool crc_ = false;
    bool endConfirmed_ = false;
    /// A byte read while looking for a second CAN, to be read again.
    std::optional<uint8_t> pending_;
    XmodemHost noHost_;
    XmodemHost* host_;
    std::string received_;
};

}  // namespace plotwyn
