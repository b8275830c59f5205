// File streams: name resolution, gzip streams (headers, large data, broken
// data), lines, seeks, whole-file reads, renames and temporary writes.
#include "files_fixture.h"

#include "core/alloc.h"
#include "core/limits.h"

#include <cstring>

namespace files_test {
namespace {

using FileStreamTest = FilesTest;

// Counts only the direct entries of the folder, not those in subfolders. A link to a regular file
// counts too, because the check follows links. The folder must exist, or the iterator throws. The
// write tests use the count to see whether a temporary file is present or left behind.
int regular_files_in(const fs::path& dir)
{
    int files = 0;
    for (const auto& item : fs::directory_iterator(dir))
        files += item.is_regular_file();
    return files;
}

// A gzip file of the text whose deflate data breaks half way: an empty stored
// block is flushed there and its length check spoiled, which inflate reports.
std::string gzip_with_bad_stored_block(const std::string& text)
{
    z_stream z{};
    // Negative window bits give raw deflate data, so zlib writes no header of its own and the ten
    // bytes put in front at the end are the only one.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // Neither deflate call is repeated in a loop, so the buffer must hold everything at once. The
    // 64 spare bytes leave room for the extra block that the flush in the middle adds.
    std::string out(deflateBound(&z, uLong(text.size())) + 64, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size() / 2);
    deflate(&z, Z_FULL_FLUSH); // ends with the stored block's 00 00 ff ff
    // The flush ends on a byte boundary, so the last four bytes written so far are the empty
    // block's length and its complement. This has to be taken before the second deflate call moves
    // total_out on.
    size_t marker = z.total_out - 4;
    z.avail_in = uInt(text.size() - text.size() / 2);
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    // Confirms that the marker really is where the offset says before it is spoiled. The explicit
    // length of 4 is needed, since a plain C string would end at the first zero byte.
    EXPECT_EQ(out.substr(marker), std::string("\0\0\xff\xff", 4) + out.substr(marker + 4));
    // A stored block holds its length and then the inverted length. Here the length is 00 00, so
    // the inverse must be ff ff; with fe ff the two no longer agree, and inflate stops after
    // giving out the first half of the text.
    out[marker + 2] = char(0xfe);
    // No checksum or size trailer follows the data, because inflate fails at the spoiled block
    // long before it would get there.
    return std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) + out;
}

// The order of the directories counts for more than the form of the file: the compressed variant
// in the first directory wins although the second one holds an exact match.
TEST_F(FileStreamTest, TheHomeFoldersGzipBeatsThePlainFileOfTheNextDirectory)
{
    get_search_dir(0);
    write_file(home / "config.gz", gzip("from the home gzip"));
    write_file(data / "config", "from the data folder");
    EXPECT_EQ(slurp("@config"), "from the home gzip");
}

// Without "@" no search directory is consulted, so "config" means a file in the working directory.
// The test therefore relies on being run where no such file exists.
TEST_F(FileStreamTest, ANameWithoutAtIsUsedUnchanged)
{
    get_search_dir(0);
    write_file(home / "config", "x");
    get_file_list();
    EXPECT_EQ(file_open("config", "rb"), nullptr);
    EXPECT_EQ(slurp((home / "config").native()), "x");
}

// The suffix is added to the whole name, giving terrain.hf.gz, and does not replace the existing
// extension.
TEST_F(FileStreamTest, APlainPathFallsBackToItsGzipVariant)
{
    write_file(root / "terrain.hf.gz", gzip("heights"));
    EXPECT_EQ(slurp((root / "terrain.hf").native()), "heights");
}

// On Linux a plain fopen for reading succeeds on a folder, so the null has to come from a check of
// the file type. A bare "@" leaves an empty name, which must not open a search directory itself.
TEST_F(FileStreamTest, DataNamesOpenOnlyRegularFiles)
{
    fs::create_directories(data / "folder");
    EXPECT_EQ(file_open("@folder", "rb"), nullptr);
    EXPECT_EQ(file_open("@", "rb"), nullptr);
}

TEST_F(FileStreamTest, ANameTooLongForTheLayerIsRefusedNotCut)
{
    // The cut path would name a real file; the open must not reach it.
    std::string dir = get_search_dir(0);
    std::string a(200, 'a'), b(200, 'b');
    // This makes 200 + 1 + 200 + 1 + 400 = 802 characters. The two folder names stay below the
    // usual limit of 255 for one entry, so they can really be created on disk.
    std::string rest = a + "/" + b + "/" + std::string(400, 'c');
    std::string cut = (dir + rest).substr(0, kMaxDataPath);
    write_file(cut, "the wrong file");
    EXPECT_EQ(file_open(("@" + rest).c_str(), "rb"), nullptr);
    EXPECT_EQ(file_open(("@" + rest).c_str(), "wb"), nullptr);
    // The unchanged text shows that the refused "wb" open did not truncate the file at the cut
    // path either.
    EXPECT_EQ(slurp(cut), "the wrong file");
    EXPECT_NE(log_text().find("File name too long: @aaa"), std::string::npos);
}

TEST_F(FileStreamTest, ADirectoryWhosePathWouldBeTooLongIsPassedOver)
{
    // A deep home folder: the name fits the next directory only.
    fs::path deep = root / std::string(200, 'd') / std::string(200, 'e');
    setenv("XDG_DATA_HOME", deep.c_str(), 1);
    // The reset comes after the variable is changed, in the same order as in SetUp, so nothing
    // found under the earlier home folder is used below.
    file_index_reset();
    std::string name = std::string(100, 'n');
    // These two checks guard the premise: the name overflows in the first directory and fits in
    // the second. If the limit or the temporary folder's length changes, the test stops here
    // instead of passing without exercising the skip.
    ASSERT_GT(std::string(get_search_dir(0)).size() + name.size(), size_t(kMaxDataPath));
    ASSERT_LT(std::string(get_search_dir(1)).size() + name.size(), size_t(kMaxDataPath));
    write_file(data / name, "in the data folder");
    EXPECT_EQ(slurp("@" + name), "in the data folder");
    file_stream* stream = file_open(("@" + name + "_new").c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    file_puts(stream, "written");
    EXPECT_EQ(file_close(stream), 0);
    EXPECT_EQ(slurp((data / (name + "_new")).native()), "written");
    // Skipping a directory is silent. The message is for a name that fits nowhere, as in the test
    // before.
    EXPECT_EQ(log_text().find("File name too long"), std::string::npos);
}

TEST_F(FileStreamTest, GzipHeaderFieldsAreSkipped)
{
    std::string text = "the same text\nwhatever the header holds\n";
    // The bits are 2 for a header checksum, 4 for an extra field, 8 for a name and 16 for a
    // comment. The last value, 30, sets all four, and gzip() then lays them out as extra, name,
    // comment, checksum. The checksum it writes is a fixed pair of bytes, not a computed value, so
    // a successful read means the field is skipped without being verified.
    for (int flags : {0, 8, 16, 8 | 16, 4, 2, 2 | 4 | 8 | 16}) {
        gzip_options options;
        options.flags = flags;
        std::string packed = gzip(text, options);
        file_stream* stream = file_open_bytes(packed.data(), packed.size(), 1);
        ASSERT_NE(stream, nullptr) << flags;
        EXPECT_EQ(read_rest(stream), text) << flags;
        EXPECT_EQ(file_error(stream), 0);
        file_close(stream);
    }
}

TEST_F(FileStreamTest, BadGzipHeadersFailTheOpen)
{
    const std::string text = "x";
    std::vector<std::pair<const char*, std::string>> cases;
    for (int reserved : {0x20, 0x40, 0x80}) {
        gzip_options options;
        options.flags = reserved;
        cases.push_back({"reserved flag", gzip(text, options)});
    }
    std::string wrong_method = gzip(text);
    wrong_method[2] = 7;
    cases.push_back({"method", wrong_method});
    cases.push_back({"magic", "PK\x03\x04 not gzip at all"});
    cases.push_back({"three bytes", "\x1f\x8b\x08"});
    cases.push_back({"empty", ""});
    gzip_options extra;
    extra.flags = 4;
    extra.extra = std::string(100, 'e');
    // The header takes 10 bytes, the field's length 2 and the field itself 100. Cutting at 40
    // leaves 28 of the 100 promised bytes, so the skip runs out of input.
    cases.push_back({"extra field cut", gzip(text, extra).substr(0, 40)});
    gzip_options crc;
    crc.flags = 2 | 8;
    cases.push_back({"header crc cut", gzip(text, crc).substr(0, 14)});
    for (const auto& [label, bytes] : cases) {
        file_stream* stream = file_open_bytes(bytes.data(), bytes.size(), 1);
        EXPECT_EQ(stream, nullptr) << label;
        if (stream)
            file_close(stream);
    }
    // The same failure through a name: the lookup finds bad.gz, but its header has the reserved
    // flag 0x20, so the open gives null and not the packed bytes as plain text.
    write_file(data / "bad.gz", cases[0].second);
    EXPECT_EQ(file_open("@bad", "rb"), nullptr);
}

TEST_F(FileStreamTest, LargeGzipDataReadsWholeThroughMixedReads)
{
    std::string text = noise(300000);
    std::string packed = gzip(text);
    // Guards the premise: unless the packed data is larger than 49152 bytes, the reads below would
    // not have to refill the input several times.
    ASSERT_GT(packed.size(), size_t(3 * 16384)); // several input blocks
    write_file(data / "big.gz", packed);
    file_stream* stream = file_open("@big", "rb");
    ASSERT_NE(stream, nullptr);
    std::string got;
    for (int i = 0; i < 3000; ++i)
        got += char(file_getc(stream));
    // The loop took bytes 0 to 2999, so the next one is text[3000]. A peek must not consume it:
    // read_rest has to deliver it again, or the comparison with the whole text fails.
    EXPECT_EQ(file_peek(stream), text[3000]);
    got += read_rest(stream);
    EXPECT_EQ(got, text);
    EXPECT_EQ(file_getc(stream), -1);
    EXPECT_EQ(file_error(stream), 0);
    // Zero means refused, since file_seek returns 1 on success. Gzip data cannot even be rewound
    // to its start, so a caller that wants to read it again has to open it again.
    EXPECT_EQ(file_seek(stream, 0), 0);
    file_close(stream);
}

TEST_F(FileStreamTest, TruncatedOrCorruptGzipEndsTheStreamWithAnError)
{
    std::string text = noise(100000);
    std::string packed = gzip(text);
    struct broken {
        std::string label, bytes;
        bool prefix; // what came out is a prefix of the text
    };
    std::vector<broken> cases;
    // Cutting at 12 leaves two deflate bytes after the ten-byte header. The last cut removes the
    // 8-byte trailer and 20 bytes more, so deflate data is lost too; without the trailer alone the
    // whole text could still come out, and the check that it differs would fail.
    for (size_t cut : {size_t(12), size_t(200), packed.size() / 2, packed.size() - 8 - 20})
        cases.push_back({"cut at " + std::to_string(cut), packed.substr(0, cut), true});
    cases.push_back({"corrupt in the middle", gzip_with_bad_stored_block(text), true});
    std::string bad_block = packed;
    bad_block[10] = char(0xff); // the first block header: the reserved block type
    cases.push_back({"bad block type", bad_block, true});
    for (const broken& c : cases) {
        file_stream* stream = file_open_bytes(c.bytes.data(), c.bytes.size(), 1);
        // The header is intact in each case, so the open succeeds. The damage shows only while
        // reading, which is why a reader has to ask file_error after the last byte: the end of the
        // data alone looks like a normal end.
        ASSERT_NE(stream, nullptr) << c.label;
        std::string got = read_rest(stream);
        EXPECT_NE(got, text) << c.label;
        if (c.prefix) {
            EXPECT_EQ(got, text.substr(0, got.size())) << c.label;
        }
        EXPECT_EQ(file_error(stream), 1) << c.label;
        // Later reads end at once too.
        EXPECT_EQ(file_getc(stream), -1) << c.label;
        char line[8];
        EXPECT_EQ(file_read_line(stream, line, sizeof line), nullptr) << c.label;
        file_close(stream);
    }
    EXPECT_NE(log_text().find("is corrupt or cut short"), std::string::npos);
}

TEST_F(FileStreamTest, ACorruptGzipFileIsNotReturnedAsText)
{
    std::string packed = gzip(noise(50000));
    write_file(data / "script.js.gz", packed.substr(0, packed.size() / 2));
    // The first half would unpack without trouble, yet the result is null and not a shortened
    // text, so a caller cannot mistake half a script for the whole.
    EXPECT_EQ(file_to_string("@script.js"), nullptr);
    EXPECT_NE(log_text().find("could not be read whole"), std::string::npos);
}

TEST_F(FileStreamTest, ReadLineIsCutToTheCapacity)
{
    std::string text = "abcdef\nlast";
    file_stream* stream = file_open_bytes(text.data(), text.size(), 0);
    // The capacity includes the terminating zero, so a call returns at most three characters. The
    // rest of a long line is kept for the next call: "abcdef\n" comes as "abc", "def" and then the
    // newline alone. A piece without a newline is therefore either part of a longer line or the
    // end of the data.
    char line[4];
    EXPECT_STREQ(file_read_line(stream, line, 4), "abc");
    EXPECT_STREQ(file_read_line(stream, line, 4), "def");
    EXPECT_STREQ(file_read_line(stream, line, 4), "\n");
    EXPECT_STREQ(file_read_line(stream, line, 4), "las");
    EXPECT_STREQ(file_read_line(stream, line, 4), "t");
    EXPECT_EQ(file_read_line(stream, line, 4), nullptr);
    file_close(stream);
}

// A caller that wants bare text has to strip both "\r" and "\n" itself. A last line without a
// newline is returned as it stands.
TEST_F(FileStreamTest, ReadLineKeepsCarriageReturnsAndItsNewline)
{
    std::string text = "dos\r\nnext";
    file_stream* stream = file_open_bytes(text.data(), text.size(), 0);
    char line[64];
    EXPECT_STREQ(file_read_line(stream, line, sizeof line), "dos\r\n");
    EXPECT_STREQ(file_read_line(stream, line, sizeof line), "next");
    file_close(stream);
}

TEST_F(FileStreamTest, WholeFileUpToTheLimitAndRefusedBeyondIt)
{
    // The limit counts the file's bytes without the terminating zero: exactly kMaxFileToString
    // bytes are accepted, one more is refused.
    std::string text(size_t(kMaxFileToString), 'q');
    write_file(data / "fits", text);
    char* whole = file_to_string("@fits");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(strlen(whole), text.size());
    // The returned buffer belongs to the caller and is released with checked_free.
    checked_free(whole);
    text += 'q';
    write_file(data / "too-long", text);
    EXPECT_EQ(file_to_string("@too-long"), nullptr);
    EXPECT_NE(log_text().find("File @too-long too long for file_to_string\n"), std::string::npos);
    EXPECT_EQ(file_to_string("@missing"), nullptr);
}

// The buffer grows while the file is read: sizes around its steps come back
// whole, byte for byte.
TEST_F(FileStreamTest, WholeFileAcrossTheBuffersGrowthSteps)
{
    // The sizes lie just below, on and just above multiples of 4096; the last is 12293. An empty
    // file must give an empty string, not null, because null means failure.
    for (size_t size : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(8192),
                        size_t(3 * 4096 + 5)}) {
        SCOPED_TRACE(size);
        std::string text(size, ' ');
        for (size_t i = 0; i < size; ++i)
            text[i] = char('a' + i % 26);
        write_file(data / "grown", text);
        char* whole = file_to_string("@grown");
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(std::string(whole), text);
        checked_free(whole);
    }
}

TEST_F(FileStreamTest, RenameReplacesTheTargetAndAFailedRenameKeepsIt)
{
    get_search_dir(0);
    write_file(home / "demos/default.tqdemo", "newest");
    write_file(home / "demos/default00.tqdemo", "older");
    EXPECT_EQ(file_rename("@demos/default.tqdemo", "@demos/default00.tqdemo"), 1);
    EXPECT_EQ(slurp("@demos/default00.tqdemo"), "newest");
    EXPECT_FALSE(fs::exists(home / "demos/default.tqdemo"));
    // The source is gone now: the rename fails and the target is untouched.
    EXPECT_EQ(file_rename("@demos/default.tqdemo", "@demos/default00.tqdemo"), 0);
    EXPECT_EQ(slurp("@demos/default00.tqdemo"), "newest");
    // A target that cannot be replaced (a folder) keeps both.
    fs::create_directories(home / "demos/folder/inside");
    write_file(home / "demos/a", "a");
    // The system refuses to rename a file onto a folder. The result is 0, and the source must
    // still be there, so a failed rename loses nothing.
    EXPECT_EQ(file_rename("@demos/a", "@demos/folder"), 0);
    EXPECT_EQ(slurp("@demos/a"), "a");
    EXPECT_TRUE(fs::is_directory(home / "demos/folder/inside"));
}

TEST_F(FileStreamTest, RenameUsesPlainPathsUnchanged)
{
    write_file(root / "one", "1");
    EXPECT_EQ(file_rename((root / "one").c_str(), (root / "two").c_str()), 1);
    EXPECT_EQ(slurp((root / "two").native()), "1");
}

TEST_F(FileStreamTest, DataFileWritesReplaceTheOldFileOnlyAtTheClose)
{
    get_search_dir(0);
    write_file(home / "config", "old settings");
    file_stream* stream = file_open("@config", "wb");
    ASSERT_NE(stream, nullptr);
    file_printf(stream, "width=%d\n", 1280);
    // The flush moves the buffered text only as far as the temporary file. Readers of the real
    // name keep seeing the old contents until the close.
    file_flush(stream);
    EXPECT_EQ(slurp((home / "config").native()), "old settings");
    EXPECT_EQ(regular_files_in(home), 2); // the old file and the temporary one beside it
    // The close is the step that puts the new file in place, so its result is what tells whether
    // the write took effect.
    EXPECT_EQ(file_close(stream), 0);
    EXPECT_EQ(slurp((home / "config").native()), "width=1280\n");
    EXPECT_EQ(regular_files_in(home), 1);
}

TEST_F(FileStreamTest, AWriteThatCannotBePutInPlaceKeepsTheOldOneAndLeavesNoTemporary)
{
    get_search_dir(0);
    fs::create_directories(home);
    file_stream* stream = file_open("@results.txt", "wb");
    ASSERT_NE(stream, nullptr);
    file_puts(stream, "new results");
    // A folder that takes the name while the file is being written.
    fs::create_directories(home / "results.txt/old");
    // The folder appears after the open has already chosen the home folder, so there is no second
    // choice: replacing the name fails, the close returns EOF and the temporary file is removed.
    EXPECT_EQ(file_close(stream), EOF);
    EXPECT_TRUE(fs::is_directory(home / "results.txt/old"));
    EXPECT_EQ(regular_files_in(home), 0);
    EXPECT_NE(log_text().find("Can't write " + (home / "results.txt").native()), std::string::npos);
}

TEST_F(FileStreamTest, AFolderWhereTheFileShouldBeSendsTheWriteToTheNextDirectory)
{
    get_search_dir(0);
    fs::create_directories(home / "results.txt/old");
    // Here the folder is in the way before the open, and that is when the directory is chosen. The
    // write can still move on to the next one, unlike in the test before.
    file_stream* stream = file_open("@results.txt", "wb");
    ASSERT_NE(stream, nullptr);
    file_puts(stream, "new results");
    EXPECT_EQ(file_close(stream), 0);
    EXPECT_TRUE(fs::is_directory(home / "results.txt/old"));
    EXPECT_EQ(slurp((data / "results.txt").native()), "new results");
}

// A user file goes to the home folder or nowhere: a folder in its place
// fails the open instead of sending the file to the next directory, and a
// write that cannot be put in place keeps the old file.
TEST_F(FileStreamTest, AUserFileIsWrittenInTheHomeFolderOrNotAtAll)
{
    get_search_dir(0);
    fs::create_directories(home / "results.txt/old");
    EXPECT_EQ(file_open_home("@results.txt", "wb"), nullptr);
    EXPECT_FALSE(fs::exists(data / "results.txt"));
    // Only "@" names and writes.
    EXPECT_EQ(file_open_home((home / "plain").c_str(), "wb"), nullptr);
    EXPECT_EQ(file_open_home("@config", "rb"), nullptr);

    write_file(home / "config", "old settings");
    file_stream* stream = file_open_home("@config", "wb");
    ASSERT_NE(stream, nullptr);
    file_puts(stream, "new settings");
    fs::remove(home / "config");
    fs::create_directories(home / "config/in_the_way");
    // The result is the reverse of file_close: user_file_close returns 1 for success and 0 for
    // failure. It also logs the name without its "@", where file_close logs the full path.
    EXPECT_EQ(user_file_close(stream, "@config"), 0);
    EXPECT_NE(log_text().find("Can't write config"), std::string::npos) << log_text();
    EXPECT_TRUE(fs::is_directory(home / "config/in_the_way"));
    // A failed close must not fall back to the second directory either.
    EXPECT_FALSE(fs::exists(data / "config"));

    // The folder left from the failed write has to go first, or write_file could not create a file
    // of that name.
    fs::remove_all(home / "config");
    write_file(home / "config", "old settings");
    stream = user_file_open("@config", "wb");
    ASSERT_NE(stream, nullptr);
    file_puts(stream, "new settings");
    EXPECT_EQ(slurp((home / "config").native()), "old settings");
    EXPECT_EQ(user_file_close(stream, "@config"), 1);
    EXPECT_EQ(slurp((home / "config").native()), "new settings");
}

TEST_F(FileStreamTest, ALinkedHomeFileIsWrittenThroughToItsTarget)
{
    get_search_dir(0);
    fs::create_directories(home);
    fs::path kept = root / "elsewhere" / "config";
    write_file(kept, "old settings");
    // A relative link counts from the folder that holds it, not from the working directory. The
    // home folder is two levels below root, so "../../elsewhere/config" leads to
    // root/elsewhere/config.
    fs::create_symlink("../../elsewhere/config", home / "config"); // relative, as users make them
    file_stream* stream = file_open("@config", "wb");
    ASSERT_NE(stream, nullptr);
    file_puts(stream, "new settings");
    EXPECT_EQ(regular_files_in(kept.parent_path()), 2); // the temporary file sits beside the target
    EXPECT_EQ(file_close(stream), 0);
    // Renaming over the link itself would turn it into a regular file and leave the old settings
    // at the target, so the link has to be resolved before the replacement.
    EXPECT_TRUE(fs::is_symlink(home / "config"));
    EXPECT_EQ(slurp(kept.native()), "new settings");
    EXPECT_EQ(regular_files_in(kept.parent_path()), 1);

    // A link to a file not there yet makes that file.
    fs::create_symlink(root / "elsewhere" / "later", home / "later");
    stream = file_open("@later", "wb");
    ASSERT_NE(stream, nullptr);
    file_puts(stream, "made");
    EXPECT_EQ(file_close(stream), 0);
    EXPECT_TRUE(fs::is_symlink(home / "later"));
    EXPECT_EQ(slurp((root / "elsewhere" / "later").native()), "made");
}

TEST_F(FileStreamTest, TheNewFileKeepsTheOldOnesPermissions)
{
    get_search_dir(0);
    write_file(home / "secret", "old");
    // Owner-only access differs from what a new file gets under a common umask. If the temporary
    // file were renamed into place with default permissions, a private file would become readable
    // by others.
    fs::permissions(home / "secret", fs::perms::owner_read | fs::perms::owner_write);
    file_stream* stream = file_open("@secret", "wb");
    ASSERT_NE(stream, nullptr);
    file_puts(stream, "new");
    EXPECT_EQ(file_close(stream), 0);
    EXPECT_EQ(fs::status(home / "secret").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(slurp((home / "secret").native()), "new");
}

TEST_F(FileStreamTest, AWriteOfANameAtTheFolderEntryLimitStillWorks)
{
    get_search_dir(0);
    // The usual limit for one folder entry is 255 bytes. A temporary name made by adding a suffix
    // to a leaf of 255 characters would exceed it, so the name cannot be built that way for long
    // leaves.
    for (size_t length : {200u, 240u, 255u}) {
        std::string leaf(length, 'n');
        file_stream* stream = file_open(("@" + leaf).c_str(), "wb");
        ASSERT_NE(stream, nullptr) << length;
        file_puts(stream, "long");
        EXPECT_EQ(file_close(stream), 0) << length;
        EXPECT_EQ(slurp((home / leaf).native()), "long") << length;
    }
    // One file for each length, so no temporary file is left.
    EXPECT_EQ(regular_files_in(home), 3);
}

TEST_F(FileStreamTest, ATildeReadOfADataNameBacksTheFileUpAndOpensIt)
{
    get_search_dir(0);
    write_file(home / "setup", "kept");
    // The "~" in the mode asks for a backup before the open. The copy gets the name plus ".~1~"
    // and the original stays readable under its own name. A missing file gives null and leaves no
    // backup.
    file_stream* stream = file_open("@setup", "~rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(read_rest(stream), "kept");
    file_close(stream);
    EXPECT_EQ(slurp((home / "setup.~1~").native()), "kept");
    EXPECT_EQ(file_open("@missing", "~rb"), nullptr);
    EXPECT_FALSE(fs::exists(home / "missing.~1~"));
}

TEST_F(FileStreamTest, WritesToMemoryAreThereAfterTheClose)
{
    char* data = nullptr;
    size_t size = 0;
    file_stream* stream = file_open_memory_output(&data, &size);
    ASSERT_NE(stream, nullptr);
    file_printf(stream, "[%f %d] ", 1.5, 7);
    file_puts(stream, "name\n");
    // The pointer and size are read only after the close, when the output is complete.
    EXPECT_EQ(file_close(stream), 0);
    EXPECT_EQ(std::string(data, size), "[1.500000 7] name\n");
    // The buffer passes to the caller and is released with plain free, unlike the result of
    // file_to_string, which needs checked_free.
    free(data);
}

TEST_F(FileStreamTest, AWrittenDemoCanRewriteItsHeaderBeforeTheClose)
{
    // No demos folder exists in either search directory at this point, so the open has to create
    // it.
    file_stream* stream = file_open("@demos/default.tqdemo", "wb");
    ASSERT_NE(stream, nullptr);
    file_printf(stream, "TQ06 %d %d %d %4d\n", 2, 600, 3, 9999);
    file_puts(stream, "body");
    EXPECT_EQ(file_seek(stream, 0), 1);
    // The padded %4d keeps both headers at 18 bytes: "9999" and " 128" are equally wide. With a
    // plain %d the new header would be 17 bytes, and the old newline would remain as an empty line
    // before the body.
    file_printf(stream, "TQ06 %d %d %d %4d\n", 2, 600, 3, 128);
    EXPECT_EQ(file_close(stream), 0);
    EXPECT_EQ(slurp("@demos/default.tqdemo"), "TQ06 2 600 3  128\nbody");
}

TEST_F(FileStreamTest, WritesReportTheirResults)
{
    file_stream* stream = file_open((root / "w").c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    // The result is 1 for success, not the byte written as with putc. Below, file_write gives the
    // number of bytes, and file_printf the number of characters, 4 for "1.50".
    EXPECT_EQ(file_putc(stream, 'a'), 1);
    EXPECT_GE(file_puts(stream, "bc"), 0);
    EXPECT_EQ(file_write(stream, "de", 2), 2u);
    EXPECT_EQ(file_printf(stream, "%.2f", 1.5), 4);
    EXPECT_EQ(file_flush(stream), 0);
    EXPECT_EQ(file_close(stream), 0);
    EXPECT_EQ(slurp((root / "w").native()), "abcde1.50");
}

TEST_F(FileStreamTest, SeekIsRefusedPastTheEndOfASourceWithALimit)
{
    std::string text = "0123456789";
    file_stream* stream = file_open_bytes(text.data(), text.size(), 0);
    // Offsets run from 0 to 9 for ten bytes. Seeking to 10, just behind the last byte, is refused,
    // although fseek on a file would allow it.
    EXPECT_EQ(file_seek(stream, 10), 0);
    EXPECT_EQ(file_seek(stream, -1), 0);
    // A refused seek leaves the position alone, so the first byte is still next. This peek also
    // leaves a byte pushed back, which the following seek has to discard; otherwise the read after
    // it would return '0'.
    EXPECT_EQ(file_peek(stream), '0');
    EXPECT_EQ(file_seek(stream, 9), 1);
    EXPECT_EQ(file_getc(stream), '9'); // the pushed-back byte was dropped
    EXPECT_EQ(file_getc(stream), -1);
    file_close(stream);
}

} // namespace
} // namespace files_test
