/*
 * Checks the text clean-up done before text goes to the board, the test for plain text, and the
 * joining of lines read from a file. The clean-up cases run from a table of inputs and expected
 * outputs, each on a fresh copy because PrepareText edits its argument in place. Only the
 * file-reading test touches the disk, in a folder named after the process id.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "transfer/TextPrep.h"

using namespace plotwyn;
namespace fs = std::filesystem;

namespace {

// Bit 7 is cleared before line ends are found: 8D 8A turns into 0D 0A and so gives one CR, not
// two. Control bytes go before blanks are trimmed, so the space in "A \x01\r" still counts as
// trailing.
TEST(PrepareTextTest, CleansTextForTheBoard) {
    const struct {
        const char* name;
        std::string in;
        bool keepCtrlZ;
        std::string out;
    } cases[] = {
        {"CR LF and LF become CR", "A\r\nB\nC\rD", false, "A\rB\rC\rD\r"},
        {"blanks before line ends", "10 X  \r\n20 Y \t \n", false, "10 X\r20 Y \t\r"},
        {"blank lines and spaces at the end", "A\r\n\r\n  \r\n   ", false, "A\r"},
        {"bit 7 cleared", "\xC1\xE2\r\n", false, "Ab\r"},
        {"a CR LF made by bit 7",
         "A\x8D\x8A"
         "B",
         false, "A\rB\r"},
        {"control bytes dropped, TAB kept", "A\x01\tB\x1b[1m\x7f", false, "A\tB[1m\x7f\r"},
        {"byte 26 dropped for a transfer", "A\x1a", false, "A\r"},
        {"byte 26 kept for a paste, no CR after it", "A\r\n\x1a", true, "A\r\x1a"},
        {"a space before a dropped control byte", "A \x01\r", false, "A\r"},
        {"nothing left", "\r\n \x02 \n", false, ""},
        {"a TAB is no blank", "\r\n\t\x02 \n", false, "\r\t\r"},
        {"empty", "", false, ""},
    };
    for (const auto& c : cases) {
        std::string t = c.in;
        PrepareText(t, c.keepCtrlZ, false);
        EXPECT_EQ(t, c.out) << c.name;
    }
}

TEST(PrepareTextTest, PadsToWholeBlocks) {
    // The added CR counts towards the block: 127 letters make exactly 128 bytes and need no
    // padding, while 128 letters make 129 and fill up to 256.
    const std::pair<size_t, size_t> cases[] = {{1, 128}, {127, 128}, {128, 256}, {199, 256}};
    for (auto [letters, padded] : cases) {
        std::string t(letters, 'x');  // a CR is added: letters + 1 bytes
        PrepareText(t, false, true);
        ASSERT_EQ(t.size(), padded) << letters;
        EXPECT_EQ(t[letters], '\r');
        EXPECT_EQ(t.find_first_not_of('\0', letters + 1), std::string::npos);
    }
    // Text that cleans away to nothing stays at zero bytes; padding adds no block of NULs.
    std::string empty = "\n\n";
    PrepareText(empty, false, true);
    EXPECT_EQ(empty, "");
}

TEST(PrepareTextTest, IsLinearOnAMegabyteOfBlankLines) {
    // A quadratic clean-up would take minutes here; the whole text goes, line by line.
    std::string t;
    for (int i = 0; i < 1 << 18; ++i) t += "  \r\n";
    PrepareText(t, false, false);
    EXPECT_EQ(t, "");
}

TEST(IsPlainTextTest, ControlBytesMakeATextNotPlain) {
    EXPECT_TRUE(IsPlainText("PRINT 1"));
    // The explicit length keeps the bytes after the NUL, where a plain C string would end.
    EXPECT_TRUE(IsPlainText(std::string("a\0b\x7f\xe9", 5)));  // NUL and DEL do not count
    EXPECT_FALSE(IsPlainText("PRINT 1\r\n"));
    EXPECT_FALSE(IsPlainText("a\tb"));
    EXPECT_FALSE(IsPlainText("\x8d"));  // CR once bit 7 is cleared
}

TEST(ReadTextLinesTest, JoinsLinesWithLineFeeds) {
    const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                         {"A", "A\n"},
                                                         {"A\r\nB\rC\n", "A\nB\nC\n"},
                                                         {"A\n\r\n", "A\n\n"},
                                                         {"\r\r", "\n\n"}};
    for (const auto& [raw, joined] : cases) EXPECT_EQ(JoinTextLines(raw), joined) << raw;

    const fs::path dir = fs::temp_directory_path() / ("textprep-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read.
    std::ofstream(dir / "t.txt", std::ios::binary) << "10 A\r\n20 B";
    std::string text = "stale";
    EXPECT_EQ(ReadTextLines((dir / "t.txt").string(), text), TextReadResult::Ok);
    EXPECT_EQ(text, "10 A\n20 B\n");
    EXPECT_EQ(ReadTextLines(dir.string(), text), TextReadResult::Ok);  // a folder reads empty
    EXPECT_EQ(text, "");
    // Refilled because the folder read left it empty; a failed read must clear old text too.
    text = "stale";
    EXPECT_EQ(ReadTextLines((dir / "gone").string(), text), TextReadResult::Failed);
    EXPECT_EQ(text, "");
    fs::remove_all(dir);
}

}  // namespace
