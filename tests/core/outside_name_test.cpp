// The one check of file names from outside.
#include "files_fixture.h"

namespace files_test {
namespace {

TEST(OutsideName, AcceptsDataNamesOfTheAllowedCharacters)
{
    // Dots matter only as a whole path component: "@a..b/c" and "@x/.hidden" pass, while "@x/../y"
    // is refused in the next test. The last name holds UTF-8 bytes above 0x7f.
    for (const char* name : {"@tracks/dunes-2(b)/desc", "@a", "@textures/Rock_01.png", "@x/.hidden", "@a..b/c",
                             "@tracks/x/", "@with space", "@tracks/Big Air/frame 01.png", "@semi;colon",
                             "@a+b=c,d&e'f~g!h#i%j[k]{l}^m$n@o`p", "@\xc3\xa9t\xc3\xa9"})
        EXPECT_EQ(check_outside_name(name), 1) << name;
}

TEST(OutsideName, RefusesEverythingElse)
{
    // "@" and 255 letters make 256 characters, one too many. The cut to 255 below is accepted, so
    // the limit counts the "@".
    std::string long_name = "@" + std::string(255, 'a');
    for (const char* name : {"tracks/x/desc", "", "@", "@/etc/passwd", "@../config", "@tracks/../../x",
                             "@tracks/..", "@a\\b", "@c:x", "@tab\t", "@new\nline", "@star*", "@what?", "@say\"",
                             "@less<", "@more>", "@pipe|", "@del\x7f", "@bell\x07", "@x/../y",
                             long_name.c_str()})
        EXPECT_EQ(check_outside_name(name), 0) << name;
    EXPECT_EQ(check_outside_name(nullptr), 0);
    EXPECT_EQ(check_outside_name(long_name.substr(0, 255).c_str()), 1);
}

TEST_F(FilesTest, ARefusalIsLoggedWithTheNameMadePrintable)
{
    // The line feed is logged as "?", which keeps the name and the bracketed text after it on one
    // log line.
    EXPECT_EQ(check_outside_name("@evil\n[0:00:00.00] forged"), 0);
    std::string log = log_text();
    EXPECT_NE(log.find("Refused file name \"@evil?[0:00:00.00] forged\": character not allowed\n"), std::string::npos)
        << log;
}

} // namespace
} // namespace files_test
