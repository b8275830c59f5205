// The file index: listing, archives (well-formed and broken), precedence,
// case-insensitive lookup, link loops and entry texts.
#include "files_fixture.h"

#include <cstring>

namespace files_test {
namespace {

using FileIndexTest = FilesTest;

// Calling get_file_list is also what builds the index. The list ends with a null pointer, and the
// names are copied into strings, so the result does not depend on the index staying alive.
std::vector<std::string> unique_names()
{
    std::vector<std::string> names;
    for (const char* const* p = get_file_list(); *p; ++p)
        names.push_back(*p);
    return names;
}

// file_index_find returns -1 for an unknown name, and that goes straight on to
// file_index_entry_at. Tests that use the result without a null check rely on the index being
// built and the name being listed.
const file_index_entry* entry_named(const char* name)
{
    return file_index_entry_at(file_index_find(name));
}

TEST_F(FileIndexTest, ListsBothDirectoriesWithRelativeNamesAndCallsTheBusyIndicator)
{
    get_search_dir(0);
    write_file(home / "config", "c");
    write_file(data / "tracks/one/desc", "d1");
    write_file(data / "tracks/two/desc", "d2");
    EXPECT_EQ(unique_names(), (std::vector<std::string>{"config", "tracks/one/desc", "tracks/two/desc"}));
    const file_index_entry* desc = entry_named("tracks/one/desc");
    ASSERT_NE(desc, nullptr);
    // For a plain file the container is the file itself, while for an archive member it is the
    // path of the archive.
    EXPECT_EQ(std::string(desc->container_path), (data / "tracks/one/desc").native());
    EXPECT_EQ(desc->size, 2);
    // Sources count from 0: the home directory is 0 and the data directory is 1.
    EXPECT_EQ(desc->source_index, 1);
    // The data folder, tracks, one and two already make four, before home is counted, and the
    // check is only a lower bound.
    EXPECT_GE(g_busy_calls, 4); // one per folder listed
    std::string log = log_text();
    for (const char* step : {"Listing directories\n", "Listing archives\n", "Creating file list\n", "File index complete\n"})
        EXPECT_NE(log.find(step), std::string::npos) << step;
}

TEST_F(FileIndexTest, APlainFileBeatsAMemberOfAnArchiveInAnEarlierDirectory)
{
    get_search_dir(0);
    write_file(home / "pack.pka", pka({{"a.txt", "from the archive"}}));
    write_file(data / "a.txt", "from the data folder");
    get_file_list();
    EXPECT_EQ(slurp("@a.txt"), "from the data folder");
    // The plain file has source 1, while the archive, though it lies in directory 0, is numbered
    // after both directories. The lower number wins.
    EXPECT_EQ(entry_named("a.txt")->source_index, 1);
}

TEST_F(FileIndexTest, OfTwoArchivesTheOneWhoseNameSortsFirstProvidesAMember)
{
    write_file(data / "b.pka", pka({{"m", "from b"}}));
    write_file(data / "A.pka", pka({{"m", "from A"}}));
    get_file_list();
    // The archive b.pka is written first, so the result cannot come from the order of creation.
    // A.pka becomes source 2 and b.pka source 3.
    EXPECT_EQ(slurp("@m"), "from A");
    // Archives are numbered after the two directories, in name order.
    EXPECT_EQ(entry_named("m")->source_index, 2);
}

TEST_F(FileIndexTest, NamesDifferingInCaseAreListedOnceAsInTheLowerSource)
{
    get_search_dir(0);
    write_file(home / "Tracks/Foo/desc", "home");
    write_file(data / "tracks/foo/desc", "data");
    // The two paths are one name once case is ignored. The home file has source 0, so its spelling
    // is the one that is listed.
    EXPECT_EQ(unique_names(), (std::vector<std::string>{"Tracks/Foo/desc"}));
}

TEST_F(FileIndexTest, TheIndexFindsNamesInAnotherCaseAfterTheExactNameIsTried)
{
    write_file(data / "tracks/foo/desc", "exact");
    // This needs a file system that tells case apart: the disk has only the lower-case path, so
    // without the index nothing matches.
    EXPECT_EQ(slurp("@TRACKS/Foo/DESC"), "<none>"); // before the index exists
    get_file_list();
    EXPECT_EQ(slurp("@TRACKS/Foo/DESC"), "exact");
    EXPECT_TRUE(file_exists("Tracks/FOO/desc"));
    // Only files are entries, so the name of a folder is not found even in its exact case.
    EXPECT_FALSE(file_exists("tracks/foo"));
}

TEST_F(FileIndexTest, MembersStartAfterTheIndexInListedOrder)
{
    // "3 a\n2 b\n-\n" is 10 bytes.
    write_file(data / "p.pka", "3 a\n2 b\n-\nAAABB");
    get_file_list();
    EXPECT_EQ(entry_named("a")->offset, 10);
    // The header gives sizes but no offsets, so each start is the sum of what precedes it: 10
    // bytes of header plus the 3 bytes of a make 13.
    EXPECT_EQ(entry_named("b")->offset, 13);
    EXPECT_EQ(entry_named("b")->size, 2);
    EXPECT_EQ(std::string(entry_named("b")->container_path), (data / "p.pka").native());
    EXPECT_EQ(slurp("@a"), "AAA");
    EXPECT_EQ(slurp("@b"), "BB");
}

TEST_F(FileIndexTest, RepeatedSlashesInMemberNamesAreCollapsed)
{
    write_file(data / "p.pka", "12 a//b\n-\n" + std::string(12, 'x'));
    get_file_list();
    const file_index_entry* entry = entry_named("a/b");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->size, 12);
}

TEST_F(FileIndexTest, ACarriageReturnStaysPartOfTheName)
{
    write_file(data / "p.pka", "1 dos\r\n-\nx");
    get_file_list();
    // Only the line feed ends a header line, so the carriage return before it is kept and the name
    // without it is unknown.
    EXPECT_EQ(file_index_find("dos"), -1);
    EXPECT_NE(file_index_find("dos\r"), -1);
}

TEST_F(FileIndexTest, ArchivesInsideArchivesAreNotRead)
{
    std::string inner = pka({{"deep", "x"}});
    write_file(data / "outer.pka", pka({{"inner.pka", inner}}));
    get_file_list();
    // The inner archive is well-formed, so its member is missing because members are not parsed as
    // archives, not because the parse failed.
    EXPECT_TRUE(file_exists("inner.pka"));
    EXPECT_FALSE(file_exists("deep"));
}

TEST_F(FileIndexTest, AMemberReadStopsAtItsSizeAndSeeksInsideIt)
{
    // The second member follows the first directly, so a read running past the five bytes would
    // return the 't' of "tail".
    write_file(data / "p.pka", pka({{"first", "12345"}, {"second", "tail bytes"}}));
    get_file_list();
    file_stream* stream = file_open("@first", "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(read_rest(stream), "12345");
    EXPECT_EQ(file_getc(stream), -1);
    // Positions count from the start of the member, and file_seek returns 1 when it succeeds.
    // Position 5 equals the size and is refused, while 4 is the last byte.
    EXPECT_EQ(file_seek(stream, 5), 0);
    EXPECT_EQ(file_seek(stream, 4), 1);
    EXPECT_EQ(file_getc(stream), '5');
    EXPECT_EQ(file_seek(stream, 0), 1);
    char line[16];
    EXPECT_STREQ(file_read_line(stream, line, sizeof line), "12345");
    file_close(stream);
}

TEST_F(FileIndexTest, APlainFileReadThroughTheIndexStopsAtItsListedSize)
{
    write_file(data / "grows", "four");
    get_file_list();
    // The file grows after its size of 4 was recorded. A name in another case goes through the
    // index and stops there, while the exact name opens the file on disk and reads it to its
    // present end.
    write_file(data / "grows", "four and more");
    EXPECT_EQ(slurp("@GROWS"), "four");
    EXPECT_EQ(slurp("@grows"), "four and more"); // the exact name is found on disk
}

TEST_F(FileIndexTest, AGzipMemberIsInflatedAndTheLowerArchiveNumberWinsBetweenVariants)
{
    get_search_dir(0);
    // Archives are numbered in name order: a.pka before z.pka.
    write_file(home / "a.pka", pka({{"level.gz", gzip("packed in a")}}));
    write_file(data / "z.pka", pka({{"level", "plain in z"}}));
    get_file_list();
    // The packed level.gz answers to the name without its suffix. Its archive is source 2 and the
    // other is 3, so it wins even over a member whose name matches exactly.
    EXPECT_EQ(slurp("@level"), "packed in a");
}

TEST_F(FileIndexTest, OnEqualSourcesThePlainVariantWins)
{
    // Both members share one source number, and the packed one is listed first, so the order in
    // the header does not decide either.
    write_file(data / "p.pka", pka({{"x.gz", gzip("packed")}, {"x", "plain"}}));
    get_file_list();
    EXPECT_EQ(slurp("@x"), "plain");
}

TEST_F(FileIndexTest, ABrokenArchiveAddsNoMemberIsNamedAndTheRestStillBuilds)
{
    struct broken {
        const char* label;
        std::string archive;
    };
    // Most cases begin with a valid member "lost", so a parser that kept entries until the first
    // bad line would be caught. 4294967298 is 2^32 + 2 and would shrink to 2 in 32 bits, and 2 +
    // 2147483647 + 2147483647 is 2^32, which would wrap to 0. The explicit length 20 keeps the
    // bytes after the NUL in the string.
    const broken cases[] = {
        {"no end line", "2 lost\n1 also\nxyz"},
        {"no size", "2 lost\nabc also\n-\nxyz"},
        {"size alone", "2 lost\n12\n-\nxyz"},
        {"last line without line feed", "2 lost\n-"},
        {"negative size", "2 lost\n-1 also\n-\nxy"},
        {"size past 32 bits", "2 lost\n4294967298 also\n-\nxy"},
        {"size past the range of long", "2 lost\n99999999999999999999999 also\n-\nxy"},
        {"member past the end", "2 lost\n5 also\n-\nxy"},
        {"sizes that wrap in 32 bits", "2 lost\n2147483647 also\n2147483647 x\n-\nxy"},
        {"line too long", "2 lost\n1 " + std::string(1021, 'n') + "\n-\nxy"},
        {"NUL in a name", std::string("2 lost\n1 al\0so\n-\nxyz", 20)},
        {"empty file", ""},
    };
    for (const broken& c : cases) {
        // Each round drops the old index, the data folder and the log file, so a message or an
        // entry left by an earlier case cannot satisfy the checks below.
        file_index_reset();
        fs::remove_all(data);
        log_reset();
        fs::remove(root / "log.txt");
        write_file(data / "broken.pka", c.archive);
        write_file(data / "good.pka", pka({{"kept", "ok"}}));
        write_file(data / "plain", "p");
        get_file_list();
        EXPECT_FALSE(file_exists("lost")) << c.label;
        EXPECT_FALSE(file_exists("also")) << c.label;
        EXPECT_TRUE(file_exists("kept")) << c.label;
        EXPECT_TRUE(file_exists("plain")) << c.label;
        // The broken archive is still listed as a plain file, and only its members are dropped.
        EXPECT_TRUE(file_exists("broken.pka")) << c.label;
        EXPECT_EQ(slurp("@kept"), "ok") << c.label;
        EXPECT_NE(log_text().find("Archive " + (data / "broken.pka").native() + " skipped"), std::string::npos)
            << c.label << "\n" << log_text();
    }
}

TEST_F(FileIndexTest, ALineOf1022CharactersIsTheLongestAccepted)
{
    std::string name(1020, 'n'); // "1 " + 1020 = 1022 characters
    write_file(data / "p.pka", "1 " + name + "\n-\nx");
    get_file_list();
    EXPECT_TRUE(file_exists(name.c_str()));
}

TEST_F(FileIndexTest, ASymbolicLinkLoopEndsAndEachFileIsListedOnce)
{
    write_file(data / "a/file", "x");
    // The link "up" leads back to the data folder and "self" to the folder that contains it. A
    // walk that did not recognise folders it had visited would find the file again as a/up/a/file,
    // a/self/file and so on.
    fs::create_directory_symlink("..", data / "a/up");
    fs::create_directory_symlink(data / "a", data / "a/self");
    get_file_list();
    EXPECT_EQ(unique_names(), (std::vector<std::string>{"a/file"}));
}

TEST_F(FileIndexTest, LinkedFoldersOutsideTheTreeAreListed)
{
    write_file(root / "elsewhere/file", "x");
    fs::create_directory_symlink(root / "elsewhere", data / "linked");
    get_file_list();
    // Following links must still work outside a loop, and the listed name uses the link's own
    // name, not that of its target.
    EXPECT_EQ(unique_names(), (std::vector<std::string>{"linked/file"}));
}

TEST_F(FileIndexTest, EntryTextIsCutToTheBuffer)
{
    write_file(data / "abcdef", "x");
    get_file_list();
    int i = file_index_find("abcdef");
    char small[8];
    // Eight bytes hold seven characters and the terminator, so the text ends after the space
    // before "->". A cut text still returns 1, and 0 is kept for an index out of range.
    EXPECT_EQ(get_file_index_entry_text(i, small, sizeof small), 1);
    EXPECT_STREQ(small, "abcdef ");
    char big[512];
    EXPECT_EQ(get_file_index_entry_text(i, big, sizeof big), 1);
    EXPECT_EQ(std::string(big), "abcdef -> " + (data / "abcdef").native());
    EXPECT_EQ(get_file_index_entry_text(file_index_count(), big, sizeof big), 0);
    EXPECT_EQ(get_file_index_entry_text(-1, big, sizeof big), 0);
}

TEST_F(FileIndexTest, NothingIsFoundBeforeTheBuildAndNoDataNameOpensAfterTheFree)
{
    write_file(data / "x", "x");
    char text[64];
    // Neither this call nor file_index_find builds the index, so both report nothing although the
    // file is on disk.
    EXPECT_EQ(get_file_index_entry_text(0, text, sizeof text), 0);
    EXPECT_EQ(file_index_find("x"), -1);
    get_file_list();
    EXPECT_EQ(slurp("@x"), "x");
    free_file_index();
    EXPECT_EQ(slurp("@x"), "<none>");
    EXPECT_EQ(file_index_find("x"), -1);
    EXPECT_EQ(get_search_dir(0), nullptr);
    // After the free the list is still a valid pointer, to a lone terminating null, and it is not
    // rebuilt even though the file still exists.
    EXPECT_EQ(*get_file_list(), nullptr);
}

TEST(FileNameOrder, CapitalsAreLoweredAndHighBytesSortFirst)
{
    EXPECT_EQ(file_name_compare("ABC", "abc"), 0);
    EXPECT_LT(file_name_compare("a", "B"), 0);
    EXPECT_LT(file_name_compare("a_", "ab"), 0); // '_' is below 'b' once 'B' is lowered
    // The byte 0xC3 ranks as the signed value -61, below the terminating 0, so the longer name
    // sorts before its own prefix.
    EXPECT_LT(file_name_compare("a\xc3", "a"), 0);
    EXPECT_LT(file_name_compare("a\xc3", "a0"), 0);
    EXPECT_LT(file_name_compare("ab", "abc"), 0);
}

TEST(FileNameOrder, SortOrdersByNameThenSource)
{
    char n1[] = "b", n2[] = "A", n3[] = "a", n4[] = "c";
    file_index_entry entries[] = {
        {nullptr, "", n1, 0, 0, 0},
        {nullptr, "", n2, 0, 0, 3},
        {nullptr, "", n3, 0, 0, 1},
        {nullptr, "", n4, 0, 0, 0},
    };
    sort_file_index(entries, 4);
    // "A" and "a" compare equal, so the source number decides: 1 comes before 3 although the entry
    // with 3 was earlier in the input.
    EXPECT_EQ(entries[0].source_index, 1);
    EXPECT_EQ(entries[1].source_index, 3);
    EXPECT_STREQ(entries[2].name, "b");
    EXPECT_STREQ(entries[3].name, "c");
}

} // namespace
} // namespace files_test
