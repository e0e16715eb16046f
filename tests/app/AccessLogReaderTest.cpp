#include "engine/AccessLogReader.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// text as one gzip member.
std::string Gzipped(const std::string& text) {
    z_stream stream{};
    EXPECT_EQ(
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY),
        Z_OK);
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

struct Read {
    std::vector<std::string> lines;
    std::size_t overlong = 0;
    std::string error;
};

Read ReadAllLines(const fs::path& path) {
    CAccessLogReader reader;
    const Result<> opened = reader.Open(path.string());
    EXPECT_TRUE(opened) << opened.Reason();
    Read read;
    std::string_view line;
    while (reader.NextLine(line))
        read.lines.emplace_back(line);
    read.overlong = reader.OverlongLines();
    read.error = reader.Error();
    return read;
}

struct FileCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    std::size_t overlong;
    bool error;
};

class AccessLogReaderTest : public testing::TestWithParam<FileCase> {
protected:
    TempHome home;
};

TEST_P(AccessLogReaderTest, GivesEachLine) {
    const fs::path path = home.root() / "access.log";
    WriteBytes(path, GetParam().bytes);
    const Read read = ReadAllLines(path);
    EXPECT_EQ(read.lines, GetParam().lines);
    EXPECT_EQ(read.overlong, GetParam().overlong);
    EXPECT_EQ(!read.error.empty(), GetParam().error) << read.error;
}

const std::string kLong(CAccessLogReader::kBufferBytes + 10, 'x');
const std::string kBufferFull(CAccessLogReader::kBufferBytes - 1, 'y');

INSTANTIATE_TEST_SUITE_P(
    Files, AccessLogReaderTest,
    testing::Values(
        FileCase{"plain", "a\nb\n", {"a", "b"}, 0, false},
        FileCase{"last_line_without_feed", "a\nb", {"a", "b"}, 0, false},
        FileCase{"empty_lines_kept", "a\n\nb\n", {"a", "", "b"}, 0, false},
        FileCase{"empty_file", "", {}, 0, false},
        FileCase{"gzip", Gzipped("a\nb\n"), {"a", "b"}, 0, false},
        // What "cat access.log.2.gz access.log.1.gz" makes.
        FileCase{"concatenated_gzip_members",
                 Gzipped("a\nb") + Gzipped("\nc\n"),
                 {"a", "b", "c"},
                 0,
                 false},
        // A log being compressed while it was copied: its trailer missing.
        FileCase{"gzip_cut_short",
                 Gzipped("a\nb\n").substr(0, Gzipped("a\nb\n").size() - 4),
                 {"a", "b"},
                 0,
                 true},
        FileCase{"line_longer_than_the_buffer", "a\n" + kLong + "\nb\n", {"a", "b"}, 1, false},
        FileCase{"long_last_line_without_feed", "a\n" + kLong, {"a"}, 1, false},
        FileCase{"line_that_just_fits", kBufferFull + "\nb\n", {kBufferFull, "b"}, 0, false},
        FileCase{"line_across_reads",
                 std::string(700000, 'p') + "\n" + std::string(700000, 'q') + "\n",
                 {std::string(700000, 'p'), std::string(700000, 'q')},
                 0,
                 false}),
    [](const testing::TestParamInfo<FileCase>& row) { return std::string(row.param.name); });

TEST(AccessLogReader, AMissingFileIsRefused) {
    CAccessLogReader reader;
    const Result<> opened = reader.Open("/nonexistent/access.log");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.Reason(), "No such file or directory");
}

} // namespace
